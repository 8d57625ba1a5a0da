// Blinks the six flag LEDs red, off, yellow, off, ... every 300 ms until it
// is stopped.
#pragma once

#include "IKXCmdLedFlag.h"
#include "TestClient/ThreadBlink.h"

class ThreadLedFlag : public ThreadBlink {
public:
    explicit ThreadLedFlag(IKXCmdLedFlag* pLedFlag);
    ~ThreadLedFlag() override;
    void Run() override;

private:
    IKXCmdLedFlag* m_pLedFlag;
};
