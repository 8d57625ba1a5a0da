// Threads, events, waits, critical sections and sleeps of the simulated
// machine. These are real: std::thread, the machine's mutex with a condition
// variable per waiting thread for kernel-object waits (a signal wakes only
// the threads waiting on that object), std::recursive_mutex for critical
// sections.
#include "platform/sim/KXSimMachine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace KXOs {

// Implements the simulated machine's threads, events, waits, critical sections and sleeps on top
// of the C++ thread library. Kernel objects, their handles and the table of named events share one
// lock, mx, which functions ending in Locked expect to be held already. A wait puts its Waiter on
// each object's list and sleeps on its own condition variable; SetEvent, the end of a thread and
// TerminateThread change the state under mx and then notify that list, after which the woken
// thread tests the objects again. Critical sections stay outside mx and must be initialised before
// they are entered.
struct CRITICAL_SECTION {
    // Empty until InitializeCriticalSection and again after DeleteCriticalSection, which is how
    // CriticalSectionCheck recognises a section that cannot be entered.
    std::optional<std::recursive_mutex> mutex;
    std::atomic<size_t> waiters{0}; // threads waiting to enter right now
};

} // namespace KXOs

namespace KXSimInternal {
namespace {

// Set by ThreadMain only while the start routine runs, so it stays null in threads that
// CreateThread did not start. The raw pointer is valid that long because ThreadMain owns a
// reference to the object.
thread_local ThreadObj* t_currentThread = nullptr;

// Registers a waiting thread with its objects for as long as the wait
// lasts; the caller holds mx.
class WaitRegistration {
public:
    WaitRegistration(std::vector<std::shared_ptr<KObject>>& objects, Waiter& waiter)
        : m_objects(objects), m_waiter(waiter)
    {
        for (auto& object : m_objects)
            object->waiters.push_back(&m_waiter);
    }
    // Runs on each way out of the wait, return or exception, so no object keeps a pointer to a
    // Waiter that lived on a finished stack frame.
    ~WaitRegistration()
    {
        for (auto& object : m_objects) {
            auto& list = object->waiters;
            // One entry per registration: an object twice in the wait is there twice.
            list.erase(std::find(list.begin(), list.end(), &m_waiter));
        }
    }
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
    // A reference, not a copy: the caller's vector must outlive the registration and stay
    // unchanged, or the destructor would search the wrong lists.
    std::vector<std::shared_ptr<KObject>>& m_objects;
    Waiter& m_waiter;
};

// WaitObjects rejects other kinds with this test, which IsSignalled relies on.
bool IsWaitable(const KObject& object)
{
    return object.kind == Kind::Event || object.kind == Kind::Thread;
}

bool IsSignalled(const KObject& object)
{
    if (object.kind == Kind::Event)
        return static_cast<const EventObj&>(object).signalled;
    // Anything that is not an event is cast to a thread here, so the object must have passed
    // IsWaitable. An ended thread stays signalled for good, and Consume leaves it alone.
    return static_cast<const ThreadObj&>(object).state == ThreadObj::State::Ended;
}

// A satisfied wait takes the signal of an auto-reset event.
void Consume(KObject& object)
{
    if (object.kind != Kind::Event)
        return;
    auto& event = static_cast<EventObj&>(object);
    if (!event.manual)
        event.signalled = false;
}

// True (with the result) once the wait is satisfied.
bool WaitSatisfied(std::vector<std::shared_ptr<KObject>>& objects, bool waitAll, DWORD* result)
{
    if (waitAll) {
        // Tests every object before taking any signal: a wait-all that finds one object
        // unsignalled must leave the auto-reset events for other waiters.
        for (const auto& object : objects) {
            if (!IsSignalled(*object))
                return false;
        }
        for (auto& object : objects)
            Consume(*object);
        *result = WAIT_OBJECT_0;
        return true;
    }
    // The lowest signalled index wins and only that object is consumed. With three handles of
    // which the second and third are signalled, the result is WAIT_OBJECT_0 + 1 and the third
    // keeps its signal for a later wait.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (IsSignalled(*objects[i])) {
            Consume(*objects[i]);
            *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
            return true;
        }
    }
    return false;
}

