/*
 * Drives rumble motors through two parallel motor sets: the setters edit the requested set in
 * memory, and SubmitToDevice carries differences into the sent set and queues one HID command
 * built from it. The wheel and pedal classes supply the command header and build both sets in
 * their constructors, so no motor exists before that. Their destructors submit a stop first, and
 * the base destructor then gives the interface back to the device. Pedals additionally switch a
 * route through the wheel base on and off around that lifetime.
 */
#include "motors/KXCmdRumbleMotorsBase.h"

#include <cstring>
#include <vector>

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "discovery/KXDeviceCatalogue.h"
#include "leds/KXControlItems.h"

KXCmdRumbleMotorsBase::KXCmdRumbleMotorsBase(KXDeviceBaseCommon* pDevice, int32_t interfaceType)
    : m_InterfaceType(interfaceType), m_pDevice(pDevice)
{
    m_pICmdUsbHid = KXUtil::ChannelAttach(
        pDevice, "KXCmdRumbleMotorsBase::KXCmdRumbleMotorsBase",
        "KXCmdRumbleMotorsBase::KXCmdRumbleMotorsBase QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
    // Without a device the count stays 0, so both sets are built empty and ItemSetVibration
    // refuses every index.
    if (pDevice != nullptr)
        m_MotorCount = KXUtil::Device::GetRumbleMotorCountByPID(pDevice->ProductIdGet());
}

KXCmdRumbleMotorsBase::~KXCmdRumbleMotorsBase()
{
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(static_cast<uint32_t>(m_InterfaceType));
    DebugTrace(TRACE_FLOW, "KXCmdRumbleMotorsBase::~KXCmdRumbleMotorsBase exited.\n");
}

void KXCmdRumbleMotorsBase::InternalMotorSetsBuild(const uint8_t (&header)[6])
{
    // Both sets are built aside first: when memory runs out, neither changes.
    std::vector<_COMPONENT_MOTOR> sent;
    for (int32_t k = 0; k < m_MotorCount; ++k) {
        _COMPONENT_MOTOR NewMotor{};
        KXUtil::ItemNameSet(NewMotor, k == 0 ? L"BigMotor" : L"SmallMotor");
        sent.push_back(NewMotor);
    }
    std::vector<_COMPONENT_MOTOR> requested(sent);
    // Nothing from here on can throw, as memcpy and the vector swaps allocate nothing. The copy
    // length is the size of the destination, so Header must not outgrow the six bytes passed in.
    std::memcpy(m_MotorsSent.Header, header, sizeof(m_MotorsSent.Header));
    std::memcpy(m_MotorsRequested.Header, header, sizeof(m_MotorsRequested.Header));
    m_MotorsSent.Motors.swap(sent);
    m_MotorsRequested.Motors.swap(requested);
}

// The qualified names bypass virtual dispatch, so the base versions run even though this is called
// during destruction. Results are ignored: with a single motor the call for index 1 just returns
// false.
void KXCmdRumbleMotorsBase::InternalMotorsStop()
{
    KXCmdRumbleMotorsBase::ItemSetVibration(1, 0);
    KXCmdRumbleMotorsBase::ItemSetVibration(0, 0);
    KXCmdRumbleMotorsBase::SubmitToDevice();
}

int32_t KXCmdRumbleMotorsBase::ItemCountGet()
{
    return static_cast<int32_t>(m_MotorsRequested.Motors.size());
}

// Index -1 addresses the mode flag of the whole set instead of a motor.
bool KXCmdRumbleMotorsBase::PrivateMotorSwitch(int32_t index, uint8_t bOn)
{
    if (index == -1) {
        m_MotorsRequested.Header[KX_COMMAND_HEADER_MODE] = bOn;
        return true;
    }
    // Motor 0 and indices outside the motors are left alone, and that is no error.
    if (index < 1 || index >= ItemCountGet())
        return true;
    _COMPONENT_MOTOR& motor = m_MotorsRequested.Motors[index];
    motor.bOn = bOn;
    // bVibChanged stays as it is, so a switch alone is not picked up by the submit loop; it
    // travels with a level change of the same motor. The mode flag below becomes 1 for either
    // value of bOn, and clearing it takes index -1.
    motor.bChanged = 1;
    m_MotorsRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

bool KXCmdRumbleMotorsBase::ItemSetOn(int32_t index)
{
    return PrivateMotorSwitch(index, 1);
}

bool KXCmdRumbleMotorsBase::ItemSetOff(int32_t index)
{
    return PrivateMotorSwitch(index, 0);
}

bool KXCmdRumbleMotorsBase::ItemSetVibration(int32_t index, int32_t percent)
{
    if (index < 0 || index >= ItemCountGet())
        return false;
    const uint8_t level = KXUtil::PercentToLevel(percent, 255);
    _COMPONENT_MOTOR& motor = m_MotorsRequested.Motors[index];
    // False thus means either a bad index or a level already requested; a repeated level leaves
    // bOn and the marks untouched.
    if (level == motor.Vibration)
        return false;
    motor.bChanged = 1;
    motor.bOn = 1;
    motor.Vibration = level;
    motor.bVibChanged = 1;
    m_MotorsRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

bool KXCmdRumbleMotorsBase::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdRumbleMotorsBase::SubmitToDevice"))
        return false;
    const bool bResult = InternalSendCmdRumbleMotorVibChange();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdRumbleMotorsBase::SubmitToDevice InternalSendCmdRumbleMotorVibChange failed!\n");
    return bResult;
}

bool KXCmdRumbleMotorsBase::InternalSendCmdRumbleMotorVibChange()
{
    // This check also protects InternalSendCmdVibration, which reads Motors[0] without testing the
    // size.
    if (ItemCountGet() == 0)
        return true;
    int32_t iOnCheck = 0;
    int32_t iCheckforChanges = 0;
    for (size_t k = 0; k < m_MotorsRequested.Motors.size(); ++k) {
        _COMPONENT_MOTOR& requested = m_MotorsRequested.Motors[k];
        // The same index is valid in both sets because they are built together with equal size and
        // not resized afterwards.
        _COMPONENT_MOTOR& sent = m_MotorsSent.Motors[k];
        // Motors touched only by ItemSetOn/ItemSetOff keep their mark.
        if (requested.bChanged == 0 || requested.bVibChanged != 1)
            continue;
        // Marks alone do not count as a change. If the sent level is 0 and a motor is set to 50
        // percent and back to 0 before the submit, its marks are cleared but neither counter
        // moves.
        if (requested.Vibration != sent.Vibration || requested.bOn != sent.bOn) {
            sent.Vibration = requested.Vibration;
            sent.bOn = requested.bOn;
            if (sent.bOn == 1)
                ++iOnCheck;
            ++iCheckforChanges;
        }
        requested.bChanged = 0;
        requested.bVibChanged = 0;
    }

    uint8_t* pModeSent = &m_MotorsSent.Header[KX_COMMAND_HEADER_MODE];
    switch (KXUtil::ModeActionDecide(pModeSent, &m_MotorsRequested.Header[KX_COMMAND_HEADER_MODE], iOnCheck,
                                     iCheckforChanges)) {
    case KXUtil::KXModeAction::Items:
        return InternalSendCmdVibration(1);
    case KXUtil::KXModeAction::AllOff:
        // The sent levels go out with the enable flag cleared, changed or not.
        *pModeSent = 0;
        return InternalSendCmdVibration(0);
    default:
        return true;
    }
}

// Sends the complete state, so changing one motor repeats the last level of the other. Motor 1
// comes before motor 0, and a lone motor leaves the first slot 0. For the wheel header with levels
// 0 for motor 1 and 255 for motor 0, enabled, the bytes are 00 F8 09 01 03 00 FF 01.
bool KXCmdRumbleMotorsBase::InternalSendCmdVibration(uint8_t bEnable)
{
    const uint8_t* h = m_MotorsSent.Header;
    const uint8_t levelMotor1 = m_MotorsSent.Motors.size() >= 2 ? m_MotorsSent.Motors[1].Vibration : 0;
    const uint8_t levelMotor0 = m_MotorsSent.Motors[0].Vibration;
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {0x00, h[1], h[2], h[3], h[4], levelMotor1, levelMotor0, bEnable});
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdRumbleMotorsBase::InternalSendCmdRumbleMotorVibChange failed!\n");
    return bResult;
}

// Uses the same layout with both levels 0 and the wheel's 0x03 in byte 4, even when called on a
// pedals object. It bypasses both motor sets, so they record nothing of it.
void KXCmdRumbleMotorsBase::GytViaWheelBaseRumbleEnable(bool enable)
{
    if (m_pICmdUsbHid == nullptr)
        return;
    DebugTrace(TRACE_FLOW, "KXCmdRumbleMotorsPedals::GytViaWheelBaseRumbleEnable >>\n");
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {0x00, 0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, static_cast<uint8_t>(enable ? 1 : 0)});
    if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer)) {
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
        DebugTrace(TRACE_ERROR, "KXCmdRumbleMotorsPedals::InternalSendCmdRumbleMotorVibChange failed!\n");
    }
    DebugTrace(TRACE_FLOW, "KXCmdRumbleMotorsPedals::GytViaWheelBaseRumbleEnable <<\n");
}

