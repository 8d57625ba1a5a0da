// The effect manager: handles, layers, validation, states, commands and the
// choices for a missing command thread and an exhausted handle counter.
#include <gtest/gtest.h>

#include <functional>

#include "IKXDevice.h"
#include "KXInterfaceTypes.h"
#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::Condition;
using KXFFBTest::Constant;
using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;
using KXFFBTest::kFirstHandle;
using KXFFBTest::WaitUntil;

// gtest builds a new fixture object for each test, which is why handles here can be compared with
// kFirstHandle and debug messages with exact counts.
class FfbManagerTest : public KXFFBTest::WheelTest {};

TEST_F(FfbManagerTest, TheDeviceHandsOutOneManagerHoldingOneReference)
{
    // Taken as a baseline, because the device already has holders at this point, and only the
    // change caused by the queries matters.
    const int32_t refs = m_pDevice->RefCountGet();
    void* pFirst = nullptr;
    void* pSecond = nullptr;
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK, &pFirst), KX_SUCCESS);
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK, &pSecond), KX_SUCCESS);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_NE(pFirst, static_cast<IKXCmdForceFeedback*>(m_pFFB));
    // Two queries add one reference, not two: it belongs to the manager and not to each caller. A
    // single Destroy therefore gives it back, and pSecond, being the same pointer, must not be
    // destroyed again.
    EXPECT_EQ(m_pDevice->RefCountGet(), refs + 1);
    static_cast<IKXCmdForceFeedback*>(pFirst)->Destroy();
    EXPECT_EQ(m_pDevice->RefCountGet(), refs);
    // One construction is the fixture's own manager, the other is the one that both queries
    // returned.
    EXPECT_EQ(KXTest::DebugCount("KXFFB::KXFFB Constructor\n"), 2u);
}

TEST_F(FfbManagerTest, HandlesCountUpAndARefusedCreationUsesOneUp)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(1000));
    EXPECT_EQ(Download(KX_EFFECTID_CONSTANTFORCE, record), kFirstHandle);
    EXPECT_EQ(Download(KX_EFFECTID_CONSTANTFORCE, record), kFirstHandle + 1);

    uint32_t handle = 0;
    // Effect id 11 passes validation and fails only when the effect is to be created, so the same
    // record gives success with KX_DL_VALIDATE and an error without it.
    EXPECT_EQ(m_pFFB->DownloadEffect(11, &handle, record.Get(), kAllParams | KX_DL_VALIDATE), KX_SUCCESS);
    EXPECT_EQ(m_pFFB->DownloadEffect(11, &handle, record.Get(), kAllParams), KX_ERROR_NO_MEMORY);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::PrivateEffectAllocateCreate failed! Invalid Effect Id\n"), 1u);
    EXPECT_EQ(handle, 0u);
    // The two downloads took kFirstHandle and kFirstHandle + 1, and the refused creation used up +
    // 2, so this one gets + 3. The validate-only call took none, or the result here would be + 4.
    EXPECT_EQ(Download(KX_EFFECTID_CONSTANTFORCE, record), kFirstHandle + 3);
}

TEST_F(FfbManagerTest, HandlesAreNeverReusedWhenTheCounterIsExhausted)
{
    // Two steps before the 32-bit counter runs out. The last two handles lie just below
    // kFirstHandle, so one more step would come round to kFirstHandle itself; the third download
    // must fail instead of handing it out a second time.
    KXFFBTestAccess::HandleCounterSet(m_pFFB, 0xFFFFFFFEu);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(1000));
    EXPECT_EQ(Download(KX_EFFECTID_CONSTANTFORCE, record), kFirstHandle - 2);
    EXPECT_EQ(Download(KX_EFFECTID_CONSTANTFORCE, record), kFirstHandle - 1);
    uint32_t handle = 0;
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(), kAllParams),
              KX_ERROR_NO_MEMORY);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::DownloadEffect failed! no effect handle left\n"), 1u);
    EXPECT_EQ(handle, 0u);
}

