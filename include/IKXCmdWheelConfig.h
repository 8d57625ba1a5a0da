// The wheel's settings as the filter driver publishes them in the registry.
#pragma once

#include <cstdint>

class IKXCmdWheelConfig {
public:
    virtual bool SettingsGet(uint32_t* pWheelType, uint32_t* pFirmwareVersion, uint32_t* pSystemConfig) = 0;
    virtual bool SettingFirmwareVersionsGet(uint32_t* pFirmwareVersion, uint32_t* pFirmwareVersionMotor,
                                            uint32_t* pFirmwareVersionRim) = 0;
    virtual bool SettingAutoCenterSet(uint8_t bAutocenter) = 0;
    virtual bool SettingAutoCenterGet() = 0;
    virtual bool SettingCompR8ModeGet(int32_t wheelType) = 0;
    virtual uint32_t InitialWheelRotationGet() = 0;
    virtual uint32_t SettingWheelRotationGet() = 0;
    virtual uint32_t SettingMpsFunctionGet() = 0;
    virtual int32_t RimTypeGet(int32_t wheelType) = 0;
    virtual int32_t ReservedValueGet() = 0;
    virtual bool ReservedFlagGet() = 0;
    // Arms a one-shot notification that sets the event on the next change.
    virtual bool RegistryHardwareNotifySubscribe(void* hAsyncEvent) = 0;
    virtual bool IsButtonModuleConnected(int32_t rimType) = 0;
    virtual void ConfigCommandSend() = 0;
    virtual void Destroy() = 0;
};
