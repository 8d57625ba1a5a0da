// The LED and display objects the device's interface query creates.
#include "device/KXCommandFactory.h"
#include "leds/KXCmdLedBaseNoMultiTopLvl.h"
#include "leds/KXCmdLedFLag.h"
#include "leds/KXCmdLedRevsBase.h"
#include "leds/KXCmdLedRevsWheelRimRGB.h"
#include "leds/KXCmdLedRingOfLight.h"
#include "leds/KXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "leds/KXCmdOLEDDisplay.h"
#include "leds/KXControlItems.h"

namespace KXCommandFactory {

// When an OLED display is wanted too, this object has to exist first, because CreateOledDisplay
// takes the returned pointer as its pTranslator.
IKXCmdLedSevenSegmentDisplayThreeDigits* CreateSevenSegmentDisplay(KXDeviceBaseCommon* pDevice, bool bOledTranslator)
{
    return KXUtil::CommandObjectCreate<KXCmdLedSevenSegmentDisplayThreeDigits>(pDevice, bOledTranslator);
}

IKXCmdOLEDDisplay* CreateOledDisplay(KXDeviceBaseCommon* pDevice, IKXCmdLedSevenSegmentDisplayThreeDigits* pTranslator)
{
    // The display forwards to the seven-segment object's own mode operation,
    // so only that class can serve it.
    auto* pSevenSegments = dynamic_cast<KXCmdLedSevenSegmentDisplayThreeDigits*>(pTranslator);
    // A null pTranslator also ends here, since dynamic_cast turns a null pointer into null; no
    // display is created in either case.
    if (pSevenSegments == nullptr)
        return nullptr;
    return KXUtil::CommandObjectCreate<KXCmdOLEDDisplay>(pDevice, pSevenSegments);
}

// wheelType and rimType are both int32_t, so a swapped pair still compiles. Keep the order the
// same here, in the constructor and at the caller; the two wheel functions below need the same
// care.
IKXCmdLedRevs* CreateLedRevsWheelRimRGB(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return KXUtil::CommandObjectCreate<KXCmdLedRevsWheelRimRGB>(pDevice, wheelType, rimType);
}

IKXCmdLedRevs* CreateLedRevNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
{
    KXCmdLedRevNoMultiTopLvl* pLeds = KXUtil::CommandObjectCreate<KXCmdLedRevNoMultiTopLvl>(pDevice, startBit);
    // This upcast keeps null as null and adjusts the address if the interface is not the first
    // base. Callers must therefore hold the result as IKXCmdLedRevs and not reinterpret it as the
    // concrete class.
    return static_cast<IKXCmdLedRevs*>(pLeds);
}

IKXCmdLedRevs* CreateLedRevsWheelRim(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return KXUtil::CommandObjectCreate<KXCmdLedRevsWheelRim>(pDevice, wheelType, rimType);
}

IKXCmdLedRevs* CreateLedRevsWheelBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
{
    return KXUtil::CommandObjectCreate<KXCmdLedRevsWheelBase>(pDevice, wheelType, rimType);
}

IKXCmdLedFlag* CreateLedFlag(KXDeviceBaseCommon* pDevice)
{
    return KXUtil::CommandObjectCreate<KXCmdLedFLag>(pDevice);
}

IKXCmdLedFlag* CreateLedFlagNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
{
    KXCmdLedFlagNoMultiTopLvl* pLeds = KXUtil::CommandObjectCreate<KXCmdLedFlagNoMultiTopLvl>(pDevice, startBit);
    // The conversion follows the same rule as in CreateLedRevNoMultiTopLvl, here towards the flag
    // interface.
    return static_cast<IKXCmdLedFlag*>(pLeds);
}

IKXCmdLedRingOfLight* CreateRingOfLight(KXDeviceBaseCommon* pDevice)
{
    return KXUtil::CommandObjectCreate<KXCmdLedRingOfLight>(pDevice);
}

} // namespace KXCommandFactory
