// Creation of the force-feedback command objects for the device's interface query.
#include <new>

#include "device/KXCommandFactory.h"
#include "ffb/KXCmdFFBTransducer.h"
#include "ffb/KXFFB.h"

namespace KXCommandFactory {

IKXCmdForceFeedback* CreateForceFeedback(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXFFB(pDevice);
}

IKXCmdForceFeedbackTransducer* CreateForceFeedbackTransducer(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmdFFBTransducer(pDevice);
}

} // namespace KXCommandFactory
