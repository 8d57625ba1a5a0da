// The simulated Windows machine behind the sim backend: its kernel objects,
// handle table, registry, HID device set and filter driver.
//
// One Machine exists per process. It is allocated on first use and never
// destroyed: kit worker threads may still be blocked in waits or reads when
// the process exits, and tearing mutexes down under them would crash.
//
// Locking: Machine::mx guards every member except the debug capture (its own
// mutex), the clock (atomics) and the pause count (atomic). A blocked thread waits on a condition variable of
// what it waits for, always with mx: a wait on kernel objects on its own
// Waiter (registered with each object), a read or a wedged write on its
// collection's Member, WaitForWrites on the path's PathState, a suspended
// thread on its ThreadObj. A change wakes only the threads waiting for what
// it changed. Firmware hooks and reset observers run with no machine lock
// held, so that they may call KXSim.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KXSim.h"
#include "platform/KXPlatform.h"
#include "platform/sim/KXSimWriteLog.h"

namespace KXSimInternal {

using namespace KXOs;

// Codes the kit never names, so the public header leaves them out.
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr CONFIGRET CR_INVALID_POINTER = 0x3;
constexpr CONFIGRET CR_INVALID_FLAG = 0x4;
constexpr DWORD FILTER_DRIVER_IOCTL = 0x226028;
constexpr DWORD FILTER_DRIVER_REPLY_SIZE = 1028;
constexpr DWORD SPINT_ACTIVE = 0x1;
constexpr DWORD KEY_ACCESS_MASK = 0x000F003F;

enum class Kind { Event, Thread, File, FilterFile, RegKey, DevInfoSet };

// A thread in WaitForSingleObject or WaitForMultipleObjects.
struct Waiter {
    std::condition_variable cv;
};

struct KObject {
    explicit KObject(Kind k) : kind(k) {}
    virtual ~KObject() = default;
    const Kind kind;
    std::vector<Waiter*> waiters; // threads in a wait on this object right now
};

// Wakes the threads waiting on the object (it may have become signalled).
void WaitersWakeLocked(KObject& object);

struct EventObj : KObject {
    EventObj(bool manualReset, bool initialState) : KObject(Kind::Event), manual(manualReset), signalled(initialState) {}
    bool manual;
    bool signalled;
};

struct ThreadObj : KObject {
    enum class State { Suspended, Running, Ended };
    ThreadObj() : KObject(Kind::Thread) {}
    State state = State::Suspended;
    DWORD suspendCount = 0;
    DWORD exitCode = STILL_ACTIVE;
    // The thread is blocked in a read or write; a cancel ends that call and
    // wakes it through the condition variable it blocks on.
    bool ioPending = false;
    bool ioCancelled = false;
    std::condition_variable* ioWake = nullptr;
    std::condition_variable started; // a suspended thread waits here to run
};

using WriteHook = std::function<void(const std::vector<uint8_t>&)>;

// What belongs to an interface path whether or not a member is plugged in.
struct PathState {
    WriteLog writes;
    std::condition_variable written; // WaitForWrites waits here
    std::shared_ptr<WriteHook> hook;
    bool writeFail = false;
    bool writeBlock = false; // wedged: writes wait until this is cleared
};

// One plugged-in HID collection. A replug creates a new member, so handles
// opened on the old one stay dead.
struct Member {
    std::wstring instanceId;
    std::wstring path;
    std::wstring pathKey; // lower case
    DEVINST devInst = 0;
    bool present = true;
    std::deque<std::vector<uint8_t>> input;
    size_t pendingReads = 0;  // threads blocked in a read right now
    size_t pendingWrites = 0; // threads blocked in a write to the wedged collection
    std::shared_ptr<PathState> state; // the path's, found once when the member is added
    std::condition_variable changed;  // input arrived, unplugged, unwedged or cancelled
};

struct FileObj : KObject {
    explicit FileObj(std::shared_ptr<Member> m) : KObject(Kind::File), member(std::move(m)) {}
    std::shared_ptr<Member> member;
};

struct FilterFileObj : KObject {
    FilterFileObj() : KObject(Kind::FilterFile) {}
};

struct RegValue {
    std::wstring name; // as first written
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct RegNode {
    std::wstring name; // as first created
    KXSim::Hive hive = KXSim::HKLM;
    std::weak_ptr<RegNode> parent;
    std::map<std::wstring, std::shared_ptr<RegNode>> children; // by lower-case name
    std::map<std::wstring, RegValue> values;                   // by lower-case name
    bool deleted = false;
};

struct RegKeyObj : KObject {
    RegKeyObj(std::shared_ptr<RegNode> n, REGSAM sam) : KObject(Kind::RegKey), node(std::move(n)), access(sam) {}
    std::shared_ptr<RegNode> node;
    REGSAM access;
};

struct SetEntry {
    std::wstring instanceId;
    std::wstring path;
    DEVINST devInst;
};

struct DevInfoSetObj : KObject {
    DevInfoSetObj() : KObject(Kind::DevInfoSet) {}
    std::vector<SetEntry> entries;
};

struct Notification {
    std::shared_ptr<RegNode> node;
    bool watchSubtree;
    DWORD filter;
    std::shared_ptr<EventObj> event;
    uintptr_t keyHandle;
};

struct FilterDriver {
    bool present = false;
    std::wstring kernelKeyPath;
    bool rawReplySet = false;
    std::vector<uint8_t> rawReply;
    bool failRequest = false;
};

struct Machine {
    std::mutex mx;

