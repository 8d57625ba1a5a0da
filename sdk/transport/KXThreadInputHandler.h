// The one reader of a wheel base's reports; hands each to its target.
#pragma once

#include <atomic>

#include "IKXCmdUsbHid.h"
#include "core/KXCriticalSection.h"
#include "core/KXThreadBase.h"
#include "transport/KXInputTargets.h"

class KXThreadInputHandler : public KXThreadBase {
public:
    // How long a stop waits for the device to answer the wake-up report
    // before it cancels the pending read.
    static constexpr KXOs::DWORD kCancelLimitMs = 200;

    KXThreadInputHandler();
    ~KXThreadInputHandler() override;

    void Run() override;

    bool Start(IKXCmdUsbHid* pICmdUsbHid);
    // Once a setter has returned with null, the old target is never called again.
    void CmdTuningMenuSet(IKXTuningMenuReportTarget* pCmdTuningMenu);
    void CmdHudSet(IKXHudRequestTarget* pCmdHud);
    void ExitRequest();
    // After ExitRequest: returns once the thread has ended; a read the
    // device does not complete within the cancel limit is cancelled.
    void WaitStop();
    // Called on the input thread (inside a dispatch) instead of ExitRequest
    // and WaitStop: the thread ends its loop once the dispatch has returned
    // and then runs the owner's teardown.
    void TeardownOnExit(IKXInputThreadOwner* pOwner);

private:
    void PrivateDispatch(const uint8_t* pBuffer);

    KXCriticalSection m_csTargets;
    std::atomic<IKXCmdUsbHid*> m_pICmdUsbHid{nullptr};
    std::atomic<bool> m_bExitRequested{false};
    IKXTuningMenuReportTarget* m_pCmdTuningMenu = nullptr;
    IKXHudRequestTarget* m_pCmdHud = nullptr;
    // Written and read on the input thread only.
    IKXInputThreadOwner* m_pOwnerTeardown = nullptr;
};
