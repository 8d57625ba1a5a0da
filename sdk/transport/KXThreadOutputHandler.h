// The device's output thread: writes queued records in submission order.
#pragma once

#include <atomic>

#include "IKXCmdUsbHid.h"
#include "KXHidCommand.h"
#include "core/KXThreadBase.h"
#include "platform/KXPlatform.h"
#include "transport/KXVectorHidCommands.h"

class KXThreadOutputHandler : public KXThreadBase {
public:
    KXThreadOutputHandler();
    ~KXThreadOutputHandler() override;

    void Run() override;

    bool Start(IKXCmdUsbHid* pICmdUsbHid);
    void WaitStop();
    // Copies the record into the queue; callable from any thread.
    void HidCommandSubmit(const _KX_HID_COMMAND* pCommand);

private:
    KXOs::HANDLE m_hEventStop = nullptr;
    KXOs::HANDLE m_hEventData = nullptr;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    std::atomic<bool> m_bStopRequested{false};
    KXVectorHidCommands m_VectorHidCommands;
};
