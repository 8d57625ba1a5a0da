// Thousands of open / query-every-interface / release cycles of the wheel and
// the pedals: every cycle closes every handle it opened, and the heap stays
// flat once the first cycles have warmed up the simulated machine's caches.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "IKXCmdControlBase.h"
#include "IKXCmdForceFeedback.h"
#include "IKXCmdForceFeedbackTransducer.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_STRESS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_STRESS_SANITIZED 1
#endif

// The sanitizers keep freed memory in quarantine and allocate through their
// own allocator, so the heap is measured in the plain build on glibc only
// (the sanitizers find leaks themselves).
#if defined(__GLIBC__) && !defined(KX_STRESS_SANITIZED)
constexpr bool kHeapMeasured = true;
// Every thread allocates from the main arena, which mallinfo2 describes.
void HeapOneArena()
{
    mallopt(M_ARENA_MAX, 1);
}
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}
#else
constexpr bool kHeapMeasured = false;
void HeapOneArena() {}
size_t HeapInUse()
{
    return 0;
}
#endif

constexpr int kCycles = 3000;
constexpr int kWarmUpCycles = 300;
// Far below what a leak of a few bytes per cycle adds up to over the cycles
// after the warm-up, far above the allocator's own fluctuation.
constexpr size_t kHeapGrowthLimit = 16 * 1024;

// How each interface type ends when the query handed an object out.
enum class End { None, Destroy, Release, OwnedByDevice };

struct InterfaceCase {
    uint32_t type;
    int32_t wheelStatus;
    int32_t pedalsStatus;
    End end;
};

// Types 0, 12 and 18 lie outside the table; the default wheel (type 14) has
// no base rev LEDs and no ring of light; type 13 answers without an object.
const InterfaceCase kInterfaces[] = {
    {0, KX_ERROR_NOT_SUPPORTED, KX_ERROR_NOT_SUPPORTED, End::None},
    {KX_INTERFACETYPE_FORCE_FEEDBACK, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Destroy},
    {KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Destroy},
    {KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, KX_SUCCESS, KX_SUCCESS, End::Release},
    {KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, KX_SUCCESS, KX_SUCCESS, End::Release},
    {KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Release},
    {KX_INTERFACETYPE_OLED_DISPLAY, KX_SUCCESS, KX_SUCCESS, End::Release},
    {KX_INTERFACETYPE_LED_REVS_WHEEL_RIM, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Release},
    {KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Release},
    {KX_INTERFACETYPE_LED_REVS_WHEEL_BASE, KX_ERROR_NOT_SUPPORTED, KX_ERROR_NOT_SUPPORTED, End::None},
    {KX_INTERFACETYPE_LED_RING_OF_LIGHT, KX_ERROR_NOT_SUPPORTED, KX_ERROR_NOT_SUPPORTED, End::None},
    {KX_INTERFACETYPE_WHEEL, KX_SUCCESS, KX_SUCCESS, End::Destroy},
    {12, KX_ERROR_NOT_SUPPORTED, KX_ERROR_NOT_SUPPORTED, End::None},
    {KX_INTERFACETYPE_USB_HID_SUBINTERFACE, KX_SUCCESS, KX_SUCCESS, End::None},
    {KX_INTERFACETYPE_USB_HID, KX_SUCCESS, KX_SUCCESS, End::OwnedByDevice},
    {KX_INTERFACETYPE_WHEEL_CONFIG, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::OwnedByDevice},
    {KX_INTERFACETYPE_WHEEL_TUNING_MENU, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Destroy},
    {KX_INTERFACETYPE_WHEEL_HUD, KX_SUCCESS, KX_ERROR_NOT_SUPPORTED, End::Destroy},
    {18, KX_ERROR_NOT_SUPPORTED, KX_ERROR_NOT_SUPPORTED, End::None},
};

