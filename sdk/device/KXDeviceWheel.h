// A wheel base: its configuration store, cached settings and device information.
#pragma once

#include <cstdint>

#include "device/KXDeviceBaseCommon.h"

// A wheel base that the enumerator builds from a HID device detail and hands out through the
// common device interface. Its cached identity, type, firmware and configuration values start at
// zero, and both command interface pointers start null. Code that reads them depends on the step
// that fills them having run first.
class KXDeviceWheel : public KXDeviceBaseCommon {
public:
    explicit KXDeviceWheel(const KX_HID_DEVICE_DETAIL* pDetail);
    bool GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo) override;
    bool SubscribeDeviceSettingsChanged(void* hEvent) override;
    ~KXDeviceWheel() override;

    void UsbReportTrigger();
    void EnableButtonIllumination(uint8_t bEnable, uint16_t productId);
    void HostHelloMessageSend(uint16_t value);

private:
    void InternalInterfaceQuery();
    void PrivateSend(const uint8_t* pPayload, uint32_t cbPayload, const char* failureMessage);

    uint16_t m_ProductId = 0;
    int32_t m_WheelType = 0;
    int32_t m_RimType = 0;
    int32_t m_FirmwareVersion = 0;
    int32_t m_FirmwareVersionMotor = 0;
    int32_t m_FirmwareVersionRim = 0;
    uint32_t m_SystemConfig = 0;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    IKXCmdWheelConfig* m_pICmdWheelConfig = nullptr;
};
