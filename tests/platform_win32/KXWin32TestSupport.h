// Helpers of the suite that runs the kit on the real Windows platform: the
// debugger output channel read as a debug monitor reads it, scratch registry
// keys, named pipes that stand in for HID collections, and HID devices
// registered with SetupAPI.
//
// Test sources include the kit's headers first and this header last: it
// brings in <windows.h>, whose macros would rewrite the kit's KXOs names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/KXWin32Api.h"

namespace KXWin32Test {

using Bytes = std::vector<uint8_t>;

// The log mask the run sets in the 32-bit registry view before the suite
// starts (tools/test-windows.sh does), so that every message is written.
constexpr uint32_t kLogMask = 0xFFFFFFFF;

// The machine's debugger output channel as a debug monitor sees it: the
// shared DBWIN buffer that OutputDebugString fills when no debugger is
// attached. Text is kept per process, so a child's log can be read too.
class DebugMonitor {
public:
    // Started on first use; runs until the process ends.
    static DebugMonitor& Instance();

    bool Started() const { return m_bStarted; }
    // Everything the process wrote so far, its last message included.
    std::string Text(DWORD processId);
    void Clear();

private:
    DebugMonitor();
    static DWORD WINAPI MonitorThread(LPVOID parameter);
    void Flush();

    bool m_bStarted = false;
    HANDLE m_hBufferReady = nullptr;
    HANDLE m_hDataReady = nullptr;
    const char* m_pBuffer = nullptr;
    std::mutex m_mutex;
    std::map<DWORD, std::string> m_text;
};

// What this process wrote to the debugger output channel.
std::string DebugText();
size_t DebugCount(const std::string& text);

// Tests that read the kit's log: the mask must be the run's, the capture
// starts empty.
class LoggedTest : public testing::Test {
protected:
    void SetUp() override;
};

// A key of its own for one test below HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE "SOFTWARE\KXSdkWin32Tests" in the 32-bit view; deleted
// with everything below it at the end.
class ScratchKey {
public:
    ScratchKey(HKEY hive, const std::wstring& name);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // The path below the hive.
    const std::wstring& Path() const { return m_path; }
    // Writes a value with the Windows call itself, creating the key.
    bool ValueSet(const std::wstring& subKey, const std::wstring& name, DWORD type, const Bytes& data);
    bool ValueDelete(const std::wstring& subKey, const std::wstring& name);

private:
    void Delete();

    HKEY m_hive;
    std::wstring m_name;
    std::wstring m_path;
};

Bytes DwordBytes(uint32_t value);
Bytes QwordBytes(uint64_t value);

// A named pipe \\.\pipe\<name> with one or more server instances in message
// mode: every write of a client is one message, read back whole. The
// server's own I/O is overlapped so that no step can hang the suite.
class PipeServer {
public:
    PipeServer(const std::wstring& name, int instances);
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    bool Created() const { return !m_instances.empty(); }
    // The path a client opens.
    std::wstring Path() const;
    // True once a client holds the instance.
    bool Connected(size_t instance, DWORD timeoutMs);
    // The next message a client wrote to the instance; empty after the
    // time-out.
    Bytes Read(size_t instance, DWORD timeoutMs);
    // Whether a message waits on the instance, without taking it.
    bool HasMessage(size_t instance);
    bool Write(size_t instance, const Bytes& message);
    // Ends the instance, as an unplugged device ends its collection.
    void Close(size_t instance);

private:
    struct Instance {
        HANDLE hPipe = INVALID_HANDLE_VALUE;
        HANDLE hEvent = nullptr;
        OVERLAPPED connect = {};
        bool connected = false;
    };
    bool Complete(Instance& instance, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD* pcbTransferred);

    std::wstring m_name;
    std::vector<Instance> m_instances;
};

// A HID device instance with its HID interface, registered with SetupAPI
// and marked present, as the HID class driver does for a plugged-in
// collection. Removed again at the end.
class RegisteredHidDevice {
public:
    explicit RegisteredHidDevice(const std::wstring& instanceId);
    ~RegisteredHidDevice();
    RegisteredHidDevice(const RegisteredHidDevice&) = delete;
    RegisteredHidDevice& operator=(const RegisteredHidDevice&) = delete;

    bool Registered() const { return !m_interfacePath.empty(); }
    // The device interface path SetupAPI made for the instance.
    const std::wstring& InterfacePath() const { return m_interfacePath; }
    // Makes the interface path open the named pipe, as a driver makes it
    // open its device object; the link goes with this object.
    bool LinkTo(const PipeServer& pipe);

private:
    bool InterfaceLinkedSet();

    std::wstring m_instanceId;
    std::wstring m_interfacePath;
    HANDLE m_hSymbolicLink = nullptr;
};

// A path in the temporary folder whose name carries the process id, so that
// two runs on one machine never share a file.
std::wstring TempFilePath(const std::wstring& name);
// The file's bytes; empty when it cannot be read.
std::string FileText(const std::wstring& path);

// A program beside the test executable, run to its end with an empty
// standard input; its exit code and standard output.
struct ProgramRun {
    bool started = false;
    bool ended = false;
    DWORD processId = 0;
    DWORD exitCode = 0;
    std::string output;
};
ProgramRun ProgramRunBeside(const std::wstring& fileName, DWORD timeoutMs);

} // namespace KXWin32Test
