// What the input thread calls: the narrow faces of the tuning menu, the HUD
// object and the device, so the transport layer needs none of the classes.
#pragma once

#include <cstdint>

// Receives tuning-menu data reports (64 bytes, byte 1 = 3).
class IKXTuningMenuReportTarget {
public:
    virtual void DataReportArrived(const uint8_t* pReport) = 0;

protected:
    ~IKXTuningMenuReportTarget() = default;
};

// Receives HUD subscription requests (64 bytes, byte 1 = 5).
class IKXHudRequestTarget {
public:
    virtual void RequestArrived(const uint8_t* pReport) = 0;

protected:
    ~IKXHudRequestTarget() = default;
};

// The owner of the input thread (the device), when its last reference is
// given back on the input thread itself, inside a dispatch: the thread cannot
// wait for its own end there, so it runs the owner's teardown once the
// dispatch has returned and it has left its loop. The teardown may destroy
// the input-thread object; the thread touches it no more afterwards.
class IKXInputThreadOwner {
public:
    virtual void InputThreadTeardown() = 0;

protected:
    ~IKXInputThreadOwner() = default;
};
