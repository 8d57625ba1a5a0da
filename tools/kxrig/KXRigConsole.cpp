/*
 * Swaps the descriptor under standard output for a pipe and splits what arrives there into lines.
 * The constructor keeps a duplicate of the old descriptor and starts the reader thread; ReadLoop
 * fills the line list under the mutex while LinesTake empties it from outside. Finish puts the old
 * descriptor back, which ends the pipe and lets the thread be joined.
 */
#include "KXRigConsole.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace KXRig {
namespace {

constexpr int kStdout = 1;

#if defined(_WIN32)
int PipeOpen(int fds[2]) { return _pipe(fds, 4096, _O_BINARY); }
int Dup(int fd) { return _dup(fd); }
int Dup2(int from, int to) { return _dup2(from, to); }
int Close(int fd) { return _close(fd); }
long ReadBytes(int fd, char* buffer, unsigned size) { return _read(fd, buffer, size); }
std::FILE* StreamOpen(int fd) { return _fdopen(fd, "w"); }
#else
int PipeOpen(int fds[2]) { return pipe(fds); }
int Dup(int fd) { return dup(fd); }
int Dup2(int from, int to) { return dup2(from, to); }
int Close(int fd) { return close(fd); }
long ReadBytes(int fd, char* buffer, unsigned size) { return static_cast<long>(read(fd, buffer, size)); }
std::FILE* StreamOpen(int fd) { return fdopen(fd, "w"); }
#endif

} // namespace

ConsoleCapture::ConsoleCapture()
{
    int fds[2] = {-1, -1};
    // Text still buffered belongs to the terminal; flushed after the switch it would end up in the
    // pipe.
    std::fflush(stdout);
    m_terminalFd = Dup(kStdout);
    if (m_terminalFd < 0 || PipeOpen(fds) != 0) {
        if (m_terminalFd >= 0)
            Close(m_terminalFd);
        m_terminalFd = -1;
        return;
    }
    m_pTerminal = StreamOpen(m_terminalFd);
    Dup2(fds[1], kStdout);
    // Standard output must stay the only write end here, or ReadLoop would see no end of the pipe
    // and Finish would wait forever.
    Close(fds[1]);
    const int readFd = fds[0];
    m_reader = std::thread([this, readFd] { ReadLoop(readFd); });
}

ConsoleCapture::~ConsoleCapture()
{
    Finish();
    if (m_pTerminal != nullptr)
        std::fclose(m_pTerminal);
}

void ConsoleCapture::Finish()
{
    // There is no thread to join when the setup failed or an earlier Finish has run, so the
    // destructor can call this again.
    if (!m_reader.joinable())
        return;
    std::fflush(stdout);
    // The pipe's last writer goes: the reader sees its end.
    Dup2(m_terminalFd, kStdout);
    m_reader.join();
}

std::vector<std::string> ConsoleCapture::LinesTake()
{
    std::lock_guard<std::mutex> lock(m_mx);
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
}

void ConsoleCapture::ReadLoop(int readFd)
{
    char buffer[512];
    for (long count = ReadBytes(readFd, buffer, sizeof(buffer)); count > 0;
         count = ReadBytes(readFd, buffer, sizeof(buffer))) {
        // The lock is taken only once a read has returned, so LinesTake need not wait while the
        // reader blocks on a quiet pipe.
        std::lock_guard<std::mutex> lock(m_mx);
        for (long i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                if (!m_partial.empty())
                    m_lines.push_back(m_partial);
                m_partial.clear();
            } else if (buffer[i] != '\r') {
                m_partial.push_back(buffer[i]);
            }
        }
    }
    Close(readFd);
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_partial.empty())
        m_lines.push_back(m_partial);
    m_partial.clear();
}

} // namespace KXRig
