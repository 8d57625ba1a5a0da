/*
 * Opens the device's HID collections and moves reports through them. Outgoing commands are queued
 * for the output thread, which calls back into Write; Write picks the primary or the extended
 * handle by the first byte of the report, and Read takes input from the extended collection alone.
 * The lock guards the handle slots but is not held during device I/O. The output thread uses the
 * handles, the lock and the report log, so it starts after they are ready and stops before they
 * go.
 */
#include "transport/KXWinCmdUsbHid.h"

#include <cstring>

#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "core/KXStringUtil.h"
#include "transport/KXReportLog.h"

namespace {
constexpr uint32_t kPrimaryReportLength = 8;
} // namespace

KXWinCmdUsbHid::KXWinCmdUsbHid(void* pDevice, const wchar_t* symbolicLink, uint8_t bMultiTopLevel, uint16_t productId)
    : m_ucReportId(bMultiTopLevel), m_pDevice(pDevice), m_ProductId(productId), m_pReportLog(KXReportLog::Acquire())
{
    m_cs.Initialize();
    if (!Open(symbolicLink, &m_hDevice))
        DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::KVDeviceBaseWin KVDeviceBaseWin::Open failed!\n");
    // The same argument serves as the primary report id and, when it is 1, as the sign that an
    // extended collection is to be opened.
    if (bMultiTopLevel == 1)
        DeviceExtOpen(symbolicLink);
    // A start whose handshake timed out still leaves the thread running.
    m_bOutputThreadStarted = m_ThreadOutputHandler.Start(this) || m_ThreadOutputHandler.IsRunning();
    if (!m_bOutputThreadStarted)
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::KXWinCmdUsbHid m_ThreadOutputHandler Start failed!\n");
}

KXWinCmdUsbHid::~KXWinCmdUsbHid()
{
    // Has to come first: the output thread may still be inside Write, which uses the handles, the
    // log and the lock torn down below. The handler's own destructor runs only after this body,
    // too late for that.
    m_ThreadOutputHandler.WaitStop();
    Close(&m_hDevice);
    Close(&m_hDeviceExtWrite);
    Close(&m_hDeviceExtRead);
    KXReportLog::Release(m_pReportLog);
    m_cs.Delete();
    DebugTrace(TRACE_FLOW, "KXWinCmdUsbHid::~KXWinCmdUsbHid exited.\n");
}

// Without an output thread nothing would ever take a record from the queue,
// so none is queued.
bool KXWinCmdUsbHid::HidSendCommand(_KX_HID_COMMAND* pCommand)
{
    if (pCommand == nullptr) {
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::HidSendCommand failed! NULL == pCommand\n");
        return false;
    }
    if (!m_bOutputThreadStarted) {
        // The exchange returns the earlier value, so just one caller logs even when several
        // threads are refused together.
        if (!m_bNoOutputThreadReported.exchange(true))
            DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::HidSendCommand failed! false == m_bOutputThreadStarted\n");
        return false;
    }
    return m_ThreadOutputHandler.HidCommandSubmit(pCommand);
}

bool KXWinCmdUsbHid::Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void* pOverlapped)
{
    if (pBuffer == nullptr || pcbWritten == nullptr) {
        DebugTrace(TRACE_ERROR, pBuffer == nullptr ? "KXWinCmdUsbHid::Write failed! NULL == pBuffer\n"
                                                   : "KXWinCmdUsbHid::Write failed! NULL == pcbWritten\n");
        return false;
    }
    if (cbLength == 0) {
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::Write failed! 0 == cbLength\n");
        return false;
    }
    KXOs::HANDLE hDevice = nullptr;
    uint32_t cbToWrite = cbLength;
    uint8_t ucCollection = KXReportLog::kExtendedCollection;
    {
        // The lock covers only the choice of the handle. Holding it across WriteFile would let a
        // blocked device stall Read and Close as well.
        KXAutoLock lock(m_cs);
        if (pBuffer[0] == KX_HID_REPORT_EXTENDED) {
            hDevice = m_hDeviceExtWrite;
        } else {
            hDevice = m_hDevice;
            // Overwrites the caller's first byte with the report id, so the buffer must be
            // writable. The length is fixed at 8 here, so a 64-byte primary buffer sends only its
            // first 8 bytes.
            pBuffer[0] = m_ucReportId;
            cbToWrite = kPrimaryReportLength;
            ucCollection = m_ucReportId;
        }
    }
    if (hDevice == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::Write failed! INVALID HANDLE!!\n");
        return false;
    }
    // A primary report is always 8 bytes; a shorter caller buffer is padded
    // with zeros in a copy instead of being read past its end.
    uint8_t PrimaryReport[kPrimaryReportLength] = {};
    const uint8_t* pSend = pBuffer;
    // Reached only by a short primary report, as an extended one keeps the caller's length. With
    // cbLength 5, bytes 0 to 4 are copied, bytes 5 to 7 stay zero, and a full write reports 8
    // bytes, more than the caller passed.
    if (cbToWrite > cbLength) {
        std::memcpy(PrimaryReport, pBuffer, cbLength);
        pSend = PrimaryReport;
    }
    // Logged before the write, so that the device's answer, read on another
    // thread, never comes before the report it answers.
    if (m_pReportLog != nullptr)
        m_pReportLog->Append(m_ProductId, ucCollection, KXReportLog::Direction::Out, pSend, cbToWrite);
    KXOs::DWORD cbWritten = 0;
    const bool bWritten = KXOs::WriteFile(hDevice, pSend, cbToWrite, &cbWritten, pOverlapped) != KXOs::FALSE;
    *pcbWritten = cbWritten;
    if (!bWritten)
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::Write WriteFile failed! %d\n", static_cast<int>(KXOs::GetLastError()));
    return bWritten;
}

