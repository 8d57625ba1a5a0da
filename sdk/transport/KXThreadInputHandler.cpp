#include "transport/KXThreadInputHandler.h"

#include <cstring>

#include "KXHidCommand.h"
#include "core/KXDebugTrace.h"

namespace {

constexpr uint32_t kTuningMenuFlow = TRACE_TUNING_MENU | TRACE_FLOW;
constexpr uint32_t kWaitingCategory = TRACE_ERROR | TRACE_LED;
constexpr uint8_t kReportTuningMenu = 3;
constexpr uint8_t kReportHudRequest = 5;

} // namespace

KXThreadInputHandler::KXThreadInputHandler()
{
    m_csTargets.Initialize();
}

KXThreadInputHandler::~KXThreadInputHandler()
{
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::~KXThreadInputHandler >>\n");
    // Destroyed by the owner's teardown on this very thread, the thread is
    // past its last access to the object and ends by itself.
    if (IsRunning() && !IsCurrentThread())
        Wait();
    m_csTargets.Delete();
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::~KXThreadInputHandler <<\n");
}

bool KXThreadInputHandler::Start(IKXCmdUsbHid* pICmdUsbHid)
{
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::Start >>\n");
    if (IsRunning())
        return true;
    m_pICmdUsbHid = pICmdUsbHid;
    const bool bRet = KXThreadBase::Start();
    if (!bRet)
        DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Start failed! false == bRet\n");
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::Start <<\n");
    return bRet;
}

void KXThreadInputHandler::CmdTuningMenuSet(IKXTuningMenuReportTarget* pCmdTuningMenu)
{
    KXAutoLock lock(m_csTargets);
    m_pCmdTuningMenu = pCmdTuningMenu;
}

void KXThreadInputHandler::CmdHudSet(IKXHudRequestTarget* pCmdHud)
{
    KXAutoLock lock(m_csTargets);
    m_pCmdHud = pCmdHud;
}

void KXThreadInputHandler::Run()
{
    IKXCmdUsbHid* pICmdUsbHid = m_pICmdUsbHid;
    while (!m_bExitRequested) {
        uint8_t Buffer[KX_HID_COMMAND_SIZE];
        std::memset(Buffer, 0, sizeof(Buffer));
        uint32_t cbRead = 0;
        DebugTrace(kWaitingCategory, "KXThreadInputHandler waiting for input...\n");
        const bool bRead = pICmdUsbHid != nullptr && pICmdUsbHid->Read(Buffer, sizeof(Buffer), &cbRead, nullptr);
        if (!bRead || m_bExitRequested) {
            DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Run Read failed! m_bExitRequested:%d\n",
                       m_bExitRequested ? 1 : 0);
            break;
        }
        PrivateDispatch(Buffer);
    }
    DebugTrace(TRACE_FLOW, "KXThreadInputHandler::Run exited <<\n");
    IKXInputThreadOwner* pOwner = m_pOwnerTeardown;
    if (pOwner != nullptr)
        pOwner->InputThreadTeardown(); // this object is gone afterwards
}

void KXThreadInputHandler::TeardownOnExit(IKXInputThreadOwner* pOwner)
{
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::TeardownOnExit\n");
    m_bExitRequested = true;
    m_pOwnerTeardown = pOwner;
}

// The target lock is held across the call, so a setter that clears a target
// waits for a dispatch in progress and the old target is never called after
// the setter has returned. Targets therefore must not call the setters.
void KXThreadInputHandler::PrivateDispatch(const uint8_t* pBuffer)
{
    KXAutoLock lock(m_csTargets);
    if (pBuffer[1] == kReportTuningMenu && m_pCmdTuningMenu != nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Run m_pCmdTuningMenu->DataReportArrived...\n");
        m_pCmdTuningMenu->DataReportArrived(pBuffer);
        return;
    }
    if (pBuffer[1] == kReportHudRequest && m_pCmdHud != nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Run m_pCmdHud->RequestArrived...\n");
        m_pCmdHud->RequestArrived(pBuffer);
    }
}

void KXThreadInputHandler::ExitRequest()
{
    DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Run ExitRequest >>\n");
    m_bExitRequested = true;
    IKXCmdUsbHid* pICmdUsbHid = m_pICmdUsbHid;
    if (pICmdUsbHid == nullptr)
        return;
    uint8_t Buffer[KX_HID_COMMAND_SIZE];
    std::memset(Buffer, 0, sizeof(Buffer));
    Buffer[0] = KX_HID_REPORT_EXTENDED;
    Buffer[1] = 0x03;
    Buffer[2] = 0x02;
    uint32_t cbWritten = 0;
    if (!pICmdUsbHid->Write(Buffer, sizeof(Buffer), &cbWritten, nullptr))
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataReportTrigger Write failed!\n");
    DebugTrace(TRACE_ERROR, "KXThreadInputHandler::Run ExitRequest <<\n");
}

void KXThreadInputHandler::WaitStop()
{
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::WaitStop >>\n");
    if (IsRunning()) {
        // A device that does not answer the wake-up (or a wake-up that could
        // not be written) would leave the read pending for good.
        if (m_bExitRequested && !EndsWithin(kCancelLimitMs)) {
            DebugTrace(TRACE_ERROR, "KXThreadInputHandler::WaitStop failed! no report within %u ms, read cancelled\n",
                       static_cast<unsigned>(kCancelLimitMs));
            CancelIoUntilEnded();
        }
        Wait();
    }
    DebugTrace(kTuningMenuFlow, "KXThreadInputHandler::WaitStop <<\n");
}
