/*
 * Creates the wheel command and configuration objects behind their interfaces, giving null when
 * the allocation fails; both types delete themselves in Destroy.
 */
#include <new>

#include "device/KXCommandFactory.h"
#include "wheel/KXCmnCmdWheel.h"
#include "wheel/KXWinCmdWheelConfig.h"

namespace KXCommandFactory {

IKXCmdWheel* CreateWheelCommands(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmnCmdWheel(pDevice);
}

IKXCmdWheelConfig* CreateWheelConfig(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXWinCmdWheelConfig(pDevice);
}

} // namespace KXCommandFactory