TEST_F(FfbManagerTest, RecordValidation)
{
    struct Case {
        uint32_t dwEffectId;
        uint32_t dwSize;
        int32_t expected;
    };
    // The size must match the effect id exactly: 4 bytes for id 0, 8 for id 1, 16 for the ids
    // tested from 2 to 6, and 24 for 7 and 10. Id 12 has no known record, so even 3 bytes pass.
    const Case cases[] = {
        {0, 4, KX_SUCCESS},  {0, 16, KX_ERROR_INVALID_PARAMETER}, {1, 8, KX_SUCCESS},
        {1, 4, KX_ERROR_INVALID_PARAMETER}, {2, 16, KX_SUCCESS}, {4, 16, KX_SUCCESS}, {6, 16, KX_SUCCESS},
        {3, 24, KX_ERROR_INVALID_PARAMETER}, {7, 24, KX_SUCCESS}, {10, 24, KX_SUCCESS},
        {8, 16, KX_ERROR_INVALID_PARAMETER}, {0, 0, KX_ERROR_INVALID_PARAMETER}, {12, 3, KX_SUCCESS},
    };
    // As large as the largest record in the table, so no size in a case reaches past the buffer.
    uint8_t params[24] = {};
    for (const Case& c : cases) {
        KX_FFB_EFFECT effect{};
        effect.TypeSpecificParamsSize = c.dwSize;
        effect.pTypeSpecificParams = params;
        uint32_t handle = 0;
        // With KX_DL_VALIDATE the record is only checked and no effect is made, which the empty
        // state at the end of the test confirms.
        EXPECT_EQ(m_pFFB->DownloadEffect(c.dwEffectId, &handle, &effect, KX_DL_VALIDATE), c.expected)
            << "id " << c.dwEffectId << " size " << c.dwSize;
    }
    // Two cases with id 0 fail, but only the one with 16 bytes gives this message; a size of 0 is
    // refused by a different check.
    EXPECT_EQ(KXTest::DebugCount("KXFFB::PrivateValidateEffectParams failed! pFFBEffect->TypeSpecificParamsSize != "
                                 "sizeof(KX_FFB_CONSTANTFORCE)\n"),
              1u);
    uint32_t handle = 0;
    EXPECT_EQ(m_pFFB->DownloadEffect(0, &handle, nullptr, 0), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::PrivateValidateEffectParams failed! NULL == pFFBEffect\n"), 1u);
    // A size that is right for id 0 but no parameter pointer: the size alone must not be enough to
    // pass.
    KX_FFB_EFFECT noParams{};
    noParams.TypeSpecificParamsSize = 4;
    EXPECT_EQ(m_pFFB->DownloadEffect(0, &handle, &noParams, 0), KX_ERROR_INVALID_PARAMETER);
    // Five refused cases from the table, the null effect and the record without parameters make
    // seven. A refused case added to the table raises this count.
    EXPECT_EQ(KXTest::DebugCount("KXFFB::DownloadEffect PrivateValidateEffectParams failed!\n"), 7u);
    EXPECT_EQ(State(), KX_FFB_STATE_EMPTY);
}

TEST_F(FfbManagerTest, UpdatesChangeTheStoredEffectAndRefuseRecordsThatDoNotFit)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(1000));
    uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, constant);
    // A valid record for the sine id given with it, so validation passes; the refusal comes from
    // comparing its 16 bytes with the 4 bytes of the stored constant force.
    EffectRecord<KX_FFB_PERIODIC> periodic(KX_FFB_PERIODIC{1000, 0, 0, 1000});
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_SINE, &handle, periodic.Get(), kAllParams | KX_DL_UPDATE_ONLY),
              KX_ERROR_INVALID_PARAMETER);
    // Id 12 accepts a record of any size in validation, as RecordValidation shows with 3 bytes.
    // This update must then be stopped by the check against the stored effect's size.
    uint8_t shortRecord[3] = {};
    KX_FFB_EFFECT unknown{};
    unknown.TypeSpecificParamsSize = sizeof(shortRecord);
    unknown.pTypeSpecificParams = shortRecord;
    EXPECT_EQ(m_pFFB->DownloadEffect(12, &handle, &unknown, kAllParams | KX_DL_UPDATE_ONLY),
              KX_ERROR_INVALID_PARAMETER);
    // The effect id given serves only the validation: a ramp of 8 bytes cannot update it.
    EffectRecord<KX_FFB_RAMPFORCE> ramp(KX_FFB_RAMPFORCE{1, 2});
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_RAMPFORCE, &handle, ramp.Get(), kAllParams | KX_DL_UPDATE_ONLY),
              KX_ERROR_INVALID_PARAMETER);

    // The update carries no flag for any parameter, only KX_DL_UPDATE_ONLY, yet the new delay is
    // taken over: the effect was stored without one, and after the start its status is delayed.
    constant.Effect.dwStartDelay = 700;
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, constant.Get(), KX_DL_UPDATE_ONLY),
              KX_SUCCESS);
    EXPECT_EQ(handle, kFirstHandle);
    EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1), KX_SUCCESS);
    EXPECT_EQ(Status(handle), KX_ES_DELAYED);

    // A handle that was never given out. An update must report it as invalid and not create an
    // effect in its place.
    uint32_t missing = 4711;
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &missing, constant.Get(), KX_DL_UPDATE_ONLY),
              KX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::DownloadEffect failed! pEffect not found\n"), 1u);
}

