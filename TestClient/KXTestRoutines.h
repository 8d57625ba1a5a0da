// The test client's feature routines: each exercises one LED, display,
// motor or tuning-menu interface with a fixed pattern and fixed waits, and
// does nothing when its interface is null. main calls none of them; they are
// ready for interface objects obtained through QueryInterface.
#pragma once

#include <atomic>
#include <cstdint>

#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "IKXCmdLedRingOfLight.h"
#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "IKXCmdOLEDDisplay.h"
#include "IKXCmdRumbleMotors.h"
#include "IKXCmdWheelTuningMenu.h"
#include "IKXDevice.h"

// The tuning-menu routines' interfaces and data.
extern IKXCmdWheelTuningMenu* g_pTuningMenu;
extern IKXCmdWheelTuningMenu* g_pTuningMenu2;
extern tm_data g_TuningMenuData;
extern std::atomic<bool> g_bCallbackCalled; // set on the input thread

void TestLedRevs(IKXCmdLedRevs* pLedRevsRim, IKXCmdLedRevs* pLedRevsBase, int32_t rimType, int32_t wheelType);
void TestLedFlagColors(IKXDevice* pDevice, IKXCmdLedFlag* pLedFlag, int32_t rimType);
void TestSevenSegmentDisplay(IKXCmdLedSevenSegmentDisplayThreeDigits* pSevenSegment);
void TestOledDisplay(IKXCmdOLEDDisplay* pOledDisplay);
void TestLedRingOfLight(IKXCmdLedRingOfLight* pRingOfLight);
void TestRumbleMotorsWheel(IKXCmdRumbleMotors* pRumbleMotors);
void TestRumbleMotorsPedals(IKXCmdRumbleMotors* pRumbleMotors);
void TestLedFlagSequence(IKXCmdLedFlag* pLedFlag);
void TestAllItemsFlash(IKXCmdControlBase* pControl);
void TestTuningMenuSubscribe(IKXDevice* pDevice);
// Destroys the tuning menu TestTuningMenuSubscribe holds, which ends its
// subscription, and empties g_pTuningMenu; nothing when it holds none.
void TestTuningMenuSubscribeEnd();
void TestFunction2(IKXDevice* pDevice);
void CallbackTuningMenuDataChanged();

// The routines' waits in percent of their written length (100 at start; 0
// leaves them out), for tools that run the routines quickly.
void TestRoutinesWaitPercentSet(uint32_t percent);
