/*
 * Gives the tests real Windows objects to run against and reads back what the code under test did
 * to them. A background thread collects debugger output per process, and readers first push an
 * empty message through the same channel so that nothing earlier is still on its way. Pipe
 * instances go from listening to connected to closed, with each overlapped step finished or
 * cancelled before its buffers go. A registered HID interface can be linked to such a pipe, so
 * that opening the device path reaches the pipe server. Registry keys, device registrations and
 * links are taken back by the destructors of the objects that made them.
 */
#include "KXWin32TestSupport.h"

#include <setupapi.h>
#include <winternl.h>

#include <cstring>

extern "C" {
#include <hidsdi.h>
}

#include "core/KXDebugTrace.h"

namespace KXWin32Test {
namespace {

// The shared buffer of a debug monitor: the writer's process id, then the
// message as narrow text.
constexpr DWORD kDebugBufferSize = 4096;
// Serves both as the pipe's buffer size and as the longest message PipeServer::Read can return.
constexpr DWORD kPipeBufferSize = 4096;
constexpr DWORD kProgramOutputSize = 64 * 1024;
// Parent of all scratch keys in either hive; only the keys below it are deleted, the parent itself
// stays.
constexpr wchar_t kScratchRoot[] = L"SOFTWARE\\KXSdkWin32Tests";

// {745a17a0-74d3-11d0-b6fe-00a0c90f57da}: the HIDClass device setup class.
constexpr GUID kHidClassSetupGuid = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};

// Joins root, name and an optional subkey: name "A" with subkey "B" gives root\A\B, while an empty
// subkey gives root\A without a trailing backslash.
std::wstring FullPath(const wchar_t* root, const std::wstring& name, const std::wstring& subKey)
{
    std::wstring path = std::wstring(root) + L"\\" + name;
    if (!subKey.empty())
        path += L"\\" + subKey;
    return path;
}

} // namespace

DebugMonitor& DebugMonitor::Instance()
{
    // Never destroyed: its thread runs until the process ends.
    static DebugMonitor* const monitor = new DebugMonitor();
    return *monitor;
}

// Sets up the shared buffer, the two events and the thread in turn and returns at the first
// failure. m_bStarted is set only after the last step, so Started() stays false for a partial
// setup and Flush then writes nothing.
DebugMonitor::DebugMonitor()
{
    HANDLE hMapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDebugBufferSize, L"DBWIN_BUFFER");
    // Creating a mapping that exists already succeeds and returns the existing one; only the last
    // error tells the two cases apart, so it is read before any other call.
    if (hMapping == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return; // another monitor runs on this machine
    m_pBuffer = static_cast<const char*>(::MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, kDebugBufferSize));
    // Both events reset themselves, so one ready signal admits one writer and one data signal
    // stands for one message.
    m_hBufferReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    m_hDataReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    if (m_pBuffer == nullptr || m_hBufferReady == nullptr || m_hDataReady == nullptr)
        return;
    HANDLE hThread = ::CreateThread(nullptr, 0, &DebugMonitor::MonitorThread, this, 0, nullptr);
    if (hThread == nullptr)
        return;
    ::CloseHandle(hThread);
    m_bStarted = true;
}

// Announces a free buffer, waits for a writer, then files the message under the writer's process
// id. The buffer is announced again only on the next pass, after the copy, and Flush depends on
// that order.
DWORD WINAPI DebugMonitor::MonitorThread(LPVOID parameter)
{
    auto* self = static_cast<DebugMonitor*>(parameter);
    for (;;) {
        ::SetEvent(self->m_hBufferReady);
        if (::WaitForSingleObject(self->m_hDataReady, INFINITE) != WAIT_OBJECT_0)
            return 1;
        DWORD processId = 0;
        std::memcpy(&processId, self->m_pBuffer, sizeof(processId));
        const char* text = self->m_pBuffer + sizeof(processId);
        // The lock covers only the append and is released at the end of the pass, before the next
        // writer is let in.
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // The length is bounded because the buffer need not hold a terminator: 4096 bytes less the
        // 4 of the process id leave at most 4092 of text.
        self->m_text[processId].append(text, strnlen(text, kDebugBufferSize - sizeof(processId)));
    }
}

