/*
 * Creates the telemetry display as one object with two faces, both null when memory runs out.
 */
#include <new>

#include "device/KXCommandFactory.h"
#include "hud/KXCmdHUD.h"

namespace KXCommandFactory {

IKXCmdWheelTelemetry* CreateHud(KXDeviceBaseCommon* pDevice, IKXHudRequestTarget** ppTarget)
{
    KXCmdHUD* pHud = new (std::nothrow) KXCmdHUD(pDevice);
    if (ppTarget)
        *ppTarget = pHud;
    return pHud;
}

} // namespace KXCommandFactory
