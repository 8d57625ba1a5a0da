// Shared pieces of the force-feedback tests: effect records, a simulated
// wheel base with a force-feedback object, and access to the engine's
// internals where a test must step or inspect it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdUsbHid.h"
#include "KXInterfaceTypes.h"
#include "KXFfbTypes.h"
#include "KXSim.h"
#include "core/KXDebugTrace.h"
#include "device/KXCommandFactory.h"
#include "support/KXDeviceTestUtil.h"
#include "ffb/KXFFB.h"
#include "ffb/KXFFBEffectBase.h"
#include "ffb/KXFFBListEffects.h"
#include "ffb/KXThreadFFBCommand.h"
#include "support/KXTestRig.h"

// The engine's internals, for tests that step or inspect it.
struct KXFFBTestAccess {
    static KXThreadFFBCommand* Thread(KXFFB* pFFB) { return pFFB->m_pThreadFFBCommandSend; }
    static KXFFBListEffects* List(KXFFB* pFFB) { return pFFB->m_pListEffects; }
    static void HandleCounterSet(KXFFB* pFFB, uint32_t dwCounter) { pFFB->m_dwHandleCounter = dwCounter; }
    // As if the command thread could not be created.
    static void ThreadDrop(KXFFB* pFFB)
    {
        delete pFFB->m_pThreadFFBCommandSend;
        pFFB->m_pThreadFFBCommandSend = nullptr;
    }
    static void Pass(KXThreadFFBCommand* pThread, uint32_t dwGain, bool* pbAllStopped, bool* pbSent,
                     std::vector<KXFFBEffectBase*>* pDestroying = nullptr)
    {
        pThread->PrivateCalculateAndSend(dwGain, pbAllStopped, pbSent, pDestroying);
    }
    // Idle: the thread said it stopped sending and no pass is requested.
    static bool IsIdle(KXThreadFFBCommand* pThread)
    {
        return KXOs::WaitForSingleObject(pThread->m_hEventSendingStopped, 0) == KXOs::WAIT_OBJECT_0 &&
               KXOs::WaitForSingleObject(pThread->m_hEventSend, 0) == KXOs::WAIT_TIMEOUT;
    }
    // Held, no pass runs: a call made meanwhile lands between two passes.
    static KXCriticalSection& PassLock(KXThreadFFBCommand* pThread) { return pThread->m_csReports; }
    static void DestroyEffects(KXThreadFFBCommand* pThread, const std::vector<KXFFBEffectBase*>& stopsQueued)
    {
        pThread->PrivateDestroyEffects(stopsQueued);
    }
};

namespace KXFFBTest {

constexpr uint32_t kAllParams = KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_ENVELOPE |
                                KX_DL_TYPESPECIFICPARAMS;
constexpr uint32_t kFirstHandle = 18193;
constexpr uint64_t kNeverChanges = KXFFBEffectBase::kNeverChanges;

// An effect record with its parameter record and envelope, pointers kept
// current by Get().
template <class TParams>
struct EffectRecord {
    explicit EffectRecord(const TParams& params, uint32_t dwDuration = KX_FFB_INFINITE, uint32_t dwGain = 10000,
                          int32_t lDirection = 9000)
        : Params(params)
    {
        Effect.dwDuration = dwDuration;
        Effect.dwGain = dwGain;
        Effect.lDirection[0] = lDirection;
        Effect.TypeSpecificParamsSize = sizeof(TParams);
    }
    EffectRecord(const EffectRecord&) = delete;
    EffectRecord& operator=(const EffectRecord&) = delete;

    const KX_FFB_EFFECT* Get()
    {
        Effect.pTypeSpecificParams = &Params;
        Effect.pEnvelope = bWithEnvelope ? &Envelope : nullptr;
        return &Effect;
    }
    void EnvelopeSet(const KX_FFB_ENVELOPE& envelope)
    {
        Envelope = envelope;
        bWithEnvelope = true;
    }

