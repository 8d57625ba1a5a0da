// The one reader of a wheel base's reports; hands each to its target.
#pragma once

#include <atomic>

#include "IKXCmdUsbHid.h"
#include "core/KXCriticalSection.h"
#include "core/KXThreadBase.h"
#include "transport/KXInputTargets.h"

class KXThreadInputHandler : public KXThreadBase {
public:
    KXThreadInputHandler();
    ~KXThreadInputHandler() override;

    void Run() override;

    bool Start(IKXCmdUsbHid* pICmdUsbHid);
    // Once a setter has returned with null, the old target is never called again.
    void CmdTuningMenuSet(IKXTuningMenuReportTarget* pCmdTuningMenu);
    void CmdHudSet(IKXHudRequestTarget* pCmdHud);
    void ExitRequest();
    void WaitStop();

private:
    void PrivateDispatch(const uint8_t* pBuffer);

    KXCriticalSection m_csTargets;
    std::atomic<IKXCmdUsbHid*> m_pICmdUsbHid{nullptr};
    std::atomic<bool> m_bExitRequested{false};
    IKXTuningMenuReportTarget* m_pCmdTuningMenu = nullptr;
    IKXHudRequestTarget* m_pCmdHud = nullptr;
};
