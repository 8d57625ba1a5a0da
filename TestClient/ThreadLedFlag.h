// Blinks the six flag LEDs red, off, yellow, off, ... every 300 ms, forever.
#pragma once

#include "IKXCmdLedFlag.h"
#include "TestClient/ThreadBase.h"

class ThreadLedFlag : public ThreadBase {
public:
    explicit ThreadLedFlag(IKXCmdLedFlag* pLedFlag);
    ~ThreadLedFlag() override;
    void Run() override;

private:
    KXOs::HANDLE m_hEvent; // nothing signals it: its timeout is the blink period
    IKXCmdLedFlag* m_pLedFlag;
};