// Blocks until the extended collection delivers a report, since Open asks for no overlapped I/O.
// Only a successful, non-empty read is logged.
bool KXWinCmdUsbHid::Read(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbRead, void* pOverlapped)
{
    if (pBuffer == nullptr || pcbRead == nullptr) {
        DebugTrace(TRACE_ERROR, pBuffer == nullptr ? "KVDeviceBaseWin::PrivateRead failed! NULL == pBuffer\n"
                                                   : "KVDeviceBaseWin::PrivateRead failed! NULL == pcbRead\n");
        return false;
    }
    KXOs::HANDLE hDevice = nullptr;
    {
        KXAutoLock lock(m_cs);
        hDevice = m_hDeviceExtRead;
    }
    if (hDevice == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::PrivateRead failed! INVALID HANDLE!!\n");
        return false;
    }
    KXOs::DWORD cbRead = 0;
    const bool bRead = KXOs::ReadFile(hDevice, pBuffer, cbLength, &cbRead, pOverlapped) != KXOs::FALSE;
    *pcbRead = cbRead;
    if (m_pReportLog != nullptr && bRead && cbRead != 0)
        m_pReportLog->Append(m_ProductId, KXReportLog::kExtendedCollection, KXReportLog::Direction::In, pBuffer,
                             cbRead);
    if (!bRead)
        DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::PrivateRead ReadFile failed! %d\n",
                   static_cast<int>(KXOs::GetLastError()));
    return bRead;
}

int32_t KXWinCmdUsbHid::SubInterfaceQuery(int32_t, void*, void**)
{
    return KX_SUCCESS;
}

int32_t KXWinCmdUsbHid::SubInterfaceRelease(void*)
{
    return KX_SUCCESS;
}

void KXWinCmdUsbHid::Destroy()
{
    // The object must have been created with new, and nothing may touch it after this call.
    delete this;
}

// Opens the path and stores the handle only if the slot is still null. A filled slot keeps its
// handle, and the new one is closed again so that it does not leak. Close leaves
// INVALID_HANDLE_VALUE in the slot, so a closed slot takes no new handle either.
bool KXWinCmdUsbHid::Open(const wchar_t* path, KXOs::HANDLE* pSlot)
{
    // Sharing for read and write is needed because DeviceExtOpen opens the same path twice.
    KXOs::HANDLE hDevice = KXOs::CreateFileW(path, KXOs::GENERIC_READ | KXOs::GENERIC_WRITE,
                                             KXOs::FILE_SHARE_READ | KXOs::FILE_SHARE_WRITE, nullptr,
                                             KXOs::OPEN_EXISTING, KXOs::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hDevice == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::Open CreateFileW failed! %d\n", static_cast<int>(KXOs::GetLastError()));
        return false;
    }
    DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::Open hDevice 0x%08x\n",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(hDevice)));
    {
        KXAutoLock lock(m_cs);
        if (*pSlot == nullptr) {
            *pSlot = hDevice;
            return true;
        }
    }
    KXOs::CloseHandle(hDevice);
    return false;
}

// Reads and invalidates the slot in one locked step, so of two concurrent Close calls only one
// gets the handle and closes it.
KXOs::HANDLE KXWinCmdUsbHid::PrivateHandleTake(KXOs::HANDLE* pSlot)
{
    KXAutoLock lock(m_cs);
    KXOs::HANDLE hDevice = *pSlot;
    *pSlot = KXOs::INVALID_HANDLE_VALUE;
    return hDevice;
}

void KXWinCmdUsbHid::Close(KXOs::HANDLE* pSlot)
{
    KXOs::HANDLE hDevice = PrivateHandleTake(pSlot);
    if (hDevice != nullptr && hDevice != KXOs::INVALID_HANDLE_VALUE)
        KXOs::CloseHandle(hDevice);
    DebugTrace(TRACE_FLOW, "KVDeviceBaseWin::Close");
}

// The extended collection is the device's third one: col03 in place of col01,
// and instance suffix 0002# in place of 0000#.
bool KXWinCmdUsbHid::DeviceExtOpen(const wchar_t* symbolicLink)
{
    std::wstring wsSymbolicLink = symbolicLink;
    // The searches below are case-sensitive, so the link is lowered first.
    KXUtil::StringToLower(wsSymbolicLink);
    const size_t col01Name = wsSymbolicLink.find(L"col01");
    const size_t col01Port = wsSymbolicLink.find(L"0000#");
    if (col01Name == std::wstring::npos || col01Port == std::wstring::npos) {
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::DeviceExtOpen failed! npos == col01Name || npos == col01Port\n");
        return false;
    }
    // Both replacements swap 5 characters for 5, so the position found for the suffix still holds
    // after the first one.
    wsSymbolicLink.replace(col01Name, 5, L"col03");
    wsSymbolicLink.replace(col01Port, 5, L"0002#");
    // Reading and writing get a handle each: Windows runs synchronous requests on one handle one
    // at a time, so a Read waiting for input would hold up every Write on it.
    if (!Open(wsSymbolicLink.c_str(), &m_hDeviceExtWrite))
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::DeviceExtOpen Open 1 failed!\n");
    const bool bOpened = Open(wsSymbolicLink.c_str(), &m_hDeviceExtRead);
    if (!bOpened)
        DebugTrace(TRACE_ERROR, "KXWinCmdUsbHid::DeviceExtOpen Open 2 failed!\n");
    // Reports the read handle only; a failed open for writing is just logged.
    return bOpened;
}
