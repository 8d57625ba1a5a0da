// Standard output taken over while the live view is on: the test client's
// routines print their console lines there ("Testing OLED Display..."), and
// on the terminal they would land in the middle of the view. Meanwhile the
// view writes to the terminal itself, and the console lines are collected to
// be shown with the journal. Standard output should be line-buffered (set
// before its first use), so that each line reaches the pipe when printed.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KXRig {

class ConsoleCapture {
public:
    // Standard output goes to a pipe read by a thread of its own.
    ConsoleCapture();
    // Finish, then the terminal stream is closed.
    ~ConsoleCapture();

    // The terminal standard output wrote to before; null if the capture
    // could not be set up (standard output is then left as it was).
    std::FILE* Terminal() const { return m_pTerminal; }
    // The descriptor behind Terminal(), for writes from a signal handler.
    int TerminalDescriptor() const { return m_terminalFd; }
    // The complete lines printed since the last call.
    std::vector<std::string> LinesTake();
    // Gives standard output back and waits until everything printed so far
    // has been collected; the terminal stream stays open.
    void Finish();

    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

private:
    void ReadLoop(int readFd);

    int m_terminalFd = -1;
    std::FILE* m_pTerminal = nullptr;
    std::thread m_reader;
    std::mutex m_mx; // guards the lines
    std::string m_partial;
    std::vector<std::string> m_lines;
};

} // namespace KXRig