TEST_F(FfbManagerTest, LayersGoToHardwareEffectsInOrderAndAreFreedByDeletion)
{
    EffectRecord<KX_FFB_CONDITIONAL> condition(Condition(0, 1000, 1000, 0, 0));
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(1000));
    const uint32_t spring = Download(KX_EFFECTID_SPRING, condition);
    // A constant force takes no layer and reports 0, so the damper downloaded after it still gets
    // layer 2, next to the spring's layer 1.
    EXPECT_EQ(Layer(Download(KX_EFFECTID_CONSTANTFORCE, constant)), 0u);
    const uint32_t damper = Download(KX_EFFECTID_DAMPER, condition);
    EXPECT_EQ(Layer(spring), 1u);
    EXPECT_EQ(Layer(damper), 2u);

    EXPECT_EQ(m_pFFB->DestroyEffect(spring), KX_SUCCESS);
    uint32_t dwStatus = 0;
    // DestroyEffect only requests the deletion, which the command thread carries out. The layer is
    // free only once the handle stops answering; without this wait the friction effect could be
    // given layer 3 instead of 1.
    ASSERT_TRUE(WaitUntil([&] { return m_pFFB->GetEffectStatus(spring, &dwStatus) == KX_ERROR_INVALID_HANDLE; }));
    EXPECT_EQ(Layer(Download(KX_EFFECTID_FRICTION, condition)), 1u);

    // Friction holds layer 1 and the damper layer 2, so thirteen more effects fill 3 to 15.
    for (uint32_t layer = 3; layer <= 15; ++layer)
        EXPECT_EQ(Layer(Download(KX_EFFECTID_INERTIA, condition)), layer);
    // With no layer free the download still succeeds and shares layer 1, so a layer number does
    // not identify a single effect.
    EXPECT_EQ(Layer(Download(KX_EFFECTID_SPRING, condition)), 1u); // every layer taken
    EffectRecord<KX_FFB_PERIODIC> periodic(KX_FFB_PERIODIC{1000, 0, 0, 1000});
    EXPECT_EQ(Layer(Download(KX_EFFECTID_SAWTOOTHUP, periodic)), 0u);
}

