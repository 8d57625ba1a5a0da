#include "TestClient/ThreadRevLed.h"

namespace {

constexpr int32_t kLedCount = 9;
constexpr KXOs::DWORD kPeriodMs = 500;

int32_t OnColour(int32_t led)
{
    if (led < 3)
        return 0xFFFF00;
    return led < 6 ? 0xFF0000 : 0x0000FF;
}

} // namespace

ThreadRevLed::ThreadRevLed(IKXCmdLedRevs* pLedRevs)
    : m_hEvent(KXOs::CreateEventW(nullptr, KXOs::FALSE, KXOs::FALSE, nullptr)), m_pLedRevs(pLedRevs)
{
}

ThreadRevLed::~ThreadRevLed()
{
    if (m_hEvent != nullptr)
        KXOs::CloseHandle(m_hEvent);
}

void ThreadRevLed::Run()
{
    bool bOn = true;
    for (;;) {
        KXOs::WaitForSingleObject(m_hEvent, kPeriodMs);
        if (m_pLedRevs == nullptr)
            continue;
        for (int32_t i = 0; i < kLedCount; ++i)
            m_pLedRevs->ItemSetColor(i, bOn ? OnColour(i) : 0, 100);
        m_pLedRevs->SubmitToDevice();
        bOn = !bOn;
    }
}
