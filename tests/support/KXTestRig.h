// Set-ups of the simulated machine shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KXSim.h"

namespace KXTest {

// A wheel base as the simulated machine shows it.
struct SimWheel {
    std::wstring primaryPath;  // col01 (or the only collection)
    std::wstring extendedPath; // col03, lower case, as the kit opens it; empty when single-collection
    std::wstring hardwareKey;  // below HKLM, where the filter driver publishes
};

// Registry values the filter driver publishes for a wheel (raw registry values).
struct WheelSettings {
    uint32_t wheelType = 15;   // registry WheelType (15 maps to wheel type 14)
    uint32_t rimType = 11;     // registry RimType (11 maps to rim type 12)
    uint32_t wheelRotation = 900;
    uint32_t firmwareVersion = 0x0133;
    uint32_t firmwareVersionMotor = 0x0021;
    uint32_t firmwareVersionRim = 0x0042;
    uint32_t systemConfig = 0x02;
    uint32_t autoCenterSpring = 1;
    uint32_t mpsFunction = 1;
    uint32_t deviceModule = 21;
    uint32_t compR8Mode = 0;
};

// Interface path and instance identifier of a maker's HID collection as
// SetupAPI reports them: collection 1 to 3 (COL01...), or 0 for a device
// with one collection; the port part of the instance follows the collection.
std::wstring CollectionPath(uint16_t productId, int collection, const std::wstring& instance);
std::wstring CollectionInstanceId(uint16_t productId, int collection, const std::wstring& instance);

// Adds a wheel base of the product: three collections when the product is
// multi-collection, else one. With a filter driver, publishes the settings.
SimWheel AddWheel(uint16_t productId, bool withFilterDriver = true, const WheelSettings& settings = WheelSettings(),
                  const std::wstring& instance = L"7&2A1B3C4D&0");
// Publishes the settings under the key.
void PublishWheelSettings(const std::wstring& hardwareKey, const WheelSettings& settings);
// Adds an add-on with one collection; returns its interface path.
std::wstring AddAddOn(uint16_t productId, const std::wstring& instance = L"7&1F2E3D4C&0");

// The text logged since the last clear, as narrow text.
std::string DebugText();
// Count of times the text occurs in the debugger output.
size_t DebugCount(const std::string& text);

// Writes recorded on a collection, as built by the test's expectation.
std::vector<uint8_t> Bytes(std::initializer_list<int> bytes);

// Polls the condition (every millisecond) until it holds; false when it did
// not within the time. The one wait of the suite: the deadline is generous,
// a passing test never waits for it.
bool WaitUntil(const std::function<bool()>& condition, unsigned timeoutMs = 5000);

// Every test starts and ends on an empty simulated machine.
class KXSimTest : public ::testing::Test {
protected:
    void SetUp() override { KXSim::Reset(); }
    void TearDown() override { KXSim::Reset(); }
};

} // namespace KXTest