// Common body of both public waits. It holds mx from the handle lookup to the return, except while
// asleep on the condition variable, so a signal cannot slip in between the test and the sleep.
DWORD WaitObjects(const HANDLE* handles, DWORD count, bool waitAll, DWORD milliseconds)
{
    Machine& m = TheMachine();
    std::unique_lock<std::mutex> lock(m.mx);
    // Held here, the objects outlive a CloseHandle of their handles.
    std::vector<std::shared_ptr<KObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<KObject> object = HandleFindLocked(m, handles[i]);
        if (!object || !IsWaitable(*object)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The order of these locals matters: they are destroyed in reverse, so the registration goes
    // first, then the Waiter and the object references, and the lock is released last. The lists
    // are therefore only edited under mx.
    Waiter waiter;
    WaitRegistration registered(objects, waiter);
    for (bool woken = false;; woken = true) {
        DWORD result = WAIT_FAILED;
        // Tested before the deadline, so a timeout of 0 works as a poll and a signal that is
        // present when the time runs out still counts as success.
        if (WaitSatisfied(objects, waitAll, &result))
            return result;
        const bool timed = milliseconds != INFINITE;
        if (timed && std::chrono::steady_clock::now() >= deadline)
            return WAIT_TIMEOUT;
        // Counts wakeups that found nothing to take and went back to sleep. If two threads wait on
        // one auto-reset event, a single SetEvent wakes both; the first to get mx takes the signal
        // and the other adds one here.
        if (woken)
            ++m.idleWakeups;
        // Waits until a fixed deadline rather than for a duration, so repeated wakeups do not
        // stretch the total timeout.
        if (timed)
            waiter.cv.wait_until(lock, deadline);
        else
            waiter.cv.wait(lock);
    }
}

// Takes the shared_ptr by value, which keeps the thread object alive although the std::thread is
// detached and the caller may close the handle early.
void ThreadMain(std::shared_ptr<ThreadObj> thread, LPTHREAD_START_ROUTINE routine, void* parameter)
{
    Machine& m = TheMachine();
    {
        // This scope ends before the routine is called: mx is not recursive, so a routine that set
        // an event while it was held would deadlock.
        std::unique_lock<std::mutex> lock(m.mx);
        thread->started.wait(lock, [&] { return thread->state != ThreadObj::State::Suspended; });
        if (thread->state == ThreadObj::State::Ended)
            return; // terminated before it ever ran
    }
    t_currentThread = thread.get();
    const DWORD exitCode = routine(parameter);
    t_currentThread = nullptr;
    std::lock_guard<std::mutex> lock(m.mx);
    // State and exit code change under one lock, before the wakeup, so a waiter that sees the
    // thread ended also reads its final exit code.
    thread->state = ThreadObj::State::Ended;
    thread->exitCode = exitCode;
    WaitersWakeLocked(*thread);
}

std::shared_ptr<EventObj> NamedEventFindLocked(Machine& m, const wchar_t* name)
{
    auto it = m.namedEvents.find(name);
    if (it == m.namedEvents.end())
        return nullptr;
    // The table holds weak references, so a name does not keep its event alive. An entry whose
    // event is gone is removed here, on the next lookup of that name, and reported as not found.
    std::shared_ptr<EventObj> event = it->second.lock();
    if (!event)
        m.namedEvents.erase(it);
    return event;
}

// Entering or leaving has no way to return an error, so misuse stops the process with a message
// naming the operation.
void CriticalSectionCheck(KXOs::CRITICAL_SECTION* section, const char* operation)
{
    if (section != nullptr && section->mutex)
        return;
    std::fprintf(stderr, "KXSim: %s on a critical section that is not initialised.\n", operation);
    std::abort();
}

} // namespace

// The caller holds mx, which keeps the list from changing during the loop. Each Waiter belongs to
// one sleeping thread, so notify_one is enough; that thread continues once mx is released.
void WaitersWakeLocked(KObject& object)
{
    for (Waiter* waiter : object.waiters)
        waiter->cv.notify_one();
}

void EventSignalLocked(Machine& /*m*/, EventObj& event)
{
    // The flag must be set before the wakeup, since woken threads decide by it alone. With no
    // waiters it simply stays set for the next wait.
    event.signalled = true;
    WaitersWakeLocked(event);
}

ThreadObj* CurrentThread()
{
    return t_currentThread;
}

} // namespace KXSimInternal