void KXCmdRumbleMotorsBase::Release()
{
    // Requires an object created with new, and the pointer is dead afterwards. The virtual
    // destructor makes the derived stop sequence run.
    delete this;
}

KXCmdRumbleMotorsWheel::KXCmdRumbleMotorsWheel(KXDeviceBaseCommon* pDevice)
    : KXCmdRumbleMotorsBase(pDevice, KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL)
{
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x01, 0x03, 0x00};
    InternalMotorSetsBuild(CmdBaseWheel);
}

KXCmdRumbleMotorsWheel::~KXCmdRumbleMotorsWheel()
{
    InternalMotorsStop();
}

KXCmdRumbleMotorsPedals::KXCmdRumbleMotorsPedals(KXDeviceBaseCommon* pDevice)
    : KXCmdRumbleMotorsBase(pDevice, KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS)
{
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x01, 0x04, 0x00};
    InternalMotorSetsBuild(CmdBaseWheel);
    // Must follow the set build, which can throw: a constructor that fails does not run its own
    // destructor, so an enable queued earlier would not be undone.
    GytViaWheelBaseRumbleEnable(true);
}

KXCmdRumbleMotorsPedals::~KXCmdRumbleMotorsPedals()
{
    // Reverses the constructor's order, so the stop is submitted while the route is still enabled.
    InternalMotorsStop();
    GytViaWheelBaseRumbleEnable(false);
}
