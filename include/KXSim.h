/// @file
/// Control of the simulated Windows machine the kit runs on where no real
/// hardware (or no Windows) is at hand. Tests, tools and applications use it to
/// plug in devices, publish registry values, drive the clock and watch every
/// report the kit writes. Only in builds with the sim platform (KX_PLATFORM_SIM);
/// the machine locks itself, so its functions may be called from any thread.
/// The virtual rig (the devices' firmware models, rig files and journal) has
/// its own view, KXSimRig.h, included at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KXAbi.h"

namespace KXSim KX_SDK_NAMESPACE_API {

/// The two registry hives of the simulated machine: HKEY_LOCAL_MACHINE and
/// HKEY_CURRENT_USER.
enum Hive { HKLM, HKCU };

// The machine becomes empty: no devices, empty registry (both hives), no
// filter driver, real clock, every capture and hook cleared; then the reset
// observers run.
void Reset();
// Runs after every Reset from then on, with no machine lock held (the
// virtual rig empties its models and journal here).
void OnReset(std::function<void()> observer);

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
// The registry alone becomes empty (both hives, read-only switches off);
// devices, filter driver, clock and captures stay. Keys open across it name
// deleted keys, and pending change notifications fire.
void RegClear();

// The HID device set. Member i's instance identifier and interface path share
// position i. Paths compare without regard to case.
void DeviceAdd(const std::wstring& instanceId, const std::wstring& interfacePath);
// Unplug: open handles fail their next write, a blocked read returns failure.
void DeviceRemove(const std::wstring& interfacePath);

// The writes to a collection since the last WritesClear, in order, each
// exactly as written: the newest 65536 of them, or every one while
// WritesKeepAll is set (Reset clears it), so that a long session stays small.
std::vector<std::vector<uint8_t>> Writes(const std::wstring& interfacePath);
// How many writes the collection took since the last WritesClear, kept or not.
uint64_t WriteCount(const std::wstring& interfacePath);
void WritesKeepAll(bool keepAll);
// True once WriteCount reaches the count within the time.
bool WaitForWrites(const std::wstring& interfacePath, size_t count, unsigned timeoutMs);
void WritesClear();
// The device sends a report: the pending read (or the next one) returns it.
void InputPush(const std::wstring& interfacePath, const std::vector<uint8_t>& report);
// Firmware hook, run on the writing thread after each write is recorded.
void OnWrite(const std::wstring& interfacePath, std::function<void(const std::vector<uint8_t>&)> hook);
void WriteFail(const std::wstring& interfacePath, bool fail);
// A wedged collection: while set, every write to it blocks until it is
// cleared, the collection is unplugged, or the writing thread's I/O is
// cancelled (the write then fails with ERROR_OPERATION_ABORTED).
void WriteBlock(const std::wstring& interfacePath, bool block);
// Threads blocked right now in a read of the collection, or in a write to it
// while it is wedged.
size_t PendingReads(const std::wstring& interfacePath);
size_t PendingWrites(const std::wstring& interfacePath);

// The filter driver answers its control request with this kernel key path.
void FilterDriverSet(const std::wstring& kernelKeyPath);
void FilterDriverRemove();
// The driver answers with exactly these bytes (at most the caller's buffer),
// for replies that are short or carry no terminator.
void FilterDriverSetRawReply(const std::vector<uint8_t>& reply);
// While set, the driver opens but fails its control request (ERROR_GEN_FAILURE).
void FilterDriverFailRequest(bool fail);

// While set, Sleep returns at once: the waits the kit makes for a device
// (such as the 2 ms before it reads the button module) take no time, and the
// code around them runs as before. Reset clears it.
void SleepSkip(bool skip);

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
// Threads in a wait (WaitForSingleObject, WaitForMultipleObjects) on the
// handle's object right now.
size_t WaitingThreads(void* handle);
// How often since the last Reset a thread in a wait was woken while its wait
// was not yet satisfied (a timeout is not counted). A signal, a write or a
// report pushed wakes only the threads waiting for that object.
uint64_t WaitWakeups();
// Threads waiting right now to enter the critical section (a platform
// CRITICAL_SECTION the caller allocated).
size_t CriticalSectionWaiters(const void* section);
// How often the console pause ran since the last Reset.
unsigned PauseCount();

// Events for code that passes one to the kit (settings-change subscription).
void* EventCreate(bool manualReset, bool initialState);
// True when the event was signalled within the time.
bool EventWait(void* event, unsigned timeoutMs);
void EventClose(void* event);

// Whether standard input or standard output is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

} // namespace KXSim

#include "KXSimRig.h"