// Whatever stops every effect after DestroyEffect - a stop-all, a solo start
// of another effect, a reset - the destroyed effect goes: its handle stops
// answering and its layer is free again, cycle after cycle.
TEST_F(FfbManagerTest, ADestroyedEffectGoesWhateverStopFollows)
{
    EffectRecord<KX_FFB_CONDITIONAL> condition(Condition(0, 1000, 1000, 10000, 0));
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(1000));
    // Serves as the target of the solo start. As a constant force it takes no layer, which leaves
    // layer 1 free for the spring in each cycle.
    const uint32_t other = Download(KX_EFFECTID_CONSTANTFORCE, constant, kAllParams | KX_DL_START);
    const auto stopAll = [&] { return m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL); };
    const auto reset = [&] { return m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET); };
    const auto nothing = [] { return KX_SUCCESS; };
    struct Case {
        const char* name;
        std::function<int32_t()> before; // before DestroyEffect
        std::function<int32_t()> follow; // after it
    };
    const Case cases[] = {
        {"stop-all", nothing, stopAll},
        {"solo start", nothing, [&] { return m_pFFB->StartEffect(other, KX_START_SOLO, 1); }},
        {"reset", nothing, reset},
        // The thread has ended and cannot take the destroy request itself.
        {"reset after a reset", reset, reset},
    };
    const size_t caseCount = sizeof(cases) / sizeof(cases[0]);
    // Sixteen cycles run each case four times. The cases follow one another on the same manager,
    // so each one also starts from whatever state the previous one left behind.
    for (size_t cycle = 0; cycle < 4 * caseCount; ++cycle) {
        const Case& c = cases[cycle % caseCount];
        SCOPED_TRACE(testing::Message() << c.name << ", cycle " << cycle);
        const uint32_t spring = Download(KX_EFFECTID_SPRING, condition, kAllParams | KX_DL_START);
        // Also the check on the previous cycle: had its spring kept layer 1, this one would be
        // given layer 2.
        ASSERT_EQ(Layer(spring), 1u);
        ASSERT_EQ(c.before(), KX_SUCCESS);
        ASSERT_EQ(m_pFFB->DestroyEffect(spring), KX_SUCCESS);
        ASSERT_EQ(c.follow(), KX_SUCCESS);
        uint32_t dwStatus = 0;
        ASSERT_TRUE(WaitUntil([&] { return m_pFFB->GetEffectStatus(spring, &dwStatus) == KX_ERROR_INVALID_HANDLE; }))
            << "status " << dwStatus;
    }

    // Two live springs take two layers, and both reach the wheel base.
    const uint32_t first = Download(KX_EFFECTID_SPRING, condition, kAllParams | KX_DL_START);
    const uint32_t second = Download(KX_EFFECTID_SPRING, condition, kAllParams | KX_DL_START);
    EXPECT_EQ(Layer(first), 1u);
    EXPECT_EQ(Layer(second), 2u);
    // The second byte of the report carries the layer in its upper four bits: 0x11 for layer 1 and
    // 0x21 for layer 2.
    for (int layerWord : {0x11, 0x21}) {
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& write : KXSim::Writes(m_wheel.primaryPath)) {
                if (write.size() > 2 && write[1] == layerWord && write[2] == 0x0B)
                    return true;
            }
            return false;
        })) << "spring play report 0x" << std::hex << layerWord;
    }
    for (uint32_t handle : {other, first, second})
        ASSERT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
    // The state turns empty only after the thread has deleted all three effects, so it has to be
    // waited for and cannot be read right after the calls.
    EXPECT_TRUE(WaitUntil([&] { return State() == KX_FFB_STATE_EMPTY; }));
}

