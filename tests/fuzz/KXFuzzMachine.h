// What every fuzz target needs around the kit: a simulated machine that stays
// the same size over millions of inputs, and waits that end in a finding
// instead of a hang when the kit does not get where it must.
#pragma once

#include <cstdint>
#include <string>

#include "IKXCmdUsbHid.h"
#include "IKXDevice.h"
#include "KXSim.h"

namespace KXFuzz {

// How long a wait for the kit's threads may take before it counts as stuck:
// far beyond anything a working kit needs, even under ASan on a busy machine.
constexpr unsigned kStuckAfterMs = 20000;

// Ends the run with the message: the kit did not do what it must (a thread
// that did not get somewhere within kStuckAfterMs, a set-up device that is
// missing). libFuzzer then keeps the input as a crash.
[[noreturn]] void Fail(const char* what);

// Says once on standard error when the kit's log is off (KX_SIM_DEBUG_LEVEL
// unset), since the targets then do not reach the log's formatting.
void LogLevelNote(const char* target);

// Empties what the machine records for inspection (the kit's log, every write
// and the rig's journal), so that memory stays flat over a long run.
void CapturesClear();

// Returns once every report queued on the channel before the call has been
// written to the device: a marker report queued behind them reaches the
// primary collection last. Nothing else may write the primary collection
// meanwhile. The writes recorded are cleared.
void OutputDrain(IKXCmdUsbHid* pChannel, const std::wstring& primaryPath);

// The device the enumerator finds at the index; Fail when there is none.
IKXDevice* DeviceOpen(int32_t index);

// The object of the interface type, or null when the device refuses it.
template <typename T>
T* Query(IKXDevice* pDevice, uint32_t interfaceType)
{
    void* pInterface = nullptr;
    if (pDevice->QueryInterface(interfaceType, &pInterface) != 0)
        return nullptr;
    return static_cast<T*>(pInterface);
}

} // namespace KXFuzz
