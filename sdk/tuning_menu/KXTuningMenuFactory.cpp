#include <new>

#include "device/KXCommandFactory.h"
#include "tuning_menu/KXTuningMenu.h"

namespace KXCommandFactory {

IKXCmdWheelTuningMenu* CreateTuningMenu(KXDeviceBaseCommon* pDevice, int32_t wheelType,
                                        IKXCmdWheelConfig* pICmdWheelConfig, IKXTuningMenuReportTarget** ppTarget)
{
    KXTuningMenu* pTuningMenu = nullptr;
    try {
        pTuningMenu = new (std::nothrow) KXTuningMenu(pDevice, wheelType, pICmdWheelConfig);
    } catch (const std::bad_alloc&) {
        // Memory ran out inside the constructor: no object, as when the allocation fails.
    }
    if (ppTarget)
        *ppTarget = pTuningMenu;
    return pTuningMenu;
}

} // namespace KXCommandFactory
