// Control of the simulated Windows machine the kit runs on where no real
// hardware (or no Windows) is at hand. Tests, tools and applications use it to
// plug in devices, publish registry values, drive the clock and watch every
// report the kit writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KXSim {

enum Hive { HKLM, HKCU };

// The machine becomes empty: no devices, empty registry (both hives), no
// filter driver, real clock, every capture and hook cleared.
void Reset();

// Registry. Key and value names compare without regard to case.
void RegSetDword(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t value);
void RegSetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t type,
                 const std::vector<uint8_t>& data);
void RegDeleteValue(Hive hive, const std::wstring& key, const std::wstring& name);
bool RegKeyExists(Hive hive, const std::wstring& key);
bool RegGetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t* type,
                 std::vector<uint8_t>* data);
// While set, creating a key in that hive fails with ERROR_ACCESS_DENIED.
void RegSetReadOnly(Hive hive, bool readOnly);

// The HID device set. Member i's instance identifier and interface path share
// position i. Paths compare without regard to case.
void DeviceAdd(const std::wstring& instanceId, const std::wstring& interfacePath);
// Unplug: open handles fail their next write, a blocked read returns failure.
void DeviceRemove(const std::wstring& interfacePath);

// Every write to a collection, in order, each exactly as written.
std::vector<std::vector<uint8_t>> Writes(const std::wstring& interfacePath);
bool WaitForWrites(const std::wstring& interfacePath, size_t count, unsigned timeoutMs);
void WritesClear();
// The device sends a report: the pending read (or the next one) returns it.
void InputPush(const std::wstring& interfacePath, const std::vector<uint8_t>& report);
// Firmware hook, run on the writing thread after each write is recorded.
void OnWrite(const std::wstring& interfacePath, std::function<void(const std::vector<uint8_t>&)> hook);
void WriteFail(const std::wstring& interfacePath, bool fail);

// The filter driver answers its control request with this kernel key path.
void FilterDriverSet(const std::wstring& kernelKeyPath);
void FilterDriverRemove();
// The driver answers with exactly these bytes (at most the caller's buffer),
// for replies that are short or carry no terminator.
void FilterDriverSetRawReply(const std::vector<uint8_t>& reply);
// While set, the driver opens but fails its control request (ERROR_GEN_FAILURE).
void FilterDriverFailRequest(bool fail);

// The millisecond tick.
void ClockSetManual(uint64_t ms);
void ClockAdvance(uint64_t ms);
void ClockSetReal();

// The debugger output channel, concatenated in order.
std::wstring DebugOutput();
void DebugOutputClear();

// Failure injection for the platform calls the kit cannot do without.
void SetupApiFail(bool fail);    // SetupDiGetClassDevsW returns INVALID_HANDLE_VALUE
void ThreadCreateFail(bool fail); // CreateThread returns null (ERROR_NOT_ENOUGH_MEMORY)

// Handles (files, events, threads, registry keys, device sets) open right now.
size_t OpenHandleCount();
// How often the console pause ran since the last Reset.
unsigned PauseCount();

// Events for code that passes one to the kit (settings-change subscription).
void* EventCreate(bool manualReset, bool initialState);
// True when the event was signalled within the time.
bool EventWait(void* event, unsigned timeoutMs);
void EventClose(void* event);

// The built-in default rig: a pedal set ahead of a multi-collection wheel base
// (product 0006, three collections), the filter driver and the wheel's
// registry values, and firmware that answers the tuning-menu data-report
// request. Reset() followed by LoadDefaultRig() gives the start-up machine.
void LoadDefaultRig();

// Paths of the default rig's devices.
std::wstring DefaultRigWheelPath();        // primary collection (col01)
std::wstring DefaultRigWheelExtendedPath(); // extended collection (col03), as the kit opens it
std::wstring DefaultRigPedalsPath();
// The registry key (below HKLM) where the default rig's filter driver publishes.
std::wstring DefaultRigWheelHardwareKey();

} // namespace KXSim
