// One recognised HID collection of the maker's devices.
#pragma once

#include <cstdint>

#include "KXDeviceTypes.h"

class IKXDevice {
public:
    // *ppInterface must hold null; on success it receives the object of the
    // interface type. Every query of one type returns the same object.
    virtual int32_t QueryInterface(uint32_t interfaceType, void** ppInterface) = 0;
    virtual bool GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo) = 0;
    virtual bool GetDeviceCaps(uint32_t* pDevCaps) = 0;
    // Sets the event once on the next change of the wheel's settings.
    virtual bool SubscribeDeviceSettingsChanged(void* hEvent) = 0;
    // Drops the caller's reference; the last one tears the device down.
    virtual void Release() = 0;
};