// A writer hands its message over and returns before the monitor has copied
// it; the next writer waits until the monitor is ready again. Writing an
// empty message therefore returns only once every earlier one is copied.
void DebugMonitor::Flush()
{
    if (m_bStarted)
        ::OutputDebugStringA("");
}

// Returns a copy, so the caller can search it while the monitor goes on appending. A process that
// has written nothing gets an empty string.
std::string DebugMonitor::Text(DWORD processId)
{
    // Must run before the lock is taken: the monitor thread needs the same mutex to file the
    // messages Flush waits for.
    Flush();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text[processId];
}

// Flushes first, so that messages written before the call are dropped with the rest and do not
// turn up in the next test's text. The text of every process goes, not just this one's.
void DebugMonitor::Clear()
{
    Flush();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
}

std::string DebugText()
{
    return DebugMonitor::Instance().Text(::GetCurrentProcessId());
}

// Counts occurrences that do not overlap, since each search resumes behind the last hit: "aa" is
// found twice in "aaaa". The text must not be empty, or the search would never advance.
size_t DebugCount(const std::string& text)
{
    const std::string all = DebugText();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

// The order counts: the monitor must be known to run before Clear, whose flush does nothing
// without it. A failed ASSERT here keeps the test body from running.
void LoggedTest::SetUp()
{
    ASSERT_EQ(g_DebugLevel, kLogMask)
        << "the log mask \"DebugLevelMeridianSdk\" must be set in the 32-bit registry view before the run";
    ASSERT_TRUE(DebugMonitor::Instance().Started()) << "no debug monitor could be started";
    DebugMonitor::Instance().Clear();
}

ScratchKey::ScratchKey(HKEY hive, const std::wstring& name)
    : m_hive(hive), m_name(name), m_path(FullPath(kScratchRoot, name, L""))
{
    // A key left by an earlier run that stopped half-way goes first.
    Delete();
}

ScratchKey::~ScratchKey()
{
    Delete();
}

// In both views: a run of a faulty build may have written to the other one.
void ScratchKey::Delete()
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY hRoot = nullptr;
        // Without the parent key in this view there is nothing to delete. The result of the tree
        // deletion is not checked either, as a missing key is the normal case in the constructor.
        if (::RegOpenKeyExW(m_hive, kScratchRoot, 0, KEY_ALL_ACCESS | view, &hRoot) != ERROR_SUCCESS)
            continue;
        ::RegDeleteTreeW(hRoot, m_name.c_str());
        ::RegCloseKey(hRoot);
    }
}

