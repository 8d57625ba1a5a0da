// The rumble-motor objects the device's interface query creates.
#include <new>

#include "device/KXCommandFactory.h"
#include "motors/KXCmdRumbleMotorsBase.h"

namespace KXCommandFactory {

IKXCmdRumbleMotors* CreateRumbleMotorsWheel(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmdRumbleMotorsWheel(pDevice);
}

IKXCmdRumbleMotors* CreateRumbleMotorsPedals(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmdRumbleMotorsPedals(pDevice);
}

} // namespace KXCommandFactory
