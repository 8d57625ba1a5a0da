// Memory exhaustion inside the kit never reaches the caller as an exception:
// every allocation a command object's creation makes is failed in turn, and
// the creation must give no object (or one that works) without throwing,
// without keeping a reference or a handle, and without leaking (the sanitizer
// builds check the leaks). The allocation functions of this program
// are replaced for that; a failure is armed on the testing thread only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "KXSdk.h"
#include "KXSim.h"
#include "device/KXCommandFactory.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXScopedEnvironmentVariable.h"
#include "transport/KXReportLog.h"

namespace {

// Allocations still to pass on this thread before one fails; -1: none fails.
thread_local long t_allocationsBeforeFailure = -1;
thread_local bool t_failureInjected = false;

bool AllocationFails()
{
    if (t_allocationsBeforeFailure < 0)
        return false;
    if (t_allocationsBeforeFailure-- > 0)
        return false;
    t_failureInjected = true;
    return true;
}

void* Allocate(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    void* p = AllocationFails() ? nullptr : Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocationFails() ? nullptr : Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ::operator new(size, std::nothrow);
}
// The replacements pair malloc with free; seen through inlined calls, the
// compiler would take them for new paired with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// One way of creating a command object: the creation, and the end of what it made.
struct CreationCase {
    const char* name;
    std::function<void*(KXDeviceBaseCommon*)> create;
    std::function<void(void*)> end;
};

void ControlRelease(void* pObject)
{
    static_cast<IKXCmdControlBase*>(pObject)->Release();
}

// The LED, display and motor objects. The tuning menu is not among them: its
// creation reads the registry, and the simulated registry allocates inside
// its calls, where the operating system's returns an error code instead.
std::vector<CreationCase> CreationCases()
{
    using namespace KXCommandFactory;
    return {
        {"seven-segment display", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateSevenSegmentDisplay(d, false)); }, ControlRelease},
        {"RGB rev LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedRevsWheelRimRGB(d, 14, 12)); }, ControlRelease},
        {"rim rev LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedRevsWheelRim(d, 12, 7)); }, ControlRelease},
        {"base rev LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedRevsWheelBase(d, 12, 7)); }, ControlRelease},
        {"single-collection rev LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedRevNoMultiTopLvl(d, 0)); }, ControlRelease},
        {"flag LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedFlag(d)); }, ControlRelease},
        {"single-collection flag LEDs", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateLedFlagNoMultiTopLvl(d, 17)); }, ControlRelease},
        {"ring of light", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateRingOfLight(d)); }, ControlRelease},
        {"wheel rumble motors", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateRumbleMotorsWheel(d)); }, ControlRelease},
        {"pedal rumble motors", [](KXDeviceBaseCommon* d) -> void* {
             return static_cast<IKXCmdControlBase*>(CreateRumbleMotorsPedals(d)); }, ControlRelease},
    };
}

class NoMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KXSim::Reset();
        KXSim::LoadDefaultRig();
        m_pWheel = KXDeviceEnumerator::EnumerateInstance(1, nullptr);
        ASSERT_NE(m_pWheel, nullptr);
        m_pDevice = dynamic_cast<KXDeviceBaseCommon*>(m_pWheel);
        ASSERT_NE(m_pDevice, nullptr);
    }
    void TearDown() override
    {
        if (m_pWheel != nullptr)
            m_pWheel->Release();
        EXPECT_EQ(KXSim::OpenHandleCount(), 0u);
    }

    IKXDevice* m_pWheel = nullptr;
    KXDeviceBaseCommon* m_pDevice = nullptr;
};

TEST_F(NoMemoryTest, EveryFailedAllocationOfACreationGivesNoObjectAndNoException)
{
    constexpr long kAllocationsAtMost = 1000;
    for (const CreationCase& creation : CreationCases()) {
        const int32_t references = m_pDevice->RefCountGet();
        const size_t handles = KXSim::OpenHandleCount();
        long failed = 0;
        for (; failed < kAllocationsAtMost; ++failed) {
            void* pObject = nullptr;
            bool bThrew = false;
            t_failureInjected = false;
            t_allocationsBeforeFailure = failed;
            try {
                pObject = creation.create(m_pDevice);
            } catch (...) {
                bThrew = true;
            }
            t_allocationsBeforeFailure = -1;
            const bool bInjected = t_failureInjected;
            EXPECT_FALSE(bThrew) << creation.name << ", allocation " << failed;
            if (pObject != nullptr)
                creation.end(pObject);
            EXPECT_EQ(m_pDevice->RefCountGet(), references) << creation.name << ", allocation " << failed;
            EXPECT_EQ(KXSim::OpenHandleCount(), handles) << creation.name << ", allocation " << failed;
            if (!bInjected) {
                EXPECT_NE(pObject, nullptr) << creation.name;
                break;
            }
        }
        // The creation allocates, and every one of its allocations was failed once.
        EXPECT_GT(failed, 0) << creation.name;
        EXPECT_LT(failed, kAllocationsAtMost) << creation.name;
    }
}

// A channel takes the report log KX_REPORT_LOG names when it is made: short
// of memory it goes without one, and nothing is left open or allocated.
TEST_F(NoMemoryTest, TheReportLogIsLeftOutWhenMemoryRunsShort)
{
    const std::string path = KXTest::TempFilePath("kx-nomemory-report.log");
    KXTest::ScopedEnvironmentVariable variable("KX_REPORT_LOG", path.c_str());
    constexpr long kAllocationsAtMost = 1000;
    long failed = 0;
    for (; failed < kAllocationsAtMost; ++failed) {
        KXReportLog* pLog = nullptr;
        bool bThrew = false;
        t_failureInjected = false;
        t_allocationsBeforeFailure = failed;
        try {
            pLog = KXReportLog::Acquire();
        } catch (...) {
            bThrew = true;
        }
        t_allocationsBeforeFailure = -1;
        EXPECT_FALSE(bThrew) << "allocation " << failed;
        KXReportLog::Release(pLog);
        if (!t_failureInjected) {
            EXPECT_NE(pLog, nullptr);
            break;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, kAllocationsAtMost);
    std::remove(path.c_str());
}

} // namespace
