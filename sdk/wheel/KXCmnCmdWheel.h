// The wheel base's everyday settings as commands.
#pragma once

#include <cstdint>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"

class KXDeviceBaseCommon;

// Holds raw interface pointers obtained from the device. End its life with Destroy, which sends
// the closing commands that the destructor leaves out.
class KXCmnCmdWheel : public IKXCmdWheel {
public:
    explicit KXCmnCmdWheel(KXDeviceBaseCommon* pDevice);

    bool SetWheelAngle(int32_t angle) override;
    bool SetAutocenter(uint8_t bOn) override;
    bool IsAutocenter() override;
    bool SetMpsFunction(uint32_t function) override;
    uint32_t MpsFunctionGet() override;
    void Destroy() override;
    virtual ~KXCmnCmdWheel();

private:
    // Returns HidSendCommand's result; pBuffer must be a caller-owned command.
    bool PrivateQueue(const uint8_t* pPayload, uint32_t cbPayload, _KX_HID_COMMAND* pBuffer);

    KXDeviceBaseCommon* m_pDevice = nullptr;
    // Last value set or read; IsAutocenter refreshes it.
    uint8_t m_bAutocenter = 0;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    IKXCmdWheelConfig* m_pICmdWheelConfig = nullptr;
};
