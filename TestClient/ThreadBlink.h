// What the blink threads share: each step of Run waits one blink period on
// an exit event, and Stop sets the event and waits for the thread's end.
// A derived class's destructor calls Stop, so the thread never outlives the
// object or the interface it drives.
#pragma once

#include <cstdint>

#include "TestClient/ThreadBase.h"

class ThreadBlink : public ThreadBase {
public:
    ~ThreadBlink() override;

    // False also when the exit event could not be created: such a thread
    // could not be stopped.
    bool Start() override;
    // Ends the thread at its next step and waits for it; nothing when no
    // thread runs. The ended thread's handle stays recorded until
    // CloseThreadHandle.
    void Stop();

protected:
    ThreadBlink();
    // Waits one blink period; false once a stop was asked for.
    bool StepWait(uint32_t milliseconds);

private:
    KXOs::HANDLE m_hEvent; // manual-reset, set by Stop
};
