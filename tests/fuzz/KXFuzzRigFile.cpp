// Fuzz target: rig files, the JSON text a simulated machine is started from
// (KX_SIM_RIG). The text is read field by field into a rig; a rig that loads
// puts its devices, registry values and device models on the machine, which
// the kit then enumerates and opens like any other.
//
// The input is the text itself. Each input starts on an emptied machine; when
// the rig loads, every device model's state is read, and every device the
// enumerator finds (at most kDevicesMax) is opened, asked for its
// information and released. tools/fuzz.sh adds the shipped rigs to the seeds
// and gives libFuzzer rig_file.dict with the field names.
#include <cstdint>
#include <string>

#include "KXFuzzMachine.h"
#include "KXSdk.h"

namespace {

constexpr int32_t kDevicesMax = 8;

void RigUse()
{
    for (const KXSim::RigDeviceState& device : KXSim::RigDevices()) {
        KXSim::RigDeviceState state;
        KXSim::RigDeviceStateGet(device.primaryPath, &state);
    }
    for (int32_t index = 0; index < kDevicesMax; ++index) {
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, nullptr);
        if (pDevice == nullptr)
            break;
        KX_DEVICE_INFO info;
        pDevice->GetDeviceInfo(&info);
        pDevice->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::LogLevelNote("kxfuzz_rig_file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KXSim::Reset();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (KXSim::RigLoadText(text, "fuzz.json", &error))
        RigUse();
    KXFuzz::CapturesClear();
    return 0;
}
