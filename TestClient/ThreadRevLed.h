// Blinks rev LEDs 0 to 8 (yellow, red, blue by threes) and off every 500 ms
// until it is stopped.
#pragma once

#include "IKXCmdLedRevs.h"
#include "TestClient/ThreadBlink.h"

class ThreadRevLed : public ThreadBlink {
public:
    explicit ThreadRevLed(IKXCmdLedRevs* pLedRevs);
    ~ThreadRevLed() override;
    void Run() override;

private:
    IKXCmdLedRevs* m_pLedRevs;
};
