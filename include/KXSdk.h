/// @file
/// Everything an application uses: the enumerator, the device and command
/// interfaces, their records and constants, the log categories and the
/// kit's version. Include this one header.
#pragma once

#include "IKXCmdControlBase.h"
#include "IKXCmdForceFeedback.h"
#include "IKXCmdForceFeedbackTransducer.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "IKXCmdLedRingOfLight.h"
#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "IKXCmdOLEDDisplay.h"
#include "IKXCmdRumbleMotors.h"
#include "IKXCmdUsbHid.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "IKXDevice.h"
#include "KXAbi.h"
#include "KXDeviceEnumerator.h"
#include "KXDeviceTypes.h"
#include "KXFfbTypes.h"
#include "KXHidCommand.h"
#include "KXInterfaceTypes.h"
#include "KXLogCategories.h"
#include "KXSdkVersion.h"
#include "KXStatus.h"
