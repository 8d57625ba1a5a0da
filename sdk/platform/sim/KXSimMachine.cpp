// The machine itself: creation from the environment, the handle table, the
// last error, the clock, the debugger output channel and the console pause.
#include "platform/sim/KXSimMachine.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/KXUtf8.h"

namespace KXSimInternal {
namespace {

// The real tick starts as on a machine that has been up for a day.
constexpr uint64_t kRealClockOffsetMs = 24ull * 3600ull * 1000ull;

thread_local DWORD t_lastError = ERROR_SUCCESS;

// The log mask KX_SIM_DEBUG_LEVEL gives, written where the kit reads it.
void DebugLevelFromEnvironment(Machine& m, bool bReport)
{
    const char* text = std::getenv("KX_SIM_DEBUG_LEVEL");
    if (text == nullptr || text[0] == '\0')
        return;
    DWORD level = 0;
    // A value that does not parse leaves the registry untouched. MachineStart runs this a second
    // time with bReport false, so a bad setting is reported once.
    if (!DwordParse(text, &level)) {
        if (bReport)
            std::fprintf(stderr, "KXSim: KX_SIM_DEBUG_LEVEL \"%s\" is not a decimal or 0x hex number; ignored.\n",
                         text);
        return;
    }
    std::vector<uint8_t> data(sizeof(level));
    std::memcpy(data.data(), &level, sizeof(level));
    RegSetLocked(m, KXSim::HKLM, L"SOFTWARE\\Korvane Vessa AG", L"DebugLevelMeridianSdk", REG_DWORD, data);
}

void DebugEchoFromEnvironment(Machine& m)
{
    const char* text = std::getenv("KX_SIM_DEBUG_OUTPUT");
    if (text == nullptr || text[0] == '\0')
        return;
    m.debugEcho = std::strcmp(text, "stderr") == 0;
    if (!m.debugEcho)
        std::fprintf(stderr, "KXSim: KX_SIM_DEBUG_OUTPUT \"%s\" is unknown (only \"stderr\"); ignored.\n", text);
}

// Runs inside the initialiser of the static in TheMachine, so nothing called from here may call
// TheMachine again: re-entering that initialiser is undefined. The helpers work on the machine
// passed to them instead and expect mx to be held.
Machine* MachineCreate()
{
    Machine* m = new Machine();
    std::lock_guard<std::mutex> lock(m->mx);
    // Must come first: a new Machine has null hive roots, and the debug level is written below the
    // root made here.
    RegClearLocked(*m);
    DebugEchoFromEnvironment(*m);
    DebugLevelFromEnvironment(*m, true);
    return m;
}

// The machine, then the rig KX_SIM_RIG names. The log mask of the
// environment is written again after the rig, so that it wins over a rig's
// registry values.
bool MachineStart()
{
    Machine& m = TheMachine();
    // Called before mx is taken: the mutex is not recursive, and KXSim calls such as RegSetValue
    // lock it themselves.
    KXSim::RigFromSetting(std::getenv("KX_SIM_RIG"));
    std::lock_guard<std::mutex> lock(m.mx);
    DebugLevelFromEnvironment(m, false);
    return true;
}

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The length is compared first, so only the bare word matches, in either case: "PAUSE" passes,
// "pause " with its sixth character does not.
bool IsPauseCommand(const char* command)
{
    static const char kPause[] = "pause";
    if (command == nullptr || std::strlen(command) != sizeof(kPause) - 1)
        return false;
    for (size_t i = 0; i < sizeof(kPause) - 1; ++i) {
        if (std::tolower(static_cast<unsigned char>(command[i])) != kPause[i])
            return false;
    }
    return true;
}

} // namespace

// On failure *value is left alone. "0x1F" skips the prefix and gives 31; "1F" is read in base 10,
// stops at the F and is refused; "0x" has no digit after the prefix and is refused too.
bool DwordParse(const char* text, DWORD* value)
{
    if (text == nullptr)
        return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    // strtoull would also take blanks, signs and a second 0x.
    if (!std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(digits, &end, hex ? 16 : 10);
    // A number too large for strtoull comes back as its maximum, which the 32-bit limit also
    // catches, so errno need not be read.
    if (*end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    *value = static_cast<DWORD>(parsed);
    return true;
}

Machine& TheMachine()
{
    // Never destroyed: see the header.
    static Machine* const machine = MachineCreate();
    return *machine;
}

// The machine starts with the program even when nothing else calls it
// during static initialisation, so the environment takes effect (and an
// unknown rig is reported) before main.
const bool g_machineStarted = MachineStart();

std::wstring Lower(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// Empty parts are dropped: "\A\\B\" gives A and B, and an empty path gives no parts, which the
// registry lookups take as the starting key itself.
std::vector<std::wstring> SplitKeyPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Values start at 0x1000 and step by 4 without reuse after a close, so a stale handle does not
// come to name a newer object.
HANDLE HandleInsertLocked(Machine& m, std::shared_ptr<KObject> object)
{
    const uintptr_t value = m.nextHandle;
    m.nextHandle += 4;
    m.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns a shared reference, so the object outlives a close of its handle by another thread while
// the caller still uses it.
std::shared_ptr<KObject> HandleFindLocked(Machine& m, HANDLE handle)
{
    auto it = m.handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == m.handles.end() ? nullptr : it->second;
}

} // namespace KXSimInternal

namespace KXOs {

using namespace KXSimInternal;

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

BOOL CloseHandle(HANDLE object)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.handles.find(reinterpret_cast<uintptr_t>(object));
    // Registry keys and device information sets have their own close calls.
    if (it == m.handles.end() || it->second->kind == Kind::RegKey || it->second->kind == Kind::DevInfoSet) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m.handles.erase(it);
    return TRUE;
}

// A manual clock returns exactly the set value. The real one adds a day, 86,400,000 ms, and the
// total of ClockAdvance to the steady clock.
uint64_t GetTickCount64()
{
    Machine& m = TheMachine();
    if (m.clockManual.load())
        return m.clockManualMs.load();
    return SteadyMilliseconds() + kRealClockOffsetMs + m.clockRealAdvanceMs.load();
}

void OutputDebugStringW(const wchar_t* text)
{
    if (text == nullptr)
        return;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.debugMx);
    m.debugText.append(text);
    if (!m.debugEcho)
        return;
    std::fputs(KXUtf8::FromWide(text).c_str(), stderr);
    std::fflush(stderr);
}

int SystemCommand(const char* command)
{
    if (!IsPauseCommand(command))
        return -1;
    Machine& m = TheMachine();
    m.pauseCount.fetch_add(1);
    std::fputs("Press any key to continue . . .", stdout);
    std::fflush(stdout);
    // Only a person at a terminal can press a key; scripts and CI go on.
    if (!StdinIsTerminal()) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    }
    // Reads to the end of the line, so that leftover characters do not answer the next pause; end
    // of input also ends the wait.
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
    return 0;
}

} // namespace KXOs

namespace KXSim {

using namespace KXSimInternal;

// Open handles stay in the table, but a registry key opened earlier now points at a deleted node
// and fails with ERROR_KEY_DELETED.
void Reset()
{
    Machine& m = TheMachine();
    std::vector<std::shared_ptr<std::function<void()>>> observers;
    {
        std::lock_guard<std::mutex> lock(m.mx);
        DevicesClearLocked(m);
        RegClearLocked(m);
        m.paths.clear();
        m.filter = FilterDriver();
        m.setupApiFail = false;
        m.threadCreateFail = false;
        m.keepAllWrites = false;
        m.idleWakeups = 0;
        // Copied so that the observers can run after mx is released; one added during a reset
        // first runs at the next.
        observers = m.resetObservers;
    }
    m.clockManual.store(false);
    m.clockManualMs.store(0);
    m.clockRealAdvanceMs.store(0);
    m.pauseCount.store(0);
    m.sleepSkip.store(false);
    DebugOutputClear();
    for (const auto& observer : observers)
        (*observer)();
}

void OnReset(std::function<void()> observer)
{
    if (!observer)
        return;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.resetObservers.push_back(std::make_shared<std::function<void()>>(std::move(observer)));
}

void SleepSkip(bool skip)
{
    TheMachine().sleepSkip.store(skip);
}

void ClockSetManual(uint64_t ms)
{
    Machine& m = TheMachine();
    // The value goes in before the flag, so a reader that sees the manual clock on does not get
    // the old time.
    m.clockManualMs.store(ms);
    m.clockManual.store(true);
}

// Moves only the clock in use: a manual clock at 1000 advanced by 500 reads 1500, and the real
// clock's advance is unchanged.
void ClockAdvance(uint64_t ms)
{
    Machine& m = TheMachine();
    if (m.clockManual.load())
        m.clockManualMs.fetch_add(ms);
    else
        m.clockRealAdvanceMs.fetch_add(ms);
}

void ClockSetReal()
{
    Machine& m = TheMachine();
    m.clockManual.store(false);
    m.clockRealAdvanceMs.store(0);
}

std::wstring DebugOutput()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.debugMx);
    return m.debugText;
}

void DebugOutputClear()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.debugMx);
    m.debugText.clear();
}

void SetupApiFail(bool fail)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.setupApiFail = fail;
}

void ThreadCreateFail(bool fail)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.threadCreateFail = fail;
}

// Counts registry keys and device information sets too, as they share the one table.
size_t OpenHandleCount()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    return m.handles.size();
}

unsigned PauseCount()
{
    return TheMachine().pauseCount.load();
}

} // namespace KXSim