    std::map<uintptr_t, std::shared_ptr<KObject>> handles;
    uintptr_t nextHandle = 0x1000;

    std::shared_ptr<RegNode> hives[2];
    bool readOnly[2] = {false, false};
    std::vector<Notification> notifications;

    std::vector<std::shared_ptr<Member>> members;
    std::map<DEVINST, std::wstring> devInstIds;
    DEVINST nextDevInst = 1;
    std::map<std::wstring, std::shared_ptr<PathState>> paths; // by lower-case path
    bool keepAllWrites = false;
    uint64_t idleWakeups = 0; // waits woken that were not satisfied

    FilterDriver filter;
    bool setupApiFail = false;
    bool threadCreateFail = false;
    std::map<std::wstring, std::weak_ptr<EventObj>> namedEvents;

    std::atomic<unsigned> pauseCount{0};

    std::atomic<bool> sleepSkip{false};

    std::atomic<bool> clockManual{false};
    std::atomic<uint64_t> clockManualMs{0};
    std::atomic<uint64_t> clockRealAdvanceMs{0};

    std::mutex debugMx;
    std::wstring debugText;
    bool debugEcho = false;

    std::vector<std::shared_ptr<std::function<void()>>> resetObservers;
};

// The machine, created (and populated from the environment) on first use.
Machine& TheMachine();

// Start-up settings from the environment, separated for their tests.
// A 32-bit number, decimal or 0x hex, nothing else around it.
bool DwordParse(const char* text, DWORD* value);
// Whether the console pause would wait for a person; whether standard
// output is a terminal. The host's console calls stay in KXSimConsole.cpp.
bool StdinIsTerminal();
bool StdoutIsTerminal();

std::wstring Lower(const std::wstring& text);
std::vector<std::wstring> SplitKeyPath(const std::wstring& path);

// Handle table; callers hold mx.
HANDLE HandleInsertLocked(Machine& m, std::shared_ptr<KObject> object);
std::shared_ptr<KObject> HandleFindLocked(Machine& m, HANDLE handle);
template <class T>
std::shared_ptr<T> HandleGetLocked(Machine& m, HANDLE handle, Kind kind)
{
    std::shared_ptr<KObject> object = HandleFindLocked(m, handle);
    if (!object || object->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}
// The same for a platform call: null with ERROR_INVALID_HANDLE as the last
// error when the handle names no such object.
template <class T>
std::shared_ptr<T> HandleUseLocked(Machine& m, HANDLE handle, Kind kind)
{
    std::shared_ptr<T> object = HandleGetLocked<T>(m, handle, kind);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Registry, devices and filter driver as the control API and the start-up
// rig change them; callers hold mx.
void RegClearLocked(Machine& m);
void RegSetLocked(Machine& m, KXSim::Hive hive, const std::wstring& key, const std::wstring& name, DWORD type,
                  const std::vector<uint8_t>& data);
void RegFireKeyClosedLocked(Machine& m, uintptr_t keyHandle);
void DeviceAddLocked(Machine& m, const std::wstring& instanceId, const std::wstring& interfacePath);
void DevicesClearLocked(Machine& m);
void OnWriteLocked(Machine& m, const std::wstring& interfacePath, WriteHook hook);
// The state of the path (lower case), created on first use.
std::shared_ptr<PathState> PathStateLocked(Machine& m, const std::wstring& pathKey);
void EventSignalLocked(Machine& m, EventObj& event);
// The kit-created thread the caller runs on; null on any other thread.
ThreadObj* CurrentThread();

} // namespace KXSimInternal