void ObjectEnd(uint32_t type, void* pInterface)
{
    switch (type) {
    case KX_INTERFACETYPE_FORCE_FEEDBACK:
        static_cast<IKXCmdForceFeedback*>(pInterface)->Destroy();
        break;
    case KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER:
        static_cast<IKXCmdForceFeedbackTransducer*>(pInterface)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL:
        static_cast<IKXCmdWheel*>(pInterface)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL_TUNING_MENU:
        static_cast<IKXCmdWheelTuningMenu*>(pInterface)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL_HUD:
        static_cast<IKXCmdWheelTelemetry*>(pInterface)->Destroy();
        break;
    default:
        static_cast<IKXCmdControlBase*>(pInterface)->Release();
        break;
    }
}

class OpenReleaseCyclesStressTest : public KXStress::StressTest {
protected:
    // Queries every type, checks the answers, ends every object handed out
    // and releases the device; true when everything matched.
    bool Cycle(const std::wstring& path, bool bWheel)
    {
        IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(path.c_str());
        if (device == nullptr) {
            ADD_FAILURE() << "the device did not open";
            return false;
        }
        bool bMatched = true;
        int32_t expectedRefs = 1;
        std::vector<std::pair<uint32_t, void*>> objects;
        for (const InterfaceCase& c : kInterfaces) {
            void* pInterface = nullptr;
            const int32_t status = device->QueryInterface(c.type, &pInterface);
            const int32_t expected = bWheel ? c.wheelStatus : c.pedalsStatus;
            const bool bHandedOut = status == KX_SUCCESS && c.end != End::None;
            if (status != expected || bHandedOut != (pInterface != nullptr)) {
                ADD_FAILURE() << (bWheel ? "wheel" : "pedals") << " type " << c.type << ": status " << status;
                bMatched = false;
            }
            if (bHandedOut && c.end != End::OwnedByDevice) {
                objects.emplace_back(c.type, pInterface);
                // The OLED display's seven-segment translator holds one of its own.
                expectedRefs += c.type == KX_INTERFACETYPE_OLED_DISPLAY ? 2 : 1;
            }
        }
        if (RefCount(device) != expectedRefs) {
            ADD_FAILURE() << "references " << RefCount(device) << ", expected " << expectedRefs;
            bMatched = false;
        }
        for (const auto& object : objects)
            ObjectEnd(object.first, object.second);
        if (RefCount(device) != 1) {
            ADD_FAILURE() << "references left after every object ended: " << RefCount(device);
            bMatched = false;
        }
        device->Release();
        return bMatched;
    }
    // What the simulated machine records for inspection grows with every
    // cycle; the tests here look at none of it.
    static void MachineRecordsClear()
    {
        KXSim::WritesClear();
        KXSim::RigEventsClear();
        KXSim::DebugOutputClear();
    }
};

TEST_F(OpenReleaseCyclesStressTest, EveryCycleClosesItsHandlesAndTheHeapStaysFlat)
{
    HeapOneArena();
    const std::wstring wheel = KXSim::DefaultRigWheelPath();
    const std::wstring pedals = KXSim::DefaultRigPedalsPath();
    size_t heapAfterWarmUp = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const bool bWheel = cycle % 4 != 3; // every fourth cycle the pedals
        ASSERT_TRUE(Cycle(bWheel ? wheel : pedals, bWheel)) << "cycle " << cycle;
        ASSERT_EQ(KXSim::OpenHandleCount(), m_handlesAtStart) << "handles left open after cycle " << cycle;
        MachineRecordsClear();
        if (cycle + 1 == kWarmUpCycles)
            heapAfterWarmUp = HeapInUse();
    }
    const size_t heapAtEnd = HeapInUse();
    // Every wheel cycle's reports reached the wheel (at least the restore
    // of the wheel commands' end), and a fresh device still works.
    EXPECT_GE(KXStress::WheelState().reports, static_cast<uint64_t>(kCycles * 3 / 4));
    ASSERT_TRUE(Cycle(wheel, true));
    if (kHeapMeasured) {
        EXPECT_LT(heapAtEnd, heapAfterWarmUp + kHeapGrowthLimit)
            << "in use after the warm-up " << heapAfterWarmUp << " bytes, at the end " << heapAtEnd;
        std::printf("heap in use after %d cycles: %zu bytes, after %d: %zu bytes\n", kWarmUpCycles, heapAfterWarmUp,
                    kCycles, heapAtEnd);
    }
}

} // namespace
