#include "KXRigTerminal.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace KXRig {
namespace {

constexpr char kEscape = '\x1b';
const char kColourOff[] = "\x1b[0m";
// The alternate screen on, the cursor hidden and at home.
const char kScreenEnter[] = "\x1b[?1049h\x1b[?25l\x1b[H";
// Colours off, the cursor shown, the normal screen back.
const char kScreenLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The terminal's descriptor while the alternate screen is on, else -1.
volatile std::sig_atomic_t g_screenFd = -1;

// A number from the environment, 0 when absent or not a number.
int EnvironmentNumber(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : 0;
}

// Written past stdio: the only output a signal handler may make.
void RawWrite(int fd, const char* text, size_t size)
{
#if defined(_WIN32)
    _write(fd, text, static_cast<unsigned>(size));
#else
    const ssize_t written = write(fd, text, size);
    (void)written; // nothing more to do if the terminal is gone
#endif
}

// Ctrl-C or SIGTERM: the normal screen back, then the signal's own ending.
extern "C" void ScreenRestoreOnSignal(int signalNumber)
{
    const int fd = g_screenFd;
    if (fd >= 0)
        RawWrite(fd, kScreenLeave, sizeof(kScreenLeave) - 1);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void StreamWrite(std::FILE* pStream, const char* text)
{
    std::fputs(text, pStream);
    std::fflush(pStream);
}

// Where the colour sequence starting at the escape ends (one past its last byte).
size_t SequenceEnd(const std::string& line, size_t at)
{
    size_t end = at + 1;
    if (end < line.size() && line[end] == '[') {
        ++end;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E))
            ++end;
    }
    return end < line.size() ? end + 1 : line.size();
}

// A UTF-8 continuation byte belongs to the character before it.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

TerminalSize TerminalSizeGet(int fd)
{
    TerminalSize size;
#if defined(_WIN32)
    (void)fd;
#else
    struct winsize window = {};
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        return size;
    }
#endif
    // The Windows console's size needs the Windows API, which kxrig leaves to
    // the kit's platform layer: there COLUMNS and LINES serve.
    if (EnvironmentNumber("COLUMNS") > 0)
        size.columns = EnvironmentNumber("COLUMNS");
    if (EnvironmentNumber("LINES") > 0)
        size.rows = EnvironmentNumber("LINES");
    return size;
}

size_t VisibleWidth(const std::string& line)
{
    size_t width = 0;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == kEscape) {
            i = SequenceEnd(line, i);
            continue;
        }
        if (!IsContinuation(line[i]))
            ++width;
        ++i;
    }
    return width;
}

std::string WidthCut(const std::string& line, size_t columns)
{
    size_t width = 0;
    bool bColoured = false;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == kEscape) {
            bColoured = true;
            i = SequenceEnd(line, i);
            continue;
        }
        if (!IsContinuation(line[i]) && ++width > columns)
            return line.substr(0, i) + (bColoured ? kColourOff : "");
        ++i;
    }
    return line;
}

std::string FrameText(const std::vector<std::string>& lines, const TerminalSize& size)
{
    const size_t columns = static_cast<size_t>(size.columns > 0 ? size.columns : 1);
    const size_t rows = static_cast<size_t>(size.rows > 0 ? size.rows : 1);
    std::string frame;
    size_t row = 0;
    for (; row < lines.size() && row < rows; ++row) {
        const std::string line = WidthCut(lines[row], columns);
        frame += "\x1b[" + std::to_string(row + 1) + ";1H" + line;
        // Erasing from a full row's last column would erase its last character.
        if (VisibleWidth(line) < columns)
            frame += "\x1b[K";
    }
    if (row < rows)
        frame += "\x1b[" + std::to_string(row + 1) + ";1H\x1b[J";
    return frame;
}

AlternateScreen::AlternateScreen(std::FILE* pTerminal, int terminalFd) : m_pTerminal(pTerminal)
{
    StreamWrite(m_pTerminal, kScreenEnter);
    g_screenFd = terminalFd;
    m_previousInterrupt = std::signal(SIGINT, ScreenRestoreOnSignal);
    m_previousTerminate = std::signal(SIGTERM, ScreenRestoreOnSignal);
}

AlternateScreen::~AlternateScreen()
{
    std::signal(SIGINT, m_previousInterrupt == SIG_ERR ? SIG_DFL : m_previousInterrupt);
    std::signal(SIGTERM, m_previousTerminate == SIG_ERR ? SIG_DFL : m_previousTerminate);
    g_screenFd = -1;
    StreamWrite(m_pTerminal, kScreenLeave);
}

} // namespace KXRig
