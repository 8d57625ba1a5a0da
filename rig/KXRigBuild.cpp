// Building rigs into the machine: the devices' collections in bus order,
// the settings the filter driver publishes, the other registry values, and a
// firmware model per device, all through KXSim's calls. Also the rig chosen
// at start-up, the built-in default rig, and the models' list, which a Reset
// of the machine empties.
#include "rig/KXRigLayout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>

#include "KXDeviceTypes.h"
#include "rig/KXRigDeviceModel.h"
#include "rig/KXRigJournal.h"
#include "rig/KXRigProducts.h"

namespace KXRig {
namespace {

// Ends the path of each collection. The GUID is the Windows device interface class for HID, in the
// lower case the rest of the path is written in.
constexpr wchar_t kHidClassSuffix[] = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// The kernel's name for HKLM. DeviceBuild puts it before the same key it hands to RegSetDword, so
// the driver's settings path and the registry values name one place.
constexpr wchar_t kKernelMachinePrefix[] = L"\\REGISTRY\\MACHINE\\";

// Four hex digits with leading zeros: product 6 gives "0006". A uint16_t never needs more than
// four, so the buffer has room for the terminator.
std::wstring Hex4(uint16_t value, bool bUpper)
{
    wchar_t text[8];
    std::swprintf(text, 8, bUpper ? L"%04X" : L"%04x", static_cast<unsigned>(value));
    return text;
}

// "&COL02" for collection 2, nothing for the only collection; the port part
// of the instance follows the collection (0000 to 0002).
std::wstring CollectionPart(int collection, bool bUpper)
{
    if (collection == 0)
        return L"";
    // Adds one digit to '0', so the collection number must stay below 10.
    return std::wstring(bUpper ? L"&COL0" : L"&col0") + static_cast<wchar_t>(L'0' + collection);
}

// Ports count from 0 and collections from 1: collection 3 gives "&0002". The only collection (0)
// and collection 1 both give "&0000".
std::wstring PortPart(int collection)
{
    return std::wstring(L"&000") + static_cast<wchar_t>(L'0' + (collection == 0 ? 0 : collection - 1));
}

// The firmware models of the rig's devices, in bus order.
class RigModels {
public:
    void Add(std::shared_ptr<DeviceModel> model)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_models.push_back(std::move(model));
    }
    // Returns a copy, so callers can use the models without holding the list's lock, and the
    // shared pointers keep each model alive if a Reset empties the list meanwhile.
    std::vector<std::shared_ptr<DeviceModel>> All()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_models;
    }
    // HasPath compares with keys the model lowered when it was built, so the argument is lowered
    // the same way and letter case does not matter. The path of any of a device's collections
    // finds it.
    std::shared_ptr<DeviceModel> Find(const std::wstring& interfacePath)
    {
        const std::wstring key = RigLower(interfacePath);
        std::lock_guard<std::mutex> lock(m_mx);
        for (const auto& model : m_models) {
            if (model->HasPath(key))
                return model;
        }
        return nullptr;
    }
    // With two devices of one product, the one earlier in bus order is returned each time and the
    // later one is not reachable here.
    std::shared_ptr<DeviceModel> FindProduct(uint16_t productId)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        for (const auto& model : m_models) {
            if (model->ProductId() == productId)
                return model;
        }
        return nullptr;
    }
    // Drops only the list's references. A model lives on while a write hook or a caller still
    // holds it.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_models.clear();
    }

private:
    std::mutex m_mx;
    std::vector<std::shared_ptr<DeviceModel>> m_models;
};

RigModels& TheModels()
{
    // Never destroyed, like the machine whose hooks hold the models.
    static RigModels* const models = new RigModels();
    return *models;
}

// The machine's Reset empties the rig with it.
void RigClear()
{
    TheModels().Clear();
    TheRigJournal().Clear();
    RecordedAnswersSet(false);
}

