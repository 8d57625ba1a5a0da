/*
 * Builds the simulated machine the tests run on and gives them helpers to observe it. AddWheel
 * registers a wheel's collections, derives their paths and, with a filter driver, tells the
 * simulator where the settings lie before PublishWheelSettings writes them there. The instance id
 * and the path of a collection come from two functions that must stay in step, since DeviceAdd
 * takes both for one device.
 */
#include "support/KXTestRig.h"

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <thread>

#include "rig/KXRigProducts.h"

namespace KXTest {
namespace {

const wchar_t kHidClass[] = L"{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Whether the device shows three collections is the device's own fact, so
// it comes from the rig's product table and not from the kit's catalogue.
bool IsMultiCollection(uint16_t productId)
{
    return KXRig::RigProductFind(productId).collections == 3;
}

std::wstring Hex4(uint16_t value, bool upper)
{
    wchar_t text[8];
    std::swprintf(text, 8, upper ? L"%04X" : L"%04x", value);
    return text;
}

std::wstring Lower(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace

void PublishWheelSettings(const std::wstring& key, const WheelSettings& s)
{
    KXSim::RegSetDword(KXSim::HKLM, key, L"WheelType", s.wheelType);
    KXSim::RegSetDword(KXSim::HKLM, key, L"RimType", s.rimType);
    KXSim::RegSetDword(KXSim::HKLM, key, L"WheelRotation", s.wheelRotation);
    KXSim::RegSetDword(KXSim::HKLM, key, L"FirmwareVersion", s.firmwareVersion);
    KXSim::RegSetDword(KXSim::HKLM, key, L"FirmwareVersionMotor", s.firmwareVersionMotor);
    KXSim::RegSetDword(KXSim::HKLM, key, L"FirmwareVersionRim", s.firmwareVersionRim);
    KXSim::RegSetDword(KXSim::HKLM, key, L"SystemConfig", s.systemConfig);
    KXSim::RegSetDword(KXSim::HKLM, key, L"AutoCenterSpring", s.autoCenterSpring);
    KXSim::RegSetDword(KXSim::HKLM, key, L"MPSFunction", s.mpsFunction);
    KXSim::RegSetDword(KXSim::HKLM, key, L"DeviceModule", s.deviceModule);
    KXSim::RegSetDword(KXSim::HKLM, key, L"CompR8Mode", s.compR8Mode);
}

std::wstring CollectionPath(uint16_t productId, int collection, const std::wstring& instance)
{
    // Collection 0 has no col part and port 0000. Otherwise the port is one below the collection,
    // so collection 3 gives &col03 and &0002.
    const std::wstring part = collection == 0 ? L"" : L"&col0" + std::to_wstring(collection);
    const std::wstring port = L"&000" + std::to_wstring(collection == 0 ? 0 : collection - 1);
    return L"\\\\?\\hid#vid_3e9a&pid_" + Hex4(productId, false) + part + L"#" + Lower(instance) + port + L"#" +
           kHidClass;
}

std::wstring CollectionInstanceId(uint16_t productId, int collection, const std::wstring& instance)
{
    const std::wstring part = collection == 0 ? L"" : L"&COL0" + std::to_wstring(collection);
    const std::wstring port = L"&000" + std::to_wstring(collection == 0 ? 0 : collection - 1);
    return L"HID\\VID_3E9A&PID_" + Hex4(productId, true) + part + L"\\" + instance + port;
}

SimWheel AddWheel(uint16_t productId, bool withFilterDriver, const WheelSettings& settings,
                  const std::wstring& instance)
{
    SimWheel wheel;
    const bool multi = IsMultiCollection(productId);
    // Runs from 1 to 3 for a multi-collection product, and once with 0 otherwise.
    for (int collection = multi ? 1 : 0; collection <= (multi ? 3 : 0); ++collection)
        KXSim::DeviceAdd(CollectionInstanceId(productId, collection, instance),
                         CollectionPath(productId, collection, instance));
    wheel.primaryPath = CollectionPath(productId, multi ? 1 : 0, instance);
    if (multi)
        wheel.extendedPath = CollectionPath(productId, 3, instance);
    // The key has neither the collection part nor the port, so a wheel's collections share it; it
    // keeps the instance's case, which the path lowers.
    wheel.hardwareKey = L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_" + Hex4(productId, true) + L"\\" +
                        instance + L"\\Device Parameters";
    if (withFilterDriver) {
        // The driver is given the full registry path, while the settings are written relative to
        // HKLM, so the prefix is added only here.
        KXSim::FilterDriverSet(L"\\REGISTRY\\MACHINE\\" + wheel.hardwareKey);
        PublishWheelSettings(wheel.hardwareKey, settings);
    }
    return wheel;
}

std::wstring AddAddOn(uint16_t productId, const std::wstring& instance)
{
    KXSim::DeviceAdd(CollectionInstanceId(productId, 0, instance), CollectionPath(productId, 0, instance));
    return CollectionPath(productId, 0, instance);
}

std::string DebugText()
{
    std::wstring wide = KXSim::DebugOutput();
    std::string narrow;
    narrow.reserve(wide.size());
    // Each character is cut to its low byte, which keeps ASCII text intact but no wider character.
    for (wchar_t c : wide)
        narrow.push_back(static_cast<char>(c));
    return narrow;
}

size_t DebugCount(const std::string& text)
{
    const std::string all = DebugText();
    size_t count = 0;
    // The search resumes after each match, so "aa" counts twice in "aaaa". The text must not be
    // empty, or the position would never advance.
    for (size_t pos = all.find(text); pos != std::string::npos; pos = all.find(text, pos + text.size()))
        ++count;
    return count;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

bool WaitUntil(const std::function<bool()>& condition, unsigned timeoutMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it runs at least once even with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace KXTest
