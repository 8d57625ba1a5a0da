// The report log, a development aid: while KX_REPORT_LOG names a file, every
// report a HID channel writes or reads is appended to it as one text line,
// for a program that follows the file live.
//
// The file: every open writes the header "KX_REPORT_LOG 1 kxsdk <version>"
// first; then one line per report,
//   <time> <product> <collection> <direction> <length> <bytes>
// time in microseconds (KXOs::QueryPerformanceMicroseconds), the product id
// as 4 upper-case hex digits, the collection (0 the only one, 1 the primary,
// 3 the extended one), "out" or "in", the length in bytes, and the first
// 256 bytes at most as upper-case hex without separators. ASCII, each line
// ends with "\n".
//
// Each line is formatted on the caller's stack and handed to the system in
// one append, on the thread that wrote or read the report: nothing waits in
// the kit, so a follower sees every line at once, and as an append of one
// call is atomic, the output and input threads need no lock between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/KXPlatform.h"

class KXReportLog {
public:
    enum class Direction { Out, In };
    // The collection that extended reports go to and come from.
    static constexpr uint8_t kExtendedCollection = 3;

    // The log KX_REPORT_LOG names right now: every caller that names the same
    // path shares one open file. Null when the variable is unset or empty, or
    // when the file cannot be opened (logged once per path). Each log
    // acquired is given back with one Release; the last one closes the file.
    static KXReportLog* Acquire();
    static void Release(KXReportLog* pLog);

    // Appends the report's line; from any thread. A failed append is not
    // retried and never reaches the caller (the first one is logged).
    void Append(uint16_t productId, uint8_t collection, Direction direction, const uint8_t* pReport, uint32_t cbLength);

    KXReportLog(const KXReportLog&) = delete;
    KXReportLog& operator=(const KXReportLog&) = delete;

private:
    KXReportLog(const std::wstring& path, KXOs::HANDLE hFile);
    ~KXReportLog();

    static KXReportLog* PrivateAcquire();
    static KXReportLog* PrivateOpenLocked(const std::wstring& path);
    void PrivateWrite(const char* pText, size_t cchText);

    const std::wstring m_path;
    const KXOs::HANDLE m_hFile;
    // The channels using the log; guarded by the lock of the open logs.
    unsigned m_uUsers = 1;
    std::atomic<bool> m_bWriteFailureReported{false};
};