namespace KXOs {

using namespace KXSimInternal;

HANDLE CreateThread(void* /*securityAttributes*/, size_t /*stackSize*/, LPTHREAD_START_ROUTINE startAddress,
                    void* parameter, DWORD creationFlags, DWORD* threadId)
{
    // Ids go up in steps of 4 from 0x100: the first three stored are 0x100, 0x104 and 0x108. A
    // call that passes no threadId uses none up.
    static std::atomic<DWORD> s_nextThreadId{0x100};
    if (startAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    if (m.threadCreateFail) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObj>();
    const bool suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    // Fixed before the std::thread starts, because ThreadMain decides by this state whether to run
    // the routine or wait for ResumeThread.
    thread->state = suspended ? ThreadObj::State::Suspended : ThreadObj::State::Running;
    thread->suspendCount = suspended ? 1 : 0;
    try {
        // The new thread waits on mx, so it sees its state only after the
        // handle exists.
        std::thread(ThreadMain, thread, startAddress, parameter).detach();
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = s_nextThreadId.fetch_add(4);
    return HandleInsertLocked(m, thread);
}

// Returns the suspend count from before the call, or DWORD -1 for a handle that is not a thread. A
// thread created suspended gives 1 on the first call, which starts it, and 0 on later ones, which
// change nothing.
DWORD ResumeThread(HANDLE thread)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<ThreadObj>(m, thread, Kind::Thread);
    if (!object)
        return static_cast<DWORD>(-1);
    const DWORD previous = object->suspendCount;
    if (previous == 0)
        return 0;
    object->suspendCount = previous - 1;
    if (object->suspendCount == 0 && object->state == ThreadObj::State::Suspended) {
        object->state = ThreadObj::State::Running;
        object->started.notify_all();
    }
    return previous;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<ThreadObj>(m, thread, Kind::Thread);
    if (!object)
        return FALSE;
    // Standard C++ cannot stop a running thread safely (its locks and stack
    // would be left as they were), so only a thread that never ran its
    // routine - created suspended and never resumed - can be terminated.
    if (object->state != ThreadObj::State::Suspended) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // ThreadMain wakes from its wait, sees Ended and returns without calling the routine, so the
    // exit code stored here is not overwritten. Both notifications are needed: one for the parked
    // thread itself, one for threads waiting on its handle.
    object->state = ThreadObj::State::Ended;
    object->exitCode = exitCode;
    object->started.notify_all();
    WaitersWakeLocked(*object);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<ThreadObj>(m, thread, Kind::Thread);
    if (!object)
        return FALSE;
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->exitCode;
    return TRUE;
}

// An empty name counts as no name. For a name already in use the caller gets a handle to the
// existing event, and manualReset and initialState are ignored.
HANDLE CreateEventW(void* /*securityAttributes*/, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    const bool named = name != nullptr && name[0] != L'\0';
    if (named) {
        if (std::shared_ptr<EventObj> existing = NamedEventFindLocked(m, name)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return HandleInsertLocked(m, existing);
        }
    }
    auto event = std::make_shared<EventObj>(manualReset != FALSE, initialState != FALSE);
    if (named) {
        m.namedEvents[name] = event;
        // Clears the last error so that a caller can tell a new named event from an opened one,
        // which reports ERROR_ALREADY_EXISTS.
        SetLastError(ERROR_SUCCESS);
    }
    return HandleInsertLocked(m, event);
}

BOOL SetEvent(HANDLE event)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<EventObj>(m, event, Kind::Event);
    if (!object)
        return FALSE;
    EventSignalLocked(m, *object);
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<EventObj>(m, event, Kind::Event);
    if (!object)
        return FALSE;
    object->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitObjects(&handle, 1, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (waitAll) {
        // One object twice in a wait-all cannot be satisfied consistently.
        for (DWORD i = 0; i < count; ++i) {
            for (DWORD j = i + 1; j < count; ++j) {
                if (handles[i] == handles[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    return WaitObjects(handles, count, waitAll != FALSE, milliseconds);
}

void Sleep(DWORD milliseconds)
{
    // An atomic flag read without mx, so sleeping threads never hold up the rest of the machine.
    if (TheMachine().sleepSkip.load())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CRITICAL_SECTION* CriticalSectionAllocate()
{
    return new (std::nothrow) CRITICAL_SECTION();
}

void CriticalSectionFree(CRITICAL_SECTION* section)
{
    delete section;
}

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    // Calling this on a section that already has a mutex destroys that mutex and builds a new one,
    // so nobody may hold it or wait for it then.
    if (section != nullptr)
        section->mutex.emplace();
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    CriticalSectionCheck(section, "EnterCriticalSection");
    // The uncontended path, including re-entry by the owner, does not touch the waiter count; only
    // a thread about to block is counted.
    if (section->mutex->try_lock())
        return;
    ++section->waiters;
    section->mutex->lock();
    --section->waiters;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    CriticalSectionCheck(section, "LeaveCriticalSection");
    section->mutex->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (section != nullptr)
        section->mutex.reset();
}

} // namespace KXOs

namespace KXSim {

using namespace KXSimInternal;

void* EventCreate(bool manualReset, bool initialState)
{
    return KXOs::CreateEventW(nullptr, manualReset ? KXOs::TRUE : KXOs::FALSE,
                              initialState ? KXOs::TRUE : KXOs::FALSE, nullptr);
}

// A timeout and a failed wait both come back as false.
bool EventWait(void* event, unsigned timeoutMs)
{
    return KXOs::WaitForSingleObject(event, timeoutMs) == KXOs::WAIT_OBJECT_0;
}

void EventClose(void* event)
{
    KXOs::CloseHandle(event);
}

// Gives the number of registrations, so a woken thread still counts until it has mx back and
// leaves its wait. An unknown handle gives 0.
size_t WaitingThreads(void* handle)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<KObject> object = HandleFindLocked(m, handle);
    return object ? object->waiters.size() : 0;
}

uint64_t WaitWakeups()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    return m.idleWakeups;
}

// Reads the atomic without a lock and without CriticalSectionCheck, so it also works on a section
// that is not initialised.
size_t CriticalSectionWaiters(const void* section)
{
    return section == nullptr ? 0 : static_cast<const KXOs::CRITICAL_SECTION*>(section)->waiters.load();
}

} // namespace KXSim
