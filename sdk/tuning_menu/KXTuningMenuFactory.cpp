#include <new>

#include "device/KXCommandFactory.h"
#include "tuning_menu/KXTuningMenu.h"

namespace KXCommandFactory {

IKXCmdWheelTuningMenu* CreateTuningMenu(KXDeviceBaseCommon* pDevice, int32_t wheelType,
                                        IKXCmdWheelConfig* pICmdWheelConfig, IKXTuningMenuReportTarget** ppTarget)
{
    KXTuningMenu* pTuningMenu = new (std::nothrow) KXTuningMenu(pDevice, wheelType, pICmdWheelConfig);
    if (ppTarget)
        *ppTarget = pTuningMenu;
    return pTuningMenu;
}

} // namespace KXCommandFactory
