// What the stress tests share: the default rig's wheel opened by path, its
// collections unplugged, threads that repeat a step until told to stop, the
// wheel's objects of every kind, and the check that every handle the kit
// opened is closed again.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "IKXDevice.h"
#include "KXFfbTypes.h"
#include "KXInterfaceTypes.h"
#include "KXDeviceEnumerator.h"
#include "KXSim.h"
#include "KXStatus.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXRigTestSupport.h"
#include "support/KXTestRig.h"

namespace KXStress {

// Generous: a stress run shares two cores with sanitizers and other tests.
constexpr unsigned kWaitMs = 10000;

template <typename T>
T* Query(IKXDevice* pDevice, uint32_t interfaceType)
{
    void* pInterface = nullptr;
    const int32_t status = pDevice->QueryInterface(interfaceType, &pInterface);
    EXPECT_EQ(status, KX_SUCCESS) << "interface " << interfaceType;
    return status == KX_SUCCESS ? static_cast<T*>(pInterface) : nullptr;
}

inline KXSim::RigDeviceState WheelState()
{
    KXSim::RigDeviceState state;
    EXPECT_TRUE(KXSim::RigDeviceStateGet(KXSim::DefaultRigWheelPath(), &state));
    return state;
}

inline bool WaitForWheel(const std::function<bool(const KXSim::RigDeviceState&)>& condition)
{
    return KXTest::WaitUntil([&] { return condition(WheelState()); }, kWaitMs);
}

inline size_t FailedWrites()
{
    return KXTest::DebugCount("KXWinCmdUsbHid::Write WriteFile failed! ");
}

// Three collections of the default rig's wheel: col01, col02 and col03.
inline std::vector<std::wstring> WheelCollectionPaths()
{
    std::wstring col02 = KXSim::DefaultRigWheelExtendedPath();
    col02.replace(col02.find(L"col03"), 5, L"col02");
    col02.replace(col02.find(L"0002#"), 5, L"0001#");
    return {KXSim::DefaultRigWheelPath(), col02, KXSim::DefaultRigWheelExtendedPath()};
}

inline void UnplugWheel()
{
    for (const std::wstring& path : WheelCollectionPaths())
        KXSim::DeviceRemove(path);
}

// A thread that repeats its step until stopped, counting the rounds.
class Loop {
public:
    explicit Loop(std::function<void()> step)
        : m_thread([this, step = std::move(step)] {
              while (!m_bStop.load()) {
                  step();
                  ++m_rounds;
              }
          })
    {
    }
    ~Loop() { Stop(); }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    uint64_t Rounds() const { return m_rounds.load(); }
    // True once the step has run the given number of further rounds.
    bool WaitForRounds(uint64_t further)
    {
        const uint64_t target = Rounds() + further;
        return KXTest::WaitUntil([&] { return Rounds() >= target; }, kWaitMs);
    }
    void Stop()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_rounds{0};
    std::thread m_thread;
};

// Every test starts on a fresh default rig (its displays subscribe when a test
// asks them to, so every HUD callback follows from the test's own steps), and
// every handle the kit opened is closed again by its end.
class StressTest : public KXRigTest::DefaultRigTest {
protected:
    void TearDown() override
    {
        KXSim::ThreadCreateFail(false);
        EXPECT_TRUE(HandlesBack()) << KXSim::OpenHandleCount() << " handles open, " << m_handlesAtStart
                                   << " at the start";
        KXTest::KXSimTest::TearDown();
    }
    // A fresh machine between rounds that unplugged the wheel.
    void Replug()
    {
        ASSERT_TRUE(HandlesBack());
        KXSim::Reset();
        KXRigTest::DefaultRigLoadWithHudOnRequest();
    }
    bool HandlesBack() const
    {
        return KXTest::WaitUntil([this] { return KXSim::OpenHandleCount() == m_handlesAtStart; }, kWaitMs);
    }
    static IKXDevice* OpenWheel()
    {
        return KXDeviceEnumerator::EnumerateInstance(KXSim::DefaultRigWheelPath().c_str());
    }
    // The wheel and its force-feedback object; null when either is missing.
    static IKXDevice* OpenWheelWithForceFeedback(IKXCmdForceFeedback** ppFFB)
    {
        IKXDevice* pDevice = OpenWheel();
        *ppFFB = pDevice == nullptr ? nullptr : Query<IKXCmdForceFeedback>(pDevice, KX_INTERFACETYPE_FORCE_FEEDBACK);
        if (*ppFFB != nullptr)
            return pDevice;
        ADD_FAILURE() << "no wheel with force feedback";
        if (pDevice != nullptr)
            pDevice->Release();
        return nullptr;
    }
    static int32_t RefCount(IKXDevice* pDevice) { return static_cast<KXDeviceBaseCommon*>(pDevice)->RefCountGet(); }
};

// An endless sine on the wheel's axis, started at its download: its force
// changes on every pass, so the command thread streams without a pause.
inline int32_t SineDownload(IKXCmdForceFeedback* pFFB, uint32_t* pHandle, uint32_t dwMagnitude = 8000)
{
    KX_FFB_PERIODIC sine = {dwMagnitude, 0, 0, 20000};
    KX_FFB_EFFECT effect = {};
    effect.dwDuration = KX_FFB_INFINITE;
    effect.dwGain = 10000;
    effect.dwDirectionType = KX_FFB_DIRECTION_CARTESIAN;
    effect.lDirection[0] = 1;
    effect.TypeSpecificParamsSize = sizeof(sine);
    effect.pTypeSpecificParams = &sine;
    return pFFB->DownloadEffect(KX_EFFECTID_SINE, pHandle, &effect,
                                KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS | KX_DL_START);
}

// The wheel's objects that send reports of every kind, have threads of their
// own or send reports when they end.
struct WheelObjects {
    IKXCmdForceFeedback* ffb = nullptr;
    IKXCmdWheelTelemetry* hud = nullptr;
    IKXCmdWheelTuningMenu* menu = nullptr;
    IKXCmdLedFlag* flags = nullptr;
    IKXCmdWheel* wheel = nullptr;
    IKXCmdWheelConfig* config = nullptr; // the device's own: it ends with the device

