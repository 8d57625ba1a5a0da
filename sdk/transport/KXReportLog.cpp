#include "transport/KXReportLog.h"

#include <algorithm>
#include <new>
#include <vector>

#include "KXSdkVersion.h"
#include "core/KXCriticalSection.h"
#include "core/KXDebugTrace.h"
#include "platform/KXUtf8.h"

namespace {

const wchar_t kVariable[] = L"KX_REPORT_LOG";
// The format's name and version; the kit's version follows.
const char kHeaderStart[] = "KX_REPORT_LOG 1 kxsdk ";
constexpr uint32_t kShownBytes = 256;
// Time (20 digits at most), product, collection, direction, length (10),
// the bytes shown and the separators: 556 characters at most.
constexpr size_t kLineChars = 576;
const char kHexDigits[] = "0123456789ABCDEF";

// The logs open in this process, and the paths that could not be opened
// (each reported once).
struct OpenLogs {
    OpenLogs() { cs.Initialize(); }
    KXCriticalSection cs;
    std::vector<KXReportLog*> logs;
    std::vector<std::wstring> unopenable;
};

// Never destroyed: a channel may still be ended while the process exits.
OpenLogs& TheOpenLogs()
{
    static OpenLogs* const open = new OpenLogs();
    return *open;
}

// The variable's value; empty when it is unset or empty.
std::wstring PathFromEnvironment()
{
    std::wstring path;
    KXOs::DWORD size = KXOs::GetEnvironmentVariableW(kVariable, nullptr, 0);
    while (size > 1) {
        path.resize(size);
        const KXOs::DWORD length = KXOs::GetEnvironmentVariableW(kVariable, &path[0], size);
        if (length < size) {
            path.resize(length);
            return path;
        }
        size = length; // it grew in between
    }
    return std::wstring();
}

char* TextPut(char* p, const char* text)
{
    while (*text != '\0')
        *p++ = *text++;
    return p;
}

char* DecimalPut(char* p, uint64_t value)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count != 0)
        *p++ = digits[--count];
    return p;
}

char* HexPut(char* p, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *p++ = kHexDigits[(value >> shift) & 0xF];
    return p;
}

// One report's line into pLine (kLineChars); its length.
size_t LineFormat(char* pLine, uint16_t productId, uint8_t collection, KXReportLog::Direction direction,
                  const uint8_t* pReport, uint32_t cbLength)
{
    char* p = DecimalPut(pLine, KXOs::QueryPerformanceMicroseconds());
    *p++ = ' ';
    p = HexPut(p, productId, 4);
    *p++ = ' ';
    p = DecimalPut(p, collection);
    p = TextPut(p, direction == KXReportLog::Direction::Out ? " out " : " in ");
    p = DecimalPut(p, cbLength);
    *p++ = ' ';
    const uint32_t cbShown = std::min(cbLength, kShownBytes);
    for (uint32_t i = 0; i < cbShown; ++i)
        p = HexPut(p, pReport[i], 2);
    *p++ = '\n';
    return static_cast<size_t>(p - pLine);
}

} // namespace

KXReportLog::KXReportLog(const std::wstring& path, KXOs::HANDLE hFile) : m_path(path), m_hFile(hFile) {}

KXReportLog::~KXReportLog()
{
    KXOs::HostFileClose(m_hFile);
}

// The log is an aid: short of memory, the kit works on without it.
KXReportLog* KXReportLog::Acquire()
{
    try {
        return PrivateAcquire();
    } catch (const std::bad_alloc&) {
        DebugTrace(TRACE_ERROR, "KXReportLog::Acquire failed! No Memory\n");
        return nullptr;
    }
}

KXReportLog* KXReportLog::PrivateAcquire()
{
    const std::wstring path = PathFromEnvironment();
    if (path.empty())
        return nullptr;
    OpenLogs& open = TheOpenLogs();
    KXAutoLock lock(open.cs);
    for (KXReportLog* pLog : open.logs) {
        if (pLog->m_path == path) {
            ++pLog->m_uUsers;
            return pLog;
        }
    }
    return PrivateOpenLocked(path);
}

void KXReportLog::Release(KXReportLog* pLog)
{
    if (pLog == nullptr)
        return;
    OpenLogs& open = TheOpenLogs();
    {
        KXAutoLock lock(open.cs);
        if (--pLog->m_uUsers != 0)
            return;
        open.logs.erase(std::find(open.logs.begin(), open.logs.end(), pLog));
    }
    delete pLog;
}

// The caller holds the lock of the open logs.
// Short of memory it throws std::bad_alloc, with nothing left open.
KXReportLog* KXReportLog::PrivateOpenLocked(const std::wstring& path)
{
    OpenLogs& open = TheOpenLogs();
    open.logs.reserve(open.logs.size() + 1); // so that the log's entry cannot fail once the file is open
    const KXOs::HANDLE hFile = KXOs::HostFileOpenForAppend(path.c_str());
    if (hFile == KXOs::INVALID_HANDLE_VALUE) {
        const KXOs::DWORD dwError = KXOs::GetLastError();
        if (std::find(open.unopenable.begin(), open.unopenable.end(), path) != open.unopenable.end())
            return nullptr;
        open.unopenable.push_back(path);
        DebugTrace(TRACE_ERROR, "KXReportLog::Acquire HostFileOpenForAppend failed! %u \"%s\": no report log\n",
                   static_cast<unsigned>(dwError), KXUtf8::FromWide(path.c_str()).c_str());
        return nullptr;
    }
    KXReportLog* pLog = nullptr;
    try {
        pLog = new KXReportLog(path, hFile); // its copy of the path may fail too
    } catch (const std::bad_alloc&) {
        KXOs::HostFileClose(hFile);
        throw;
    }
    open.logs.push_back(pLog);
    char header[64];
    static_assert(sizeof(kHeaderStart) + sizeof(KX_SDK_VERSION_STRING) <= sizeof(header), "the header fits");
    char* p = TextPut(header, kHeaderStart);
    p = TextPut(p, KX_SDK_VERSION_STRING);
    *p++ = '\n';
    pLog->PrivateWrite(header, static_cast<size_t>(p - header));
    return pLog;
}

void KXReportLog::Append(uint16_t productId, uint8_t collection, Direction direction, const uint8_t* pReport,
                         uint32_t cbLength)
{
    char line[kLineChars];
    PrivateWrite(line, LineFormat(line, productId, collection, direction, pReport, cbLength));
}

void KXReportLog::PrivateWrite(const char* pText, size_t cchText)
{
    if (KXOs::HostFileAppend(m_hFile, pText, static_cast<KXOs::DWORD>(cchText)) != KXOs::FALSE)
        return;
    const KXOs::DWORD dwError = KXOs::GetLastError();
    if (m_bWriteFailureReported.exchange(true))
        return;
    DebugTrace(TRACE_ERROR,
               "KXReportLog::Append HostFileAppend failed! %u \"%s\": lines are lost, no further message\n",
               static_cast<unsigned>(dwError), KXUtf8::FromWide(m_path.c_str()).c_str());
}
