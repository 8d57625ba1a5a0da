// A playing periodic effect on the real Windows clock: its force must move on
// every pass of the command thread, not in the steps of the system timer
// (15.6 ms by default, which would alias a 50 Hz effect). A named pipe
// stands in for the wheel base's collection.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "IKXCmdForceFeedback.h"
#include "KXDeviceEnumerator.h"
#include "KXFfbTypes.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceWheel.h"
#include "platform/KXPlatform.h"

#include "KXWin32TestSupport.h"

namespace {

using KXWin32Test::Bytes;
using KXWin32Test::PipeServer;

constexpr DWORD kWaitMs = 5000;

// Every report the collection receives, with the time it arrived, read on a
// thread of its own until it is stopped.
class ReportRecorder {
public:
    explicit ReportRecorder(PipeServer& collection) : m_collection(collection)
    {
        m_hThread = KXOs::CreateThread(nullptr, 0, &ReportRecorder::Routine, this, 0, nullptr);
    }
    ~ReportRecorder() { Stop(); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    bool Started() const { return m_hThread != nullptr; }
    void Stop()
    {
        if (m_hThread == nullptr)
            return;
        m_bStop = true;
        KXOs::WaitForSingleObject(m_hThread, INFINITE);
        KXOs::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }

    struct Report {
        uint64_t microseconds;
        Bytes bytes;
    };
    // Read only once the recorder has stopped.
    const std::vector<Report>& Reports() const { return m_reports; }

private:
    static KXOs::DWORD Routine(void* parameter)
    {
        auto* recorder = static_cast<ReportRecorder*>(parameter);
        while (!recorder->m_bStop) {
            Bytes bytes = recorder->m_collection.Read(0, 20);
            if (!bytes.empty())
                recorder->m_reports.push_back({KXOs::QueryPerformanceMicroseconds(), std::move(bytes)});
        }
        return 0;
    }

    PipeServer& m_collection;
    KXOs::HANDLE m_hThread = nullptr;
    std::atomic<bool> m_bStop{false};
    std::vector<Report> m_reports;
};

bool IsConstantForcePlay(const Bytes& report)
{
    return report.size() == 8 && report[1] == 0x01 && report[2] == 0x08;
}

using KXWin32ForceFeedbackPaceTest = KXWin32Test::LoggedTest;

TEST_F(KXWin32ForceFeedbackPaceTest, APlayingSineChangesItsReportOnEveryPass)
{
    PipeServer collection(L"kxsdk-" + std::to_wstring(::GetCurrentProcessId()) + L"-sine", 1);
    ASSERT_TRUE(collection.Created());
    KX_HID_DEVICE_DETAIL detail = {};
    collection.Path().copy(detail.HidSymbolicLink, KX_HID_SYMBOLIC_LINK_CHARS - 1);
    detail.ProductId = 0x0001; // a single-collection wheel base
    auto* wheel = new KXDeviceWheel(&detail);
    ASSERT_TRUE(collection.Connected(0, kWaitMs));
    ReportRecorder recorder(collection);
    ASSERT_TRUE(recorder.Started());

    IKXCmdForceFeedback* ffb = nullptr;
    ASSERT_EQ(wheel->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK, reinterpret_cast<void**>(&ffb)), KX_SUCCESS);
    KX_FFB_PERIODIC sine{10000, 0, 0, 20000}; // 50 Hz
    KX_FFB_EFFECT effect = {};
    effect.dwDuration = KX_FFB_INFINITE;
    effect.dwGain = 10000;
    effect.dwDirectionType = KX_FFB_DIRECTION_CARTESIAN;
    effect.lDirection[0] = 1;
    effect.TypeSpecificParamsSize = sizeof(sine);
    effect.pTypeSpecificParams = &sine;
    uint32_t handle = 0;
    const uint64_t start = KXOs::QueryPerformanceMicroseconds();
    ASSERT_EQ(ffb->DownloadEffect(KX_EFFECTID_SINE, &handle, &effect,
                                  KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS |
                                      KX_DL_START),
              KX_SUCCESS);
    KXOs::Sleep(400);
    ffb->StopEffect(handle);
    ffb->Destroy();
    wheel->Release(); // writes what is still queued while the recorder reads
    recorder.Stop();

    // The changes of the force between 50 and 350 ms after the start.
    std::vector<uint64_t> changes;
    const Bytes* pLast = nullptr;
    for (const ReportRecorder::Report& report : recorder.Reports()) {
        if (!IsConstantForcePlay(report.bytes))
            continue;
        const bool bChanged = pLast == nullptr || report.bytes != *pLast;
        pLast = &report.bytes;
        if (bChanged && report.microseconds >= start + 50000 && report.microseconds < start + 350000)
            changes.push_back(report.microseconds);
    }
    // Every pass of the command thread finds the force moved. In this suite
    // every log category is on, and each message waits for the debug
    // monitor, so a pass takes a few milliseconds here. (Wine refreshes its
    // tick count on every request to its server, so in a busy process the
    // tick moves in finer steps than Windows' 15.6 ms; the clock's own test
    // shows the step.)
    ASSERT_GE(changes.size(), 30u) << "Windows' system timer allows about 20";
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < changes.size(); ++i)
        gaps.push_back(changes[i] - changes[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], 12000u) << "median time between changes, microseconds";
}

} // namespace
