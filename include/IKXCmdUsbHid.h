// The device's HID channel: the only path from command objects to the hardware.
#pragma once

#include <cstdint>

#include "KXHidCommand.h"

class IKXCmdUsbHid {
public:
    // Queues a copy of the record for the device's output thread.
    virtual bool HidSendCommand(_KX_HID_COMMAND* pCommand) = 0;
    // Writes at once. Byte 0 of the buffer is changed to the report id for a
    // primary-collection report.
    virtual bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void* pOverlapped) = 0;
    // Blocking read of one report from the extended collection.
    virtual bool Read(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbRead, void* pOverlapped) = 0;
    virtual int32_t SubInterfaceQuery(int32_t interfaceType, void* pObject, void** ppInterface) = 0;
    virtual int32_t SubInterfaceRelease(void* pObject) = 0;
    virtual void Destroy() = 0;
};