    KX_FFB_EFFECT Effect{};
    TParams Params;
    KX_FFB_ENVELOPE Envelope{};
    bool bWithEnvelope = false;
};

inline KX_FFB_CONSTANTFORCE Constant(int32_t lMagnitude)
{
    return KX_FFB_CONSTANTFORCE{lMagnitude};
}

inline KX_FFB_CONDITIONAL Condition(int32_t lOffset, int32_t lPositive, int32_t lNegative, uint32_t dwSaturation,
                                    int32_t lDeadBand)
{
    return KX_FFB_CONDITIONAL{lOffset, lPositive, lNegative, dwSaturation, dwSaturation, lDeadBand};
}

// A primary-collection write of a multi-collection wheel: report id 1, then
// bytes 1 to 7 of the record.
inline std::vector<uint8_t> Report(std::initializer_list<int> bytes1To7)
{
    std::vector<uint8_t> report{1};
    for (int b : bytes1To7)
        report.push_back(static_cast<uint8_t>(b));
    return report;
}

using KXTest::WaitUntil;

// A wheel base (product 0x0006) with its force-feedback object, on the
// manual clock.
class WheelTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        KXSim::ClockSetManual(1000);
        m_wheel = KXTest::AddWheel(0x0006);
        m_pDevice = KXTest::OpenFirstDevice();
        ASSERT_NE(m_pDevice, nullptr);
        KXTest::SettleWrites(m_wheel.primaryPath, 3);
        m_pFFB = static_cast<KXFFB*>(KXCommandFactory::CreateForceFeedback(m_pDevice));
        ASSERT_NE(m_pFFB, nullptr);
    }
    void TearDown() override
    {
        if (m_pFFB != nullptr)
            m_pFFB->Destroy();
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        KXTest::KXSimTest::TearDown();
    }

    template <class TParams>
    uint32_t Download(uint32_t dwEffectId, EffectRecord<TParams>& record, uint32_t dwFlags = kAllParams)
    {
        uint32_t dwHandle = 0;
        EXPECT_EQ(m_pFFB->DownloadEffect(dwEffectId, &dwHandle, record.Get(), dwFlags), KX_SUCCESS);
        return dwHandle;
    }
    uint32_t Status(uint32_t dwHandle)
    {
        uint32_t dwStatus = 0xFFFF;
        EXPECT_EQ(m_pFFB->GetEffectStatus(dwHandle, &dwStatus), KX_SUCCESS);
        return dwStatus;
    }
    uint32_t State()
    {
        uint32_t dwState = 0xFFFF;
        EXPECT_EQ(m_pFFB->GetForceFeedbackState(&dwState), KX_SUCCESS);
        return dwState;
    }
    uint32_t Layer(uint32_t dwHandle)
    {
        KXFFBEffectLookup lookup(KXFFBTestAccess::List(m_pFFB), dwHandle);
        return lookup.Get() != nullptr ? lookup.Get()->LayerGet() : 0xFFFF;
    }
    KXThreadFFBCommand* Thread() { return KXFFBTestAccess::Thread(m_pFFB); }
    // Waits until the command thread has caught up with the clock as it
    // stands and with every call made, and returns the time its wait ends
    // by itself: the next time an effect can change (kNeverChanges when
    // only a request ends it; 0 when the thread did not catch up).
    uint64_t CaughtUp()
    {
        const uint64_t qwNow = TimeMicrosecondsGet();
        uint64_t qwWakeTime = 0;
        const bool bCaughtUp = WaitUntil([&] {
            if (Thread()->IsRunning())
                return Thread()->IsWaitingPast(qwNow, &qwWakeTime);
            qwWakeTime = kNeverChanges;
            return true;
        });
        return bCaughtUp ? qwWakeTime : 0;
    }
    // Advances the manual clock and tells the command thread. The simulated
    // machine's waits with a time limit run in real time, whatever the
    // clock says: a thread waiting for a later time sees a jump of the
    // manual clock only when its wait runs out, which may be far off.
    void ClockStep(uint64_t qwMilliseconds)
    {
        KXSim::ClockAdvance(qwMilliseconds);
        Thread()->WakeRequest();
    }
    // Waits for the writes (counted since the fixture settled) and returns them all.
    std::vector<std::vector<uint8_t>> Writes(size_t count)
    {
        EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, count, 2000)) << "waiting for " << count;
        return KXSim::Writes(m_wheel.primaryPath);
    }
    size_t WriteCount() { return KXSim::Writes(m_wheel.primaryPath).size(); }
    // Waits until everything queued so far is written (a marker report goes
    // through the same queue) and returns the count written before it.
    size_t WritesFlushed()
    {
        IKXCmdUsbHid* pChannel = nullptr;
        EXPECT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)),
                  KX_SUCCESS);
        if (pChannel == nullptr)
            return 0;
        // Each marker differs from the last, which may still be the last write.
        const int number = ++m_markers;
        _KX_HID_COMMAND marker{};
        marker.u.Raw[0] = 0xEE;
        marker.u.Raw[1] = 0xEE;
        marker.u.Raw[2] = static_cast<uint8_t>(number);
        pChannel->HidSendCommand(&marker);
        const auto markerReport = Report({0xEE, 0xEE, number & 0xFF, 0, 0, 0, 0});
        std::vector<std::vector<uint8_t>> writes;
        EXPECT_TRUE(WaitUntil([&] {
            writes = KXSim::Writes(m_wheel.primaryPath);
            return !writes.empty() && writes.back() == markerReport;
        }));
        return writes.empty() ? 0 : writes.size() - 1;
    }
    // The same, then forgets every write.
    void DrainWrites()
    {
        WritesFlushed();
        KXSim::WritesClear();
    }

    KXTest::SimWheel m_wheel;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    KXFFB* m_pFFB = nullptr;
    int m_markers = 0;
};

} // namespace KXFFBTest
