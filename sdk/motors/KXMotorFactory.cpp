// The rumble-motor objects the device's interface query creates.
#include "device/KXCommandFactory.h"
#include "leds/KXControlItems.h"
#include "motors/KXCmdRumbleMotorsBase.h"

namespace KXCommandFactory {

IKXCmdRumbleMotors* CreateRumbleMotorsWheel(KXDeviceBaseCommon* pDevice)
{
    return KXUtil::CommandObjectCreate<KXCmdRumbleMotorsWheel>(pDevice);
}

IKXCmdRumbleMotors* CreateRumbleMotorsPedals(KXDeviceBaseCommon* pDevice)
{
    return KXUtil::CommandObjectCreate<KXCmdRumbleMotorsPedals>(pDevice);
}

} // namespace KXCommandFactory
