// The host's console: whether standard input and output are terminals. The
// only host-specific calls of the simulated machine, one form per host.
#include "platform/sim/KXSimMachine.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace KXSimInternal {
namespace {

bool IsTerminal(std::FILE* stream)
{
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

} // namespace

bool StdinIsTerminal()
{
    return IsTerminal(stdin);
}

bool StdoutIsTerminal()
{
    return IsTerminal(stdout);
}

} // namespace KXSimInternal

namespace KXSim {

bool StdinIsTerminal()
{
    return KXSimInternal::StdinIsTerminal();
}

bool StdoutIsTerminal()
{
    return KXSimInternal::StdoutIsTerminal();
}

} // namespace KXSim
