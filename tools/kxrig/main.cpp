// kxrig: runs an application's view of the simulated machine's virtual rig.
#include <cstdio>

#include "KXRigOptions.h"
#include "KXRigRun.h"
#include "KXSdkVersion.h"

int main(int argc, char** argv)
{
    // Line by line, also when the live view passes standard output through a
    // pipe (only possible before the first output).
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    KXRig::Options options;
    std::string error;
    if (!KXRig::OptionsParse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "kxrig: %s\n", error.c_str());
        return 1;
    }
    if (options.bHelp) {
        std::fputs(KXRig::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.bVersion) {
        std::printf("kxrig %s\n", KX_SDK_VERSION_STRING);
        return 0;
    }
    return KXRig::Run(options);
}
