/*
 * Steps through a cycle of colours, setting all the LEDs and submitting them together once per
 * period, until StepWait reports a stop.
 */
#include "TestClient/ThreadLedFlag.h"

namespace {

constexpr int32_t kLedCount = 6;
constexpr uint32_t kPeriodMs = 300;
constexpr int32_t kRed = 0xFF0000;
constexpr int32_t kYellow = 0xFFFF00;

} // namespace

ThreadLedFlag::ThreadLedFlag(IKXCmdLedFlag* pLedFlag) : m_pLedFlag(pLedFlag) {}

ThreadLedFlag::~ThreadLedFlag()
{
    Stop();
}

void ThreadLedFlag::Run()
{
    bool bOn = true;
    bool bRed = true;
    while (StepWait(kPeriodMs)) {
        if (m_pLedFlag == nullptr)
            continue;
        // The colour alone switches an LED on; ItemSetOn would make it red.
        int32_t colour = 0;
        if (bOn) {
            colour = bRed ? kRed : kYellow;
            // Flips on lit steps only, so the colour alternates across the dark ones: red at 300
            // ms, dark at 600, yellow at 900.
            bRed = !bRed;
        }
        for (int32_t i = 0; i < kLedCount; ++i)
            m_pLedFlag->ItemSetColor(i, colour, 100);
        m_pLedFlag->SubmitToDevice();
        bOn = !bOn;
    }
}
