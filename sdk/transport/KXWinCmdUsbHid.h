// The device's HID channel: opens its collections and routes every report.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "IKXCmdUsbHid.h"
#include "core/KXCriticalSection.h"
#include "platform/KXPlatform.h"
#include "transport/KXThreadOutputHandler.h"

class KXReportLog;

class KXWinCmdUsbHid : public IKXCmdUsbHid {
public:
    // productId: the device's USB product id, as the report log names it.
    KXWinCmdUsbHid(void* pDevice, const wchar_t* symbolicLink, uint8_t bMultiTopLevel, uint16_t productId = 0);

    bool HidSendCommand(_KX_HID_COMMAND* pCommand) override;
    bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void* pOverlapped) override;
    bool Read(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbRead, void* pOverlapped) override;
    int32_t SubInterfaceQuery(int32_t interfaceType, void* pObject, void** ppInterface) override;
    int32_t SubInterfaceRelease(void* pObject) override;
    void Destroy() override;
    virtual ~KXWinCmdUsbHid();

    bool Open(const wchar_t* path, KXOs::HANDLE* pSlot);
    void Close(KXOs::HANDLE* pSlot);
    bool DeviceExtOpen(const wchar_t* symbolicLink);

private:
    KXOs::HANDLE PrivateHandleTake(KXOs::HANDLE* pSlot);

    KXOs::HANDLE m_hDevice = nullptr;
    KXOs::HANDLE m_hDeviceExtWrite = nullptr;
    KXOs::HANDLE m_hDeviceExtRead = nullptr;
    uint8_t m_ucReportId = 0;
    [[maybe_unused]] void* m_pDevice = nullptr; // the owning device (not owned; no operation needs it yet)
    const uint16_t m_ProductId;
    // The report log KX_REPORT_LOG named at construction, or null (off).
    KXReportLog* const m_pReportLog;
    KXThreadOutputHandler m_ThreadOutputHandler;
    KXCriticalSection m_cs;
    // Written once by the constructor, before the channel is handed out.
    bool m_bOutputThreadStarted = false;
    // The refusal for want of an output thread is logged once.
    std::atomic<bool> m_bNoOutputThreadReported{false};
};
