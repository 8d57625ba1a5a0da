// The terminal kxrig draws its live view on: its size, the alternate screen
// the view is drawn on, and the frame text that redraws it in place.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace KXRig {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal behind the descriptor (standard output by
// default), read anew on each call so that a resized terminal gets frames of
// its new size. Where the terminal cannot be asked, COLUMNS and LINES, else
// 80 x 24.
TerminalSize TerminalSizeGet(int fd = 1);

// Columns a line takes on the terminal: colour sequences take none, every
// character one (the view uses no wide characters).
size_t VisibleWidth(const std::string& line);
// The line cut to at most that many columns; colours are switched off at the
// cut.
std::string WidthCut(const std::string& line, size_t columns);

// One frame that overwrites the previous one without clearing the screen:
// each line is written at its row from the top, cut to the width, the rest of
// its row and every row below the last line erased; at most size.rows lines.
std::string FrameText(const std::vector<std::string>& lines, const TerminalSize& size);

// While it exists, the terminal shows its alternate screen with the cursor
// hidden, so frames never reach the scroll-back. The normal screen comes back
// when the object goes, and on SIGINT (Ctrl-C) or SIGTERM, which then end the
// program as they would have. The terminal is the stream and, for the signal
// handler, its descriptor.
class AlternateScreen {
public:
    AlternateScreen(std::FILE* pTerminal, int terminalFd);
    ~AlternateScreen();

    AlternateScreen(const AlternateScreen&) = delete;
    AlternateScreen& operator=(const AlternateScreen&) = delete;

private:
    using Handler = void (*)(int);
    std::FILE* m_pTerminal;
    Handler m_previousInterrupt = SIG_DFL;
    Handler m_previousTerminate = SIG_DFL;
};

} // namespace KXRig
