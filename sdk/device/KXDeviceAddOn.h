// Pedals, shifter and handbrake.
#pragma once

#include <cstdint>

#include "device/KXDeviceBaseCommon.h"

// Keeps its own product id and channel pointer because those of the base class are private. The
// channel is borrowed: the base class caches it and destroys it in its teardown.
class KXDeviceAddOn : public KXDeviceBaseCommon {
public:
    explicit KXDeviceAddOn(const KX_HID_DEVICE_DETAIL* pDetail);
    bool GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo) override;
    bool SubscribeDeviceSettingsChanged(void* hEvent) override;
    ~KXDeviceAddOn() override = default;

    bool FirmwareVersionGet(int32_t deviceType, int32_t* pMajor, int32_t* pMinor);
    bool UsbShifterStateGet(int32_t* pMode);

private:
    uint16_t m_ProductId = 0;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};
