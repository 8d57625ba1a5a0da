// The LED and display objects the device's interface query creates.
#include <new>

#include "device/KXCommandFactory.h"
#include "leds/KXCmdLedBaseNoMultiTopLvl.h"
#include "leds/KXCmdLedFLag.h"
#include "leds/KXCmdLedRevsBase.h"
#include "leds/KXCmdLedRevsWheelRimRGB.h"
#include "leds/KXCmdLedRingOfLight.h"
#include "leds/KXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "leds/KXCmdOLEDDisplay.h"

namespace KXCommandFactory {

IKXCmdLedSevenSegmentDisplayThreeDigits* CreateSevenSegmentDisplay(KXDeviceBaseCommon* pDevice, bool bOledTranslator)
{
    return new (std::nothrow) KXCmdLedSevenSegmentDisplayThreeDigits(pDevice, bOledTranslator);
}

IKXCmdOLEDDisplay* CreateOledDisplay(KXDeviceBaseCommon* pDevice, IKXCmdLedSevenSegmentDisplayThreeDigits* pTranslator)
{
    // The display forwards to the seven-segment object's own mode operation,
    // so only that class can serve it.
    auto* pSevenSegments = dynamic_cast<KXCmdLedSevenSegmentDisplayThreeDigits*>(pTranslator);
    if (pSevenSegments == nullptr)
        return nullptr;
    return new (std::nothrow) KXCmdOLEDDisplay(pDevice, pSevenSegments);
}

IKXCmdLedRevs* CreateLedRevsWheelRimRGB(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return new (std::nothrow) KXCmdLedRevsWheelRimRGB(pDevice, wheelType, rimType);
}

IKXCmdLedRevs* CreateLedRevNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
{
    KXCmdLedRevNoMultiTopLvl* pLeds = new (std::nothrow) KXCmdLedRevNoMultiTopLvl(pDevice, startBit);
    return static_cast<IKXCmdLedRevs*>(pLeds);
}

IKXCmdLedRevs* CreateLedRevsWheelRim(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return new (std::nothrow) KXCmdLedRevsWheelRim(pDevice, wheelType, rimType);
}

IKXCmdLedRevs* CreateLedRevsWheelBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return new (std::nothrow) KXCmdLedRevsWheelBase(pDevice, wheelType, rimType);
}

IKXCmdLedFlag* CreateLedFlag(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmdLedFLag(pDevice);
}

IKXCmdLedFlag* CreateLedFlagNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
{
    KXCmdLedFlagNoMultiTopLvl* pLeds = new (std::nothrow) KXCmdLedFlagNoMultiTopLvl(pDevice, startBit);
    return static_cast<IKXCmdLedFlag*>(pLeds);
}

IKXCmdLedRingOfLight* CreateRingOfLight(KXDeviceBaseCommon* pDevice)
{
    return new (std::nothrow) KXCmdLedRingOfLight(pDevice);
}

} // namespace KXCommandFactory