// Creates every missing key on the way down and replaces a value of the same name. The bytes go in
// as given, so the data of a string value has to include its terminator. An empty subKey means the
// test's own key.
bool ScratchKey::ValueSet(const std::wstring& subKey, const std::wstring& name, DWORD type, const Bytes& data)
{
    HKEY hKey = nullptr;
    const std::wstring path = FullPath(kScratchRoot, m_name, subKey);
    if (::RegCreateKeyExW(m_hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &hKey,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        ::RegSetValueExW(hKey, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    ::RegCloseKey(hKey);
    return status == ERROR_SUCCESS;
}

bool ScratchKey::ValueDelete(const std::wstring& subKey, const std::wstring& name)
{
    HKEY hKey = nullptr;
    const std::wstring path = FullPath(kScratchRoot, m_name, subKey);
    // Opens the key rather than creating it, so a missing key returns false and leaves no empty
    // key behind; a missing value returns false as well.
    if (::RegOpenKeyExW(m_hive, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &hKey) != ERROR_SUCCESS)
        return false;
    const LONG status = ::RegDeleteValueW(hKey, name.c_str());
    ::RegCloseKey(hKey);
    return status == ERROR_SUCCESS;
}

namespace {

// Copies the value in memory order, which is little-endian on Windows: the 32-bit value 0x12345678
// becomes 78 56 34 12. The size of T decides the length, 4 bytes for DwordBytes and 8 for
// QwordBytes.
template <class T>
Bytes ValueBytes(T value)
{
    Bytes data(sizeof(value));
    std::memcpy(data.data(), &value, sizeof(value));
    return data;
}

} // namespace

Bytes DwordBytes(uint32_t value)
{
    return ValueBytes(value);
}

Bytes QwordBytes(uint64_t value)
{
    return ValueBytes(value);
}

// Creates either all instances or none: if one fails, those already made are closed and the list
// is emptied, which is what Created() reports. Listening starts in a second pass, once the list is
// complete.
PipeServer::PipeServer(const std::wstring& name, int instances) : m_name(name)
{
    const std::wstring path = Path();
    for (int i = 0; i < instances; ++i) {
        Instance instance;
        instance.hPipe = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                            static_cast<DWORD>(instances), kPipeBufferSize, kPipeBufferSize, 0,
                                            nullptr);
        // Manual reset, as overlapped I/O expects; the one event serves the connect first and each
        // read or write after it, so an instance runs one operation at a time.
        instance.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (instance.hPipe == INVALID_HANDLE_VALUE || instance.hEvent == nullptr) {
            if (instance.hPipe != INVALID_HANDLE_VALUE)
                ::CloseHandle(instance.hPipe);
            if (instance.hEvent != nullptr)
                ::CloseHandle(instance.hEvent);
            break;
        }
        m_instances.push_back(instance);
    }
    if (m_instances.size() != static_cast<size_t>(instances)) {
        for (size_t i = 0; i < m_instances.size(); ++i)
            Close(i);
        m_instances.clear();
        return;
    }
    // Each instance listens until a client opens it.
    for (Instance& instance : m_instances) {
        // The system keeps the address of connect until a client arrives. Started while the list
        // was still growing, a push_back could move the structure away from under the pending
        // call.
        instance.connect.hEvent = instance.hEvent;
        // A client that opens the pipe between its creation and this call is reported as
        // ERROR_PIPE_CONNECTED. That is a success with no pending operation to wait for, so it is
        // noted at once.
        if (::ConnectNamedPipe(instance.hPipe, &instance.connect) || ::GetLastError() == ERROR_PIPE_CONNECTED)
            instance.connected = true;
    }
}

PipeServer::~PipeServer()
{
    for (size_t i = 0; i < m_instances.size(); ++i)
        Close(i);
}

std::wstring PipeServer::Path() const
{
    return L"\\\\.\\pipe\\" + m_name;
}

// Waits for a pending operation and fetches its byte count. On a time-out it cancels the operation
// and then waits for the cancellation to finish, because the system may write to the OVERLAPPED
// and the data buffer until then, and both can be locals of the caller.
bool PipeServer::Complete(Instance& instance, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD* pcbTransferred)
{
    if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(instance.hPipe, &overlapped);
        ::GetOverlappedResult(instance.hPipe, &overlapped, pcbTransferred, TRUE);
        return false;
    }
    return ::GetOverlappedResult(instance.hPipe, &overlapped, pcbTransferred, FALSE) != FALSE;
}

// Finishes the connect begun in the constructor and remembers a success, so later calls return at
// once. A time-out cancels that connect and nothing issues it again, so the time allowed must
// cover the client's arrival.
bool PipeServer::Connected(size_t index, DWORD timeoutMs)
{
    if (index >= m_instances.size() || m_instances[index].hPipe == INVALID_HANDLE_VALUE)
        return false;
    Instance& instance = m_instances[index];
    if (!instance.connected) {
        DWORD cbUnused = 0;
        instance.connected = Complete(instance, instance.connect, timeoutMs, &cbUnused);
    }
    return instance.connected;
}

// Waits for a client first and then for its message, each with the full timeoutMs, so a call can
// take up to twice that. A closed instance, a time-out, a failed read and a message over 4096
// bytes all return empty.
Bytes PipeServer::Read(size_t index, DWORD timeoutMs)
{
    if (!Connected(index, timeoutMs))
        return {};
    Instance& instance = m_instances[index];
    Bytes message(kPipeBufferSize);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = instance.hEvent;
    ::ResetEvent(instance.hEvent);
    DWORD cbRead = 0;
    if (!::ReadFile(instance.hPipe, message.data(), kPipeBufferSize, &cbRead, &overlapped)) {
        if (::GetLastError() != ERROR_IO_PENDING || !Complete(instance, overlapped, timeoutMs, &cbRead))
            return {};
    } else if (!::GetOverlappedResult(instance.hPipe, &overlapped, &cbRead, FALSE)) {
        return {};
    }
    message.resize(cbRead);
    return message;
}

// Relies on the connected flag alone and does not look at a pending connect, so Connected must
// have returned true before a message shows up here. A message of zero bytes does not count.
bool PipeServer::HasMessage(size_t index)
{
    if (index >= m_instances.size() || !m_instances[index].connected)
        return false;
    DWORD cbAvailable = 0;
    return ::PeekNamedPipe(m_instances[index].hPipe, nullptr, 0, nullptr, &cbAvailable, nullptr) && cbAvailable != 0;
}

// Does not wait for a client, but allows a pending write 5 seconds. Success means the whole
// message was written.
bool PipeServer::Write(size_t index, const Bytes& message)
{
    if (!Connected(index, 0))
        return false;
    Instance& instance = m_instances[index];
    OVERLAPPED overlapped = {};
    overlapped.hEvent = instance.hEvent;
    ::ResetEvent(instance.hEvent);
    DWORD cbWritten = 0;
    if (!::WriteFile(instance.hPipe, message.data(), static_cast<DWORD>(message.size()), &cbWritten, &overlapped)) {
        if (::GetLastError() != ERROR_IO_PENDING || !Complete(instance, overlapped, 5000, &cbWritten))
            return false;
    } else {
        ::GetOverlappedResult(instance.hPipe, &overlapped, &cbWritten, FALSE);
    }
    return cbWritten == message.size();
}

// May be called again for the same instance, as the destructor does after a test closed one. The
// entry stays in the list with its handles reset, so the indexes of the other instances remain
// valid and later calls on this one return false.
void PipeServer::Close(size_t index)
{
    if (index >= m_instances.size())
        return;
    Instance& instance = m_instances[index];
    if (instance.hPipe != INVALID_HANDLE_VALUE) {
        ::CancelIoEx(instance.hPipe, nullptr);
        ::CloseHandle(instance.hPipe);
        instance.hPipe = INVALID_HANDLE_VALUE;
    }
    if (instance.hEvent != nullptr) {
        ::CloseHandle(instance.hEvent);
        instance.hEvent = nullptr;
    }
    instance.connected = false;
}

// Creates and registers the device, adds its HID interface, reads back the path and marks the
// interface as linked. m_interfacePath stays or becomes empty if any step fails, and Registered()
// goes by that.
RegisteredHidDevice::RegisteredHidDevice(const std::wstring& instanceId) : m_instanceId(instanceId)
{
    GUID hidGuid;
    ::HidD_GetHidGuid(&hidGuid);
    HDEVINFO hSet = ::SetupDiCreateDeviceInfoList(&kHidClassSetupGuid, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA devInfo = {};
    devInfo.cbSize = sizeof(devInfo);
    SP_DEVICE_INTERFACE_DATA interfaceData = {};
    interfaceData.cbSize = sizeof(interfaceData);
    // Each call needs the one before it: the interface can be added only to a device that has been
    // registered.
    if (::SetupDiCreateDeviceInfoW(hSet, m_instanceId.c_str(), &kHidClassSetupGuid, nullptr, nullptr, 0, &devInfo) &&
        ::SetupDiRegisterDeviceInfo(hSet, &devInfo, 0, nullptr, nullptr, nullptr) &&
        ::SetupDiCreateDeviceInterfaceW(hSet, &devInfo, &hidGuid, nullptr, 0, &interfaceData)) {
        DWORD cbRequired = 0;
        ::SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, nullptr, 0, &cbRequired, nullptr);
        // The first call only reports the size needed. The buffer never gets smaller than the
        // fixed structure, so setting cbSize stays within it even if no size came back.
        std::vector<uint8_t> buffer(cbRequired < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
                                        ? sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
                                        : cbRequired);
        auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // The size of the fixed structure, not of the whole buffer; SetupAPI rejects any other
        // value.
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (::SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, pDetail, static_cast<DWORD>(buffer.size()),
                                               nullptr, nullptr))
            m_interfacePath = pDetail->DevicePath;
    }
    ::SetupDiDestroyDeviceInfoList(hSet);
    if (!m_interfacePath.empty() && !InterfaceLinkedSet())
        m_interfacePath.clear();
}