// The static's initialisation runs once, so RigClear is registered a single time however many rigs
// are built. RigRecordedAnswers calls this too, because its flag can be set before any rig exists
// and a Reset must still clear it.
void ResetHookInstall()
{
    static const bool installed = (KXSim::OnReset(RigClear), true);
    (void)installed;
}

// One collection gives {0}, three give {1, 2, 3}. DeviceBuild relies on getting the same order
// from every call.
std::vector<int> Collections(const RigDeviceLayout& device)
{
    if (device.collections == 1)
        return {0};
    std::vector<int> collections;
    for (int c = 1; c <= device.collections; ++c)
        collections.push_back(c);
    return collections;
}

// The ending is compared with case: for "my.json" (7 characters) the comparison starts at 7 - 5 =
// 2. A bare ".json" is no file name, because the text must be longer than the ending.
bool IsRigFileSetting(const std::string& rig)
{
    const std::string suffix = ".json";
    return rig.find_first_of("/\\") != std::string::npos ||
           (rig.size() > suffix.size() && rig.compare(rig.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Appends to *text, so the caller passes an empty string; error must not be null. After a failed
// read *text may hold the part that was read.
bool FileRead(const std::string& path, std::string* text, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "rig file \"" + path + "\" cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text->append(buffer, count);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
    // it has to be asked before fclose.
    const bool bFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (bFailed)
        *error = "rig file \"" + path + "\" cannot be read";
    return !bFailed;
}

// Puts one device on the bus, then its registry settings, the driver, and last the model with its
// write hooks. The paths collected in the first loop are the ones the model and the hooks use.
void DeviceBuild(const RigDeviceLayout& device)
{
    std::vector<std::wstring> paths;
    for (int collection : Collections(device)) {
        paths.push_back(RigCollectionPath(device, collection));
        KXSim::DeviceAdd(RigCollectionInstanceId(device, collection), paths.back());
    }
    const std::wstring key = RigHardwareKey(device);
    for (const RigSetting& setting : device.settings)
        KXSim::RegSetDword(KXSim::HKLM, key, setting.name, setting.value);
    if (device.filterDriver) {
        // The driver answers for this device alone, as if newly installed.
        KXSim::FilterDriverRemove();
        // As the previous driver is removed first, the last device in the layout with filterDriver
        // set is the one the driver answers for.
        KXSim::FilterDriverSet(kKernelMachinePrefix + key);
    }
    // Without firmware the device is on the bus but has no model and no hook, so RigDevices does
    // not list it.
    if (!device.firmware)
        return;
    auto model = std::make_shared<DeviceModel>(device, paths);
    TheModels().Add(model);
    const std::vector<int> collections = Collections(device);
    for (size_t i = 0; i < collections.size(); ++i) {
        const int collection = collections[i];
        // The hook holds the model by shared pointer, so the model outlives its removal from the
        // list for as long as the hook exists. paths[i] belongs to collections[i] because both
        // were filled in the order Collections gives.
        KXSim::OnWrite(paths[i], [model, collection](const std::vector<uint8_t>& report) {
            model->ReportWritten(collection, report);
        });
    }
}

// The first device of the type in bus order, or null. The pointer leads into the static default
// layout and stays valid until the program ends.
const RigDeviceLayout* DefaultRigDevice(int32_t deviceType)
{
    for (const RigDeviceLayout& device : DefaultRigLayout().devices) {
        if (RigProductFind(device.productId).deviceType == deviceType)
            return &device;
    }
    return nullptr;
}

// Null when the product has no model or its first model lacks the collection, which both replay
// calls report as false. The check matters because ReportWritten itself does not refuse a wrong
// collection number.
std::shared_ptr<DeviceModel> RecordedDevice(uint16_t productId, int32_t collection)
{
    std::shared_ptr<DeviceModel> model = TheModels().FindProduct(productId);
    return model && model->HasCollection(collection) ? model : nullptr;
}

} // namespace

std::wstring RigLower(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// Collection 3 of product 0006 gives "...&pid_0006&col03#", the instance in lower case, then
// "&0002" and the class suffix. Pass 0 for a single-collection device, which leaves out the "&col"
// part.
std::wstring RigCollectionPath(const RigDeviceLayout& device, int collection)
{
    return L"\\\\?\\hid#vid_" + Hex4(device.vendorId, false) + L"&pid_" + Hex4(device.productId, false) +
           CollectionPart(collection, false) + L"#" + RigLower(device.instance) + PortPart(collection) + kHidClassSuffix;
}

// Built from the same parts as the path, but in upper case, with the instance as the layout spells
// it, backslashes as separators and no class suffix.
std::wstring RigCollectionInstanceId(const RigDeviceLayout& device, int collection)
{
    return L"HID\\VID_" + Hex4(device.vendorId, true) + L"&PID_" + Hex4(device.productId, true) +
           CollectionPart(collection, true) + L"\\" + device.instance + PortPart(collection);
}

// Empty unless the device has exactly three collections; DeviceModel::HasTuningMenu takes the
// empty path to mean there is no extended collection.
std::wstring RigExtendedPath(const RigDeviceLayout& device)
{
    return device.collections == 3 ? RigCollectionPath(device, 3) : std::wstring();
}

// Has neither a collection nor a port part, so all collections of a device share one key.
std::wstring RigHardwareKey(const RigDeviceLayout& device)
{
    return L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_" + Hex4(device.vendorId, true) + L"&PID_" +
           Hex4(device.productId, true) + L"\\" + device.instance + L"\\Device Parameters";
}

// Adds to whatever the machine already holds. The reset hook is installed before the first model
// enters the list, so a later Reset is sure to empty it.
void RigBuild(const RigLayout& layout)
{
    ResetHookInstall();
    for (const RigDeviceLayout& device : layout.devices)
        DeviceBuild(device);
    for (const RigRegistryValue& value : layout.registry)
        KXSim::RegSetDword(value.hive, value.key, value.name, value.value);
}

// Parsed once, on first use, and kept. On an error the layout is replaced by an empty one, so
// nothing from a half-finished parse is built and the DefaultRig path calls return empty strings.
const RigLayout& DefaultRigLayout()
{
    static const RigLayout layout = [] {
        RigLayout parsed;
        std::string error;
        if (!RigParse(g_kxSimDefaultRigJson, "rigs/default.json (built in)", &parsed, &error)) {
            std::fprintf(stderr, "KXSim: %s; the built-in rig is empty.\n", error.c_str());
            parsed = RigLayout();
        }
        return parsed;
    }();
    return layout;
}

} // namespace KXRig

namespace KXSim {

using namespace KXRig;

void RigFromSetting(const char* rig)
{
    if (rig == nullptr || rig[0] == '\0' || std::strcmp(rig, "default") == 0) {
        RigBuild(DefaultRigLayout());
        return;
    }
    if (std::strcmp(rig, "empty") == 0)
        return;
    // The fixed names were matched first, exactly and with case, so "Default" ends up here as
    // unknown, while "./default" counts as a file.
    if (!IsRigFileSetting(rig)) {
        std::fprintf(stderr, "KXSim: unknown rig \"%s\" in KX_SIM_RIG; the machine starts empty.\n", rig);
        return;
    }
    std::string text;
    std::string error;
    RigLayout layout;
    // RigParse runs only if the file was read, so error holds the message of the one step that
    // failed.
    if (!FileRead(rig, &text, &error) || !RigParse(text, rig, &layout, &error)) {
        std::fprintf(stderr, "KXSim: %s; the machine starts empty.\n", error.c_str());
        return;
    }
    RigBuild(layout);
}

bool RigLoadText(const std::string& text, const std::string& name, std::string* error)
{
    RigLayout layout;
    std::string message;
    // Parsing fills a local layout and the machine is touched only after it succeeds; this is what
    // keeps a faulty rig from being added in part.
    if (!RigParse(text, name, &layout, &message)) {
        if (error != nullptr)
            *error = message;
        return false;
    }
    RigBuild(layout);
    return true;
}

bool RigLoadFile(const std::string& path, std::string* error)
{
    std::string text;
    std::string message;
    if (!FileRead(path, &text, &message)) {
        if (error != nullptr)
            *error = message;
        return false;
    }
    return RigLoadText(text, path, error);
}

void LoadDefaultRig()
{
    RigBuild(DefaultRigLayout());
}

std::wstring DefaultRigWheelPath()
{
    const RigDeviceLayout* wheel = DefaultRigDevice(KX_DEVTYPE_WHEEL);
    // RigCollectionPath wants 0 for a single-collection device; passing 1 would add "&col01" and
    // give a path DeviceBuild never registered.
    return wheel == nullptr ? std::wstring() : RigCollectionPath(*wheel, wheel->collections == 1 ? 0 : 1);
}

std::wstring DefaultRigWheelExtendedPath()
{
    const RigDeviceLayout* wheel = DefaultRigDevice(KX_DEVTYPE_WHEEL);
    return wheel == nullptr ? std::wstring() : RigExtendedPath(*wheel);
}

std::wstring DefaultRigPedalsPath()
{
    const RigDeviceLayout* pedals = DefaultRigDevice(KX_DEVTYPE_PEDALS);
    return pedals == nullptr ? std::wstring() : RigCollectionPath(*pedals, pedals->collections == 1 ? 0 : 1);
}

std::wstring DefaultRigWheelHardwareKey()
{
    const RigDeviceLayout* wheel = DefaultRigDevice(KX_DEVTYPE_WHEEL);
    return wheel == nullptr ? std::wstring() : RigHardwareKey(*wheel);
}

// Each model is copied under its own lock, one after another, so the states of two devices may be
// from slightly different moments.
std::vector<RigDeviceState> RigDevices()
{
    std::vector<RigDeviceState> states;
    for (const auto& model : TheModels().All())
        states.push_back(model->State());
    return states;
}

bool RigDeviceStateGet(const std::wstring& interfacePath, RigDeviceState* state)
{
    std::shared_ptr<DeviceModel> model = TheModels().Find(interfacePath);
    // A null state also gives false, even when the path belongs to a modelled device.
    if (!model || state == nullptr)
        return false;
    *state = model->State();
    return true;
}

std::vector<RigEvent> RigEvents()
{
    return TheRigJournal().Events();
}

std::vector<RigEvent> RigEventsSince(uint64_t sequence, unsigned timeoutMs)
{
    return TheRigJournal().Since(sequence, timeoutMs);
}

void RigEventsClear()
{
    TheRigJournal().Clear();
}

uint64_t RigLastSequence()
{
    return TheRigJournal().LastSequence();
}

bool HudSubscriptionsSend(const std::wstring& interfacePath)
{
    std::shared_ptr<DeviceModel> model = TheModels().Find(interfacePath);
    return model && model->HudSubscriptionsSend();
}

void RigRecordedAnswers(bool recorded)
{
    ResetHookInstall();
    RecordedAnswersSet(recorded);
}

bool RigReportWritten(uint16_t productId, int32_t collection, const std::vector<uint8_t>& report)
{
    std::shared_ptr<DeviceModel> model = RecordedDevice(productId, collection);
    if (model)
        model->ReportWritten(collection, report);
    return model != nullptr;
}

bool RigReportSent(uint16_t productId, int32_t collection, const std::vector<uint8_t>& report)
{
    std::shared_ptr<DeviceModel> model = RecordedDevice(productId, collection);
    if (model)
        model->ReportSent(collection, report);
    return model != nullptr;
}

} // namespace KXSim
