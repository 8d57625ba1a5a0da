// kxrig: runs an application's view of the simulated machine's virtual rig.
#include <cstdio>

#include "KXRigOptions.h"
#include "KXRigRun.h"

int main(int argc, char** argv)
{
    KXRig::Options options;
    std::string error;
    if (!KXRig::OptionsParse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "kxrig: %s\n", error.c_str());
        return 1;
    }
    if (options.bHelp) {
        std::fputs(KXRig::HelpText(), stdout);
        return 0;
    }
    return KXRig::Run(options);
}
