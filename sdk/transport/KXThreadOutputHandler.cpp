#include "transport/KXThreadOutputHandler.h"

#include <cstring>

#include "core/KXDebugTrace.h"

KXThreadOutputHandler::KXThreadOutputHandler()
{
    m_hEventStop = KXOs::CreateEventW(nullptr, KXOs::TRUE, KXOs::FALSE, nullptr);
    m_hEventData = KXOs::CreateEventW(nullptr, KXOs::FALSE, KXOs::FALSE, nullptr);
}

KXThreadOutputHandler::~KXThreadOutputHandler()
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::~KXThreadOutputHandler >>\n");
    if (IsRunning()) {
        KXOs::SetEvent(m_hEventStop);
        Wait();
    }
    if (m_hEventStop != nullptr) {
        KXOs::CloseHandle(m_hEventStop);
        m_hEventStop = nullptr;
    }
    if (m_hEventData != nullptr) {
        KXOs::CloseHandle(m_hEventData);
        m_hEventData = nullptr;
    }
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::~KXThreadOutputHandler <<\n");
}

bool KXThreadOutputHandler::Start(IKXCmdUsbHid* pICmdUsbHid)
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start >>\n");
    m_bStopRequested = false;
    {
        KXAutoLock lock(m_cs);
        m_pICmdUsbHid = pICmdUsbHid;
    }
    const bool bRet = KXThreadBase::Start();
    if (!bRet)
        DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start failed! false == bRet\n");
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start <<\n");
    return bRet;
}

void KXThreadOutputHandler::WaitStop()
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::WaitStop >>\n");
    m_bStopRequested = true;
    if (IsRunning()) {
        KXOs::SetEvent(m_hEventStop);
        Wait();
    }
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::WaitStop <<\n");
}

void KXThreadOutputHandler::HidCommandSubmit(const _KX_HID_COMMAND* pCommand)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(pCommand);
    if (g_DebugLevel & TRACE_HID)
        DebugTrace(TRACE_HID,
                   "< KXThreadOutputHandler::HidCommandSubmit Insert : 0x%.2x 0x%.2x 0x%.2x 0x%.2x 0x%.2x 0x%.2x "
                   "0x%.2x 0x%.2x\n",
                   b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    _KX_HID_COMMAND copy;
    std::memcpy(&copy, pCommand, sizeof(copy));
    m_VectorHidCommands.Push(copy);
}

void KXThreadOutputHandler::Run()
{
    const KXOs::HANDLE Handles[2] = {m_hEventStop, m_hEventData};
    IKXCmdUsbHid* pICmdUsbHid = nullptr;
    {
        KXAutoLock lock(m_cs);
        pICmdUsbHid = m_pICmdUsbHid;
    }
    m_VectorHidCommands.EventSet(m_hEventData);
    for (;;) {
        const KXOs::DWORD dwWaitRet = KXOs::WaitForMultipleObjects(2, Handles, KXOs::FALSE, KXOs::INFINITE);
        if (dwWaitRet == KXOs::WAIT_OBJECT_0) {
            KXOs::ResetEvent(m_hEventStop);
            break;
        }
        if (dwWaitRet != KXOs::WAIT_OBJECT_0 + 1) {
            DebugTrace(TRACE_ERROR, "KXThreadOutputHandler::Run failed! Unexpected dwWaitRet:%d\n",
                       static_cast<int>(dwWaitRet));
            continue;
        }
        _KX_HID_COMMAND record;
        while (m_VectorHidCommands.Pop(record)) {
            if (m_bStopRequested && m_VectorHidCommands.Count() == 0)
                break;
            uint32_t cbWritten = 0;
            if (pICmdUsbHid != nullptr)
                pICmdUsbHid->Write(reinterpret_cast<uint8_t*>(&record), KX_HID_COMMAND_SIZE, &cbWritten, nullptr);
        }
    }
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Run exited <<\n");
}
