// Rumble motors of a wheel rim or of the pedals: motors are the items, each
// with an 8-bit vibration level; one report carries up to two motors.
#pragma once

#include <cstdint>

#include "IKXCmdRumbleMotors.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdRumbleMotorsBase : public IKXCmdRumbleMotors {
public:
    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetVibration(int32_t index, int32_t percent) override;
    void GytViaWheelBaseRumbleEnable(bool enable) override;
    virtual ~KXCmdRumbleMotorsBase();

protected:
    KXCmdRumbleMotorsBase(KXDeviceBaseCommon* pDevice, int32_t interfaceType);

    // Both motor sets get the header and m_MotorCount motors.
    void InternalMotorSetsBuild(const uint8_t (&header)[6]);
    // Brings every motor to a stop level: what both kinds do on the way out.
    void InternalMotorsStop();

private:
    bool InternalSendCmdRumbleMotorVibChange();
    bool InternalSendCmdVibration(uint8_t bEnable);
    bool PrivateMotorSwitch(int32_t index, uint8_t bOn);

    int32_t m_InterfaceType;
    int32_t m_MotorCount = 0;
    _COMMAND_MOTORS m_MotorsSent{};
    _COMMAND_MOTORS m_MotorsRequested{};
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};

// The motors in the wheel rim (interface type 3).
class KXCmdRumbleMotorsWheel : public KXCmdRumbleMotorsBase {
public:
    explicit KXCmdRumbleMotorsWheel(KXDeviceBaseCommon* pDevice);
    ~KXCmdRumbleMotorsWheel() override;
};

// The motors in the pedals (interface type 4); pedal vibration is routed
// through the wheel base while the object lives.
class KXCmdRumbleMotorsPedals : public KXCmdRumbleMotorsBase {
public:
    explicit KXCmdRumbleMotorsPedals(KXDeviceBaseCommon* pDevice);
    ~KXCmdRumbleMotorsPedals() override;
};