TEST_F(FfbManagerTest, StartStopAndStatusByHandle)
{
    EXPECT_EQ(m_pFFB->StartEffect(4711, 0, 0), KX_ERROR_INVALID_PARAMETER); // the count is tested first
    EXPECT_EQ(KXTest::DebugCount("KXFFB::StartEffect failed! KX_ERROR_INVALID_PARAMETER dwCount:0\n"), 1u);
    EXPECT_EQ(m_pFFB->StartEffect(4711, 0, 1), KX_ERROR_INVALID_HANDLE);
    // The message prints the handle in hex: 4711 is 0x1267.
    EXPECT_EQ(KXTest::DebugCount("KXFFB::StartEffect failed! Invalid Handle :0x1267\n"), 1u);
    EXPECT_EQ(m_pFFB->StopEffect(4711), KX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(m_pFFB->DestroyEffect(4711), KX_ERROR_INVALID_HANDLE);
    uint32_t dwStatus = 0;
    EXPECT_EQ(m_pFFB->GetEffectStatus(4711, &dwStatus), KX_ERROR_INVALID_HANDLE);

    EXPECT_EQ(State(), KX_FFB_STATE_EMPTY);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(0));
    // A long delay holds the effect in the delayed status while the test reads it; without one it
    // would go straight to playing.
    record.Effect.dwStartDelay = 1000000;
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    EXPECT_EQ(Status(handle), KX_ES_DOWNLOADED);
    EXPECT_EQ(State(), KX_FFB_STATE_STOPPED);
    EXPECT_EQ(m_pFFB->StartEffect(handle, 0, KX_FFB_INFINITE), KX_SUCCESS);
    EXPECT_EQ(Status(handle), KX_ES_DELAYED);
    // Neither the empty nor the stopped flag is set: an effect still waiting out its delay already
    // counts as running.
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(m_pFFB->StopEffect(handle), KX_SUCCESS);
    EXPECT_EQ(Status(handle), KX_ES_STOPPED);
    EXPECT_EQ(State(), KX_FFB_STATE_STOPPED);
}

TEST_F(FfbManagerTest, StartFailsOnANegativeClock)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(0));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    // The clock is set in milliseconds and read in microseconds. This value times 1000 is
    // 9223372036854776000, just above the largest signed 64-bit number, 9223372036854775807, so
    // the time turns negative when taken as signed. One millisecond less would still fit.
    KXSim::ClockSetManual(9223372036854776ull);
    EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1), KX_ERROR_FAILED);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::StartEffect failed! KXFFBEffectBase::Start\n"), 1u);
}

// A missing result or handle pointer is refused before anything else
// happens, with a message naming it.
TEST_F(FfbManagerTest, NullPointersAreRefused)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(1000));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    struct Case {
        const char* message;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"KXFFB::GetForceFeedbackState failed! NULL == pdwState\n",
         [&] { return m_pFFB->GetForceFeedbackState(nullptr); }},
        {"KXFFB::GetEffectStatus failed! NULL == pdwStatus\n",
         [&] { return m_pFFB->GetEffectStatus(handle, nullptr); }},
        {"KXFFB::DownloadEffect failed! NULL == pdwEffectHandle\n",
         [&] { return m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, nullptr, record.Get(), kAllParams); }},
        {"KXFFB::DownloadEffect failed! NULL == pdwEffectHandle\n",
         [&] {
             // The same null pointer with the update flag: the check has to come before the handle
             // is read to look up the effect.
             return m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, nullptr, record.Get(),
                                           kAllParams | KX_DL_UPDATE_ONLY);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Two cases share one message, so the count is compared with its value just before the
        // call and not with a fixed 1.
        const size_t before = KXTest::DebugCount(c.message);
        EXPECT_EQ(c.call(), KX_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(KXTest::DebugCount(c.message), before + 1);
    }
    EXPECT_EQ(KXFFBTestAccess::List(m_pFFB)->CountGet(), 1u) << "no effect was created";
    EXPECT_EQ(Status(handle), KX_ES_DOWNLOADED);
}

TEST_F(FfbManagerTest, UnknownCommandsAreRefused)
{
    // Clears what the fixture's setup logged, so that the comparison below can cover the whole
    // text: a refused command leaves its entry line and no message of its own.
    KXSim::DebugOutputClear();
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(2), KX_ERROR_INVALID_COMMAND);
    EXPECT_EQ(KXTest::DebugText(), "KXFFB::SendForceFeedbackCommand >>\n");
}

