// Creation of the command objects the interface query hands out. Each
// feature folder defines its own functions; the device layer needs only these
// declarations, so its includes stay pointed downward. Every function returns
// null when the object cannot be allocated.
#pragma once

#include <cstdint>

class KXDeviceBaseCommon;
class IKXCmdForceFeedback;
class IKXCmdForceFeedbackTransducer;
class IKXCmdRumbleMotors;
class IKXCmdLedSevenSegmentDisplayThreeDigits;
class IKXCmdOLEDDisplay;
class IKXCmdLedRevs;
class IKXCmdLedFlag;
class IKXCmdLedRingOfLight;
class IKXCmdWheel;
class IKXCmdWheelConfig;
class IKXCmdWheelTuningMenu;
class IKXCmdWheelTelemetry;
class IKXTuningMenuReportTarget;
class IKXHudRequestTarget;

namespace KXCommandFactory {

// sdk/ffb
IKXCmdForceFeedback* CreateForceFeedback(KXDeviceBaseCommon* pDevice);                 // KXFFB
IKXCmdForceFeedbackTransducer* CreateForceFeedbackTransducer(KXDeviceBaseCommon* pDevice); // KXCmdFFBTransducer

// sdk/motors
IKXCmdRumbleMotors* CreateRumbleMotorsWheel(KXDeviceBaseCommon* pDevice);  // KXCmdRumbleMotorsWheel
IKXCmdRumbleMotors* CreateRumbleMotorsPedals(KXDeviceBaseCommon* pDevice); // KXCmdRumbleMotorsPedals

// sdk/leds
IKXCmdLedSevenSegmentDisplayThreeDigits* CreateSevenSegmentDisplay(KXDeviceBaseCommon* pDevice,
                                                                   bool bOledTranslator);
IKXCmdOLEDDisplay* CreateOledDisplay(KXDeviceBaseCommon* pDevice,
                                     IKXCmdLedSevenSegmentDisplayThreeDigits* pTranslator);
IKXCmdLedRevs* CreateLedRevsWheelRimRGB(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);
IKXCmdLedRevs* CreateLedRevNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit);
IKXCmdLedRevs* CreateLedRevsWheelRim(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);
IKXCmdLedRevs* CreateLedRevsWheelBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);
IKXCmdLedFlag* CreateLedFlag(KXDeviceBaseCommon* pDevice);                                 // KXCmdLedFLag
IKXCmdLedFlag* CreateLedFlagNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit);
IKXCmdLedRingOfLight* CreateRingOfLight(KXDeviceBaseCommon* pDevice);

// sdk/wheel
IKXCmdWheel* CreateWheelCommands(KXDeviceBaseCommon* pDevice); // KXCmnCmdWheel
IKXCmdWheelConfig* CreateWheelConfig(KXDeviceBaseCommon* pDevice); // KXWinCmdWheelConfig

// sdk/tuning_menu: *ppTarget receives the object's input-thread face.
IKXCmdWheelTuningMenu* CreateTuningMenu(KXDeviceBaseCommon* pDevice, int32_t wheelType,
                                        IKXCmdWheelConfig* pICmdWheelConfig,
                                        IKXTuningMenuReportTarget** ppTarget);

// sdk/hud: *ppTarget receives the object's input-thread face.
IKXCmdWheelTelemetry* CreateHud(KXDeviceBaseCommon* pDevice, IKXHudRequestTarget** ppTarget);

} // namespace KXCommandFactory
