// How much memory a long session on the simulated machine takes: the kit
// writes constant-force reports to the default rig's wheel at 1,000 reports
// per simulated second, on the manual clock, and the program prints the
// process's resident and peak memory at the end. Built with the benchmarks;
// run by hand: kxsim_memory [REPORTS] (default 3,600,000, an hour).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "KXSdk.h"
#include "KXSim.h"

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where there is none.
long StatusKilobytes(const char* field)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            value = std::strtol(line + length + 1, nullptr, 10);
    }
    std::fclose(file);
    return value;
}

IKXDevice* FirstWheel()
{
    for (int32_t i = 0;; ++i) {
        IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(i, nullptr);
        if (device == nullptr)
            return nullptr;
        KX_DEVICE_INFO info{};
        device->GetDeviceInfo(&info);
        if (info.dwDeviceType == KX_DEVTYPE_WHEEL)
            return device;
        device->Release();
    }
}

uint64_t WheelReports()
{
    KXSim::RigDeviceState state;
    return KXSim::RigDeviceStateGet(KXSim::DefaultRigWheelPath(), &state) ? state.reports : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const unsigned long reports = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3600000ul;
    KXSim::ClockSetManual(1000);
    IKXDevice* wheel = FirstWheel();
    IKXCmdUsbHid* channel = nullptr;
    if (wheel == nullptr ||
        wheel->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&channel)) != KX_SUCCESS) {
        std::fprintf(stderr, "kxsim_memory: no wheel on the default rig\n");
        return 1;
    }
    const long startKb = StatusKilobytes("VmRSS");
    const uint64_t before = WheelReports();
    for (unsigned long i = 0; i < reports; ++i) {
        // A playing constant force on layer 0, its word changing each time.
        _KX_HID_COMMAND command{};
        command.u.Raw[0] = 0x01;
        command.u.Raw[1] = 0x08;
        command.u.Raw[2] = static_cast<uint8_t>(i);
        command.u.Raw[3] = static_cast<uint8_t>(0x80 + (i >> 8) % 64);
        command.u.Raw[6] = 1;
        while (!channel->HidSendCommand(&command))
            std::this_thread::yield(); // the queue is full: the output thread catches up
        if (i % 1000 == 999)
            KXSim::ClockAdvance(1000); // a simulated second per 1,000 reports
    }
    while (WheelReports() < before + reports)
        std::this_thread::yield();
    std::printf("reports %lu, resident at start %ld kB, at end %ld kB, peak %ld kB\n", reports, startKb,
                StatusKilobytes("VmRSS"), StatusKilobytes("VmHWM"));
    wheel->Release();
    return 0;
}