    bool Query(IKXDevice* pDevice)
    {
        ffb = KXStress::Query<IKXCmdForceFeedback>(pDevice, KX_INTERFACETYPE_FORCE_FEEDBACK);
        hud = KXStress::Query<IKXCmdWheelTelemetry>(pDevice, KX_INTERFACETYPE_WHEEL_HUD);
        menu = KXStress::Query<IKXCmdWheelTuningMenu>(pDevice, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
        flags = KXStress::Query<IKXCmdLedFlag>(pDevice, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
        wheel = KXStress::Query<IKXCmdWheel>(pDevice, KX_INTERFACETYPE_WHEEL);
        config = KXStress::Query<IKXCmdWheelConfig>(pDevice, KX_INTERFACETYPE_WHEEL_CONFIG);
        return ffb && hud && menu && flags && wheel && config;
    }
    // The force-feedback object sends no stop of its own when it goes: an
    // application stops the forces with a reset first.
    void ForceFeedbackEnd()
    {
        EXPECT_EQ(ffb->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
        ffb->Destroy();
    }
    // Ends every object but the one kept (null: none).
    void EndAllBut(const void* pKept = nullptr)
    {
        if (ffb != pKept)
            ForceFeedbackEnd();
        hud->Destroy();
        menu->Destroy();
        if (flags != pKept)
            flags->Release();
        wheel->Destroy();
    }
};

// The tuning menu gives the wheel's answer to its data request. It waits a
// few milliseconds for the answer and otherwise hands out what it had, so a
// loaded machine may need more than one request.
inline bool TuningMenuAnswered(IKXCmdWheelTuningMenu* pMenu)
{
    return KXTest::WaitUntil(
        [pMenu] {
            tm_data data = {};
            return pMenu->DataReportRead(&data) == KX_SUCCESS && data.Raw[KX_TM_BYTE_REPORT_KIND] == 0x03 &&
                   data.Raw[KX_TM_BYTE_USER_SETUP] >= KX_TM_USER_SETUP_FIRST &&
                   data.Raw[KX_TM_BYTE_USER_SETUP] <= KX_TM_USER_SETUP_LAST;
        },
        kWaitMs);
}

// A tuning-menu data report the wheel sends on its own (rotation 900 degrees).
inline std::vector<uint8_t> TuningMenuReport(uint8_t userSetup = 1)
{
    std::vector<uint8_t> report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x03;
    report[2] = userSetup;
    report[3] = 90;
    return report;
}

} // namespace KXStress