// The HID class driver enables each collection's interface once the
// collection works; SetupAPI lists only enabled interfaces as present. The
// system keeps the state as the value "Linked" of the interface's key
// "DeviceClasses\{class}\##?#<path>\#\Control".
bool RegisteredHidDevice::InterfaceLinkedSet()
{
    const size_t classAt = m_interfacePath.rfind(L'#');
    if (classAt == std::wstring::npos || m_interfacePath.size() < 4)
        return false;
    const std::wstring controlKey = L"System\\CurrentControlSet\\Control\\DeviceClasses\\" +
                                    m_interfacePath.substr(classAt + 1) + L"\\##?#" + m_interfacePath.substr(4) +
                                    L"\\#\\Control";
    HKEY hControl = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, controlKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hControl,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD dwLinked = 1;
    const bool bLinked = ::RegSetValueExW(hControl, L"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLinked),
                                          sizeof(dwLinked)) == ERROR_SUCCESS;
    ::RegCloseKey(hControl);
    return bLinked;
}

// Looks the device up again by its instance id, so a device that was registered but got no usable
// interface path is removed too.
RegisteredHidDevice::~RegisteredHidDevice()
{
    if (m_hSymbolicLink != nullptr)
        ::CloseHandle(m_hSymbolicLink);
    HDEVINFO hSet = ::SetupDiCreateDeviceInfoList(&kHidClassSetupGuid, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA devInfo = {};
    devInfo.cbSize = sizeof(devInfo);
    if (::SetupDiOpenDeviceInfoW(hSet, m_instanceId.c_str(), nullptr, 0, &devInfo))
        ::SetupDiRemoveDevice(hSet, &devInfo);
    ::SetupDiDestroyDeviceInfoList(hSet);
}

// Creates an object manager link from the interface path to the pipe. It returns false without a
// registered path, as an empty one lacks the prefix, and also when this object already holds a
// link.
bool RegisteredHidDevice::LinkTo(const PipeServer& pipe)
{
    using NtCreateSymbolicLinkObjectFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, UNICODE_STRING*);
    constexpr ACCESS_MASK kSymbolicLinkAllAccess = 0xF0001;
    static const wchar_t kWin32Prefix[] = L"\\\\?\\";
    if (m_interfacePath.compare(0, 4, kWin32Prefix) != 0 || m_hSymbolicLink != nullptr)
        return false;
    auto pCreate = reinterpret_cast<NtCreateSymbolicLinkObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateSymbolicLinkObject")));
    if (pCreate == nullptr)
        return false;
    // \\?\name opens \??\name; the pipe is \Device\NamedPipe\<pipe name>.
    std::wstring linkName = L"\\??\\" + m_interfacePath.substr(4);
    // The first 9 characters are \\.\pipe\, so \\.\pipe\kx becomes \Device\NamedPipe\kx.
    std::wstring target = L"\\Device\\NamedPipe\\" + pipe.Path().substr(9);
    // The lengths are in bytes and leave out the terminator. The structures only point into
    // linkName and target, which must live until the call returns.
    UNICODE_STRING name = {static_cast<USHORT>(linkName.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(linkName.size() * sizeof(wchar_t)), &linkName[0]};
    UNICODE_STRING targetName = {static_cast<USHORT>(target.size() * sizeof(wchar_t)),
                                 static_cast<USHORT>(target.size() * sizeof(wchar_t)), &target[0]};
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof(attributes);
    attributes.ObjectName = &name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE hLink = nullptr;
    if (pCreate(&hLink, kSymbolicLinkAllAccess, &attributes, &targetName) != 0)
        return false;
    // The link is not a permanent object: it lasts as long as this handle is open, and the
    // destructor removes it by closing the handle.
    m_hSymbolicLink = hLink;
    return true;
}

std::wstring TempFilePath(const std::wstring& name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW ends the folder with a backslash, so the name follows directly: process 1234
    // and "a.log" give kxsdk-1234-a.log in that folder.
    return std::wstring(folder, length) + L"kxsdk-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
}

std::string FileText(const std::wstring& path)
{
    // Sharing read, write and delete lets the file be read while another handle still has it open
    // for writing.
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char buffer[4096];
    DWORD cbRead = 0;
    while (::ReadFile(hFile, buffer, sizeof(buffer), &cbRead, nullptr) && cbRead != 0)
        text.append(buffer, cbRead);
    ::CloseHandle(hFile);
    return text;
}

// Starts the program with both output streams on one pipe, waits for it and then reads the pipe to
// its end. The output has to fit the pipe's 64 KiB, since nothing is read during the wait. If the
// program cannot be started, started stays false.
ProgramRun ProgramRunBeside(const std::wstring& fileName, DWORD timeoutMs)
{
    ProgramRun run;
    wchar_t modulePath[MAX_PATH];
    const DWORD cchPath = ::GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    // A result equal to the buffer size means the path was cut off.
    if (cchPath == 0 || cchPath == MAX_PATH)
        return run;
    std::wstring programPath(modulePath, cchPath);
    // Removes the executable's own name and keeps the separator before it, so fileName can be
    // appended directly.
    programPath.erase(programPath.find_last_of(L"\\/") + 1);
    programPath += fileName;

    // The pipe handles are created inheritable so that the child can use its ends; the parent's
    // two ends are taken out again below.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE hInputRead = nullptr, hInputWrite = nullptr, hOutputRead = nullptr, hOutputWrite = nullptr;
    if (!::CreatePipe(&hInputRead, &hInputWrite, &inheritable, 0))
        return run;
    // Large enough for everything the program prints, which is read once it has ended.
    if (!::CreatePipe(&hOutputRead, &hOutputWrite, &inheritable, kProgramOutputSize)) {
        ::CloseHandle(hInputRead);
        ::CloseHandle(hInputWrite);
        return run;
    }
    ::SetHandleInformation(hInputWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(hOutputRead, HANDLE_FLAG_INHERIT, 0);
    // Nothing will ever be typed: the program's input ends at once.
    ::CloseHandle(hInputWrite);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hInputRead;
    startup.hStdOutput = hOutputWrite;
    // Error output joins standard output in the same pipe, so run.output holds both.
    startup.hStdError = hOutputWrite;
    PROCESS_INFORMATION process = {};
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write to the
    // command line, so it gets a buffer of its own.
    std::wstring commandLine = L"\"" + programPath + L"\"";
    run.started = ::CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process) != FALSE;
    ::CloseHandle(hInputRead);
    ::CloseHandle(hOutputWrite);
    if (run.started) {
        run.processId = process.dwProcessId;
        // A program that exceeds the time is terminated and reported with ended false; what it had
        // written by then is still collected.
        run.ended = ::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
        if (!run.ended)
            ::TerminateProcess(process.hProcess, 1);
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        // The program has ended and closed its end: the pipe holds all it
        // wrote, then reports its end.
        char chunk[512];
        DWORD cbRead = 0;
        // The read reports the end only because the parent closed its own copy of the write end
        // above; with that handle open it would block here.
        while (::ReadFile(hOutputRead, chunk, sizeof(chunk), &cbRead, nullptr) && cbRead != 0)
            run.output.append(chunk, cbRead);
    }
    ::CloseHandle(hOutputRead);
    return run;
}

} // namespace KXWin32Test
