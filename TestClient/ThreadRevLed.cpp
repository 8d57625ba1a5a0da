/*
 * Alternates between a fixed colour pattern and black, sending all nine LEDs in one submission per
 * period, until StepWait reports a stop.
 */
#include "TestClient/ThreadRevLed.h"

namespace {

constexpr int32_t kLedCount = 9;
constexpr uint32_t kPeriodMs = 500;

int32_t OnColour(int32_t led)
{
    if (led < 3)
        return 0xFFFF00;
    // LED 5 is past the first test but below 6, so it is red; LED 6 is blue.
    return led < 6 ? 0xFF0000 : 0x0000FF;
}

} // namespace

ThreadRevLed::ThreadRevLed(IKXCmdLedRevs* pLedRevs) : m_pLedRevs(pLedRevs) {}

ThreadRevLed::~ThreadRevLed()
{
    Stop();
}

void ThreadRevLed::Run()
{
    bool bOn = true;
    while (StepWait(kPeriodMs)) {
        if (m_pLedRevs == nullptr)
            continue;
        for (int32_t i = 0; i < kLedCount; ++i)
            m_pLedRevs->ItemSetColor(i, bOn ? OnColour(i) : 0, 100);
        m_pLedRevs->SubmitToDevice();
        bOn = !bOn;
    }
}