TEST_F(FfbManagerTest, DestroyedEffectIsFoundUntilTheThreadDeletesIt)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(0));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    // While the thread is stopped the destroyed effect stays in the list; a
    // running thread deletes it.
    KXThreadFFBCommand* pThread = Thread();
    // Stopped before the destroy request, since a running thread could delete the effect before
    // its status is read.
    pThread->Stop();
    EXPECT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
    EXPECT_EQ(Status(handle), KX_ES_DESTROYING);
    // Stopped and not empty, because an effect waiting for deletion is still in the list.
    EXPECT_EQ(State(), KX_FFB_STATE_STOPPED);
    // The restarted thread must find the request that was made while it was not running.
    ASSERT_TRUE(pThread->Start());
    uint32_t dwStatus = 0;
    ASSERT_TRUE(WaitUntil([&] { return m_pFFB->GetEffectStatus(handle, &dwStatus) == KX_ERROR_INVALID_HANDLE; }));
    EXPECT_EQ(State(), KX_FFB_STATE_EMPTY);
}

TEST_F(FfbManagerTest, AFailedThreadStartIsLoggedAndRetriedOnTheNextDownload)
{
    KXSim::ThreadCreateFail(true);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    // The download and the start succeed although no thread could be created: the effect is marked
    // as playing, but nothing can send its report yet.
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(KXTest::DebugCount("KXThreadFFBCommand::Start failed! KXThreadBase::Start() returns false.\n"), 1u);
    EXPECT_EQ(Status(handle), KX_ES_PLAYING);
    KXSim::ThreadCreateFail(false);
    // This effect is downloaded without KX_DL_START. Its download only brings the thread up, so
    // the report checked next belongs to the first effect, which has been waiting since the failed
    // start.
    Download(KX_EFFECTID_CONSTANTFORCE, record);
    EXPECT_EQ(Writes(1)[0], KXFFBTest::Report({0x01, 0x08, 0xFF, 0xBF, 0x00, 0x00, 0x01}));
}

// Without a command thread no effect can be created; nothing else fails.
TEST_F(FfbManagerTest, WithoutACommandThreadDownloadsAreRefused)
{
    KXFFBTestAccess::ThreadDrop(m_pFFB);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    uint32_t handle = 0;
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(), kAllParams),
              KX_ERROR_NO_MEMORY);
    EXPECT_EQ(KXTest::DebugCount("KXFFB::DownloadEffect failed! NULL == m_pThreadFFBCommandSend\n"), 1u);
    // A validate-only call succeeds even now, because it needs no thread; the refusal above
    // concerns creation alone.
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(), KX_DL_VALIDATE), KX_SUCCESS);
    EXPECT_EQ(m_pFFB->SetForceFeedbackGain(300), KX_SUCCESS);
    // The gain reaches the device directly and does not depend on the thread.
    EXPECT_EQ(m_pDevice->ForceFeedbackGainGet(), 300u);
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL), KX_SUCCESS);
    // The refused download stored no effect, so even the first handle a manager would give out is
    // unknown.
    EXPECT_EQ(m_pFFB->StartEffect(kFirstHandle, 0, 1), KX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(State(), KX_FFB_STATE_EMPTY);
}

// A manager without a device works on its own; its reports go nowhere.
TEST_F(FfbManagerTest, AManagerWithoutADeviceKeepsItsEffects)
{
    // This manager is made by the test and not by the fixture, so the test has to destroy it
    // itself.
    IKXCmdForceFeedback* pFFB = KXCommandFactory::CreateForceFeedback(nullptr);
    ASSERT_NE(pFFB, nullptr);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    uint32_t handle = 0;
    ASSERT_EQ(pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(), kAllParams | KX_DL_START),
              KX_SUCCESS);
    EXPECT_EQ(pFFB->SetForceFeedbackGain(5000), KX_SUCCESS);
    uint32_t dwStatus = 0;
    EXPECT_EQ(pFFB->GetEffectStatus(handle, &dwStatus), KX_SUCCESS);
    EXPECT_EQ(dwStatus, KX_ES_PLAYING);
    EXPECT_EQ(pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL), KX_SUCCESS);
    pFFB->Destroy();
    // Counted after Destroy, so that reports sent while the manager shuts down would show as well.
    // The fixture's own manager has started no effect, so its wheel base must have received
    // nothing.
    EXPECT_EQ(WriteCount(), 0u);
}

} // namespace
