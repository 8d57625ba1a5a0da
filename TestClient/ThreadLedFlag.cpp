#include "TestClient/ThreadLedFlag.h"

namespace {

constexpr int32_t kLedCount = 6;
constexpr KXOs::DWORD kPeriodMs = 300;

} // namespace

ThreadLedFlag::ThreadLedFlag(IKXCmdLedFlag* pLedFlag)
    : m_hEvent(KXOs::CreateEventW(nullptr, KXOs::FALSE, KXOs::FALSE, nullptr)), m_pLedFlag(pLedFlag)
{
}

ThreadLedFlag::~ThreadLedFlag()
{
    if (m_hEvent != nullptr)
        KXOs::CloseHandle(m_hEvent);
}

void ThreadLedFlag::Run()
{
    bool bOn = true;
    bool bRed = true;
    for (;;) {
        KXOs::WaitForSingleObject(m_hEvent, kPeriodMs);
        if (m_pLedFlag == nullptr)
            continue;
        if (bOn) {
            const int32_t colour = bRed ? 0xFF0000 : 0xFFFF00;
            bRed = !bRed;
            for (int32_t i = 0; i < kLedCount; ++i)
                m_pLedFlag->ItemSetColor(i, colour, 100);
            for (int32_t i = 0; i < kLedCount; ++i) {
                m_pLedFlag->ItemSetOn(i);
                m_pLedFlag->SubmitToDevice();
            }
        } else {
            for (int32_t i = 0; i < kLedCount; ++i)
                m_pLedFlag->ItemSetColor(i, 0, 100);
            m_pLedFlag->SubmitToDevice();
        }
        bOn = !bOn;
    }
}
