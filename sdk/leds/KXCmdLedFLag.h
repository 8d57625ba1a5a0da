// The six flag LEDs of newer rims, each with its own colour; one report on the
// extended collection carries all six. On means red, off means black.
#pragma once

#include <cstdint>

#include "IKXCmdLedFlag.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdLedFLag : public IKXCmdLedFlag {
public:
    explicit KXCmdLedFLag(KXDeviceBaseCommon* pDevice);

    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override;
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    virtual ~KXCmdLedFLag();

private:
    bool InternalSendCmdLedColorChange();
    bool PrivateColorSetAll(int32_t index, int32_t red, int32_t green, int32_t blue);
    bool PrivateIndexCheck(int32_t index);

    _COMMAND_LEDS m_CommandSent{};
    _COMMAND_LEDS m_CommandRequested{};
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};
