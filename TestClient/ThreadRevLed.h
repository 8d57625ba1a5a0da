// Blinks rev LEDs 0 to 8 (yellow, red, blue by threes) and off every 500 ms, forever.
#pragma once

#include "IKXCmdLedRevs.h"
#include "TestClient/ThreadBase.h"

class ThreadRevLed : public ThreadBase {
public:
    explicit ThreadRevLed(IKXCmdLedRevs* pLedRevs);
    ~ThreadRevLed() override;
    void Run() override;

private:
    KXOs::HANDLE m_hEvent; // nothing signals it: its timeout is the blink period
    IKXCmdLedRevs* m_pLedRevs;
};
