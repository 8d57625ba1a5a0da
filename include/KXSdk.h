// The kit's exported interfaces and records.
#pragma once

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "IKXDevice.h"
#include "KXDeviceEnumerator.h"
#include "KXDeviceTypes.h"
#include "KXHidCommand.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
