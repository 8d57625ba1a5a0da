// What the input thread calls: the narrow faces of the tuning menu and the
// HUD object, so the transport layer needs neither class.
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
