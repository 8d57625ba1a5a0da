// The wheel's settings, read from the registry values the filter driver
// publishes under the device's hardware key.
#pragma once

#include <cstdint>
#include <string>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelConfig.h"
#include "platform/KXPlatform.h"

class KXDeviceBaseCommon;

// Most getters read the registry on each call; the key name and starting rotation are fixed at
// construction. Destroy must end the object, because the destructor does not close the
// notification key.
class KXWinCmdWheelConfig : public IKXCmdWheelConfig {
public:
    explicit KXWinCmdWheelConfig(KXDeviceBaseCommon* pDevice);

    bool SettingsGet(uint32_t* pWheelType, uint32_t* pFirmwareVersion, uint32_t* pSystemConfig) override;
    bool SettingFirmwareVersionsGet(uint32_t* pFirmwareVersion, uint32_t* pFirmwareVersionMotor,
                                    uint32_t* pFirmwareVersionRim) override;
    // Has no effect on what SettingAutoCenterGet returns.
    bool SettingAutoCenterSet(uint8_t bAutocenter) override;
    bool SettingAutoCenterGet() override;
    // True when the registry holds 0 or 1 for wheel types 13 to 15.
    bool SettingCompR8ModeGet(int32_t wheelType) override;
    uint32_t InitialWheelRotationGet() override;
    uint32_t SettingWheelRotationGet() override;
    uint32_t SettingMpsFunctionGet() override;
    int32_t RimTypeGet(int32_t wheelType) override;
    int32_t ReservedValueGet() override;
    bool ReservedFlagGet() override;
    // The event handle stays the caller's; this class does not close it.
    bool RegistryHardwareNotifySubscribe(void* hAsyncEvent) override;
    bool IsButtonModuleConnected(int32_t rimType) override;
    void ConfigCommandSend() override;
    void Destroy() override;
    virtual ~KXWinCmdWheelConfig();

    // Registry value → the kit's numbering.
    static uint32_t WheelTypeFromRegistry(uint32_t value);
    static int32_t RimTypeFromRegistry(uint32_t value);

    // The key below HKEY_LOCAL_MACHINE (empty until the driver answered).
    std::wstring RegistryHardwareKeyNameGet() const { return m_RegistryHardwareKeyName; }

private:
    // Counts the terminator, so the longest name kept is 1023 characters.
    static constexpr size_t kKeyNameChars = 1024;

    bool PrivateGetRegistryHardwareKeyName();
    bool PrivateControlDeviceObjectSet(bool bOn);
    bool PrivateRegistryHKeyNotifyOpen();
    void PrivateRegistryHKeyNotifyClose();
    void PrivateButtonModuleRequestSend();
    bool PrivateRead(const wchar_t* valueName, uint32_t* pValue);

    KXDeviceBaseCommon* m_pDevice = nullptr;
    wchar_t m_RegistryHardwareKeyName[kKeyNameChars];
    // Stays 0 when the constructor found no HID interface, which KXCmnCmdWheel::Destroy takes as
    // nothing to restore.
    uint32_t m_dwInitialWheelRotation = 0;
    // Null unless the notification key was opened.
    KXOs::HKEY m_hKeyNotify = nullptr;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};
