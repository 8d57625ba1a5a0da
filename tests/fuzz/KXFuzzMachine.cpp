/*
 * Gives the fuzz targets a common way to open a device, to wait for the output thread and to stop
 * the run with a message. A drain sends a known command through the channel and polls the recorded
 * writes until that command is the newest one; a missed deadline or a missing device ends in an
 * abort.
 */
#include "KXFuzzMachine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KXDeviceEnumerator.h"
#include "KXHidCommand.h"
#include "core/KXDebugTrace.h"

namespace KXFuzz {
namespace {

// The report trigger the wheel's constructor sends too: every device takes
// it, and the device models know it.
const uint8_t kMarker[] = {0xF8, 0x09, 0x01, 0x06, 0x00};

bool IsMarker(const std::vector<uint8_t>& write)
{
    // Byte 0 is skipped: the marker sits in bytes 1 to 5, and the last two are not compared.
    return write.size() == 8 && std::memcmp(write.data() + 1, kMarker, sizeof(kMarker)) == 0;
}

} // namespace

void Fail(const char* what)
{
    std::fprintf(stderr, "kxfuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void LogLevelNote(const char* target)
{
    if (g_DebugLevel != 0)
        return;
    std::fprintf(stderr,
                 "%s: the kit's log is off; run with KX_SIM_DEBUG_LEVEL=0xFFFFFFFF (as tools/fuzz.sh does) to fuzz "
                 "its messages too.\n",
                 target);
}

void CapturesClear()
{
    KXSim::DebugOutputClear();
    KXSim::WritesClear();
    KXSim::RigEventsClear();
}

void OutputDrain(IKXCmdUsbHid* pChannel, const std::wstring& primaryPath)
{
    // Without this, the marker of an earlier drain could end the wait at once.
    KXSim::WritesClear();
    _KX_HID_COMMAND marker;
    std::memset(&marker, 0, sizeof(marker));
    std::memcpy(marker.u.Raw, kMarker, sizeof(kMarker));
    pChannel->HidSendCommand(&marker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStuckAfterMs);
    for (size_t seen = 0;;) {
        const std::vector<std::vector<uint8_t>> writes = KXSim::Writes(primaryPath);
        if (!writes.empty() && IsMarker(writes.back()))
            break;
        seen = writes.size();
        if (std::chrono::steady_clock::now() >= deadline)
            Fail("the output thread did not write its queue within kStuckAfterMs");
        // Short waits for one more write than seen let the loop check its deadline again.
        KXSim::WaitForWrites(primaryPath, seen + 1, 100);
    }
    KXSim::WritesClear();
}

IKXDevice* DeviceOpen(int32_t index)
{
    IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, nullptr);
    if (pDevice == nullptr)
        Fail("the enumerator found no device where the set-up put one");
    return pDevice;
}

} // namespace KXFuzz
