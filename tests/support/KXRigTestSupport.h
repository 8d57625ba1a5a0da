// Set-ups of the virtual rig shared by the rig and test-client tests: rigs
// written as JSON, the kit's wheel on them, and waits on what the devices
// decoded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KXSdk.h"
#include "KXSim.h"
#include "platform/KXPlatform.h"
#include "rig/KXRigLayout.h"
#include "support/KXTestRig.h"

namespace KXRigTest {

// A one-wheel rig: the product with its filter driver and settings (registry
// WheelType and RimType; the other values as the default rig has them).
inline std::string WheelRig(const char* product, int registryWheelType, int registryRimType,
                            const std::string& extra = "", int deviceModule = 21)
{
    return std::string(R"({"devices": [{"product": ")") + product + R"(", "instance": "7&3C3C3C3C&0",
        "settings": {"WheelType": )" + std::to_string(registryWheelType) + R"(, "RimType": )" +
           std::to_string(registryRimType) + R"(, "WheelRotation": 900, "FirmwareVersion": 307,
            "FirmwareVersionMotor": 33, "FirmwareVersionRim": 66, "SystemConfig": 2, "AutoCenterSpring": 1,
            "MPSFunction": 1, "DeviceModule": )" +
           std::to_string(deviceModule) + R"(, "CompR8Mode": 0})" +
           extra + "}]}";
}

inline void RigLoad(const std::string& json)
{
    std::string error;
    ASSERT_TRUE(KXSim::RigLoadText(json, "test.json", &error)) << error;
}

using KXTest::WaitUntil;

// Writes one report to a collection as the kit's channel would.
inline void WriteRaw(const std::wstring& path, const std::vector<uint8_t>& report)
{
    KXOs::HANDLE file = KXOs::CreateFileW(path.c_str(), KXOs::GENERIC_READ | KXOs::GENERIC_WRITE,
                                          KXOs::FILE_SHARE_READ | KXOs::FILE_SHARE_WRITE, nullptr, KXOs::OPEN_EXISTING,
                                          0, nullptr);
    ASSERT_NE(file, KXOs::INVALID_HANDLE_VALUE);
    KXOs::DWORD written = 0;
    EXPECT_EQ(KXOs::WriteFile(file, report.data(), static_cast<KXOs::DWORD>(report.size()), &written, nullptr),
              KXOs::TRUE);
    KXOs::CloseHandle(file);
}


// The built-in rig, but its displays subscribe only when a test asks them to
// (KXSim::HudSubscriptionsSend): for tests whose HUD callbacks must follow
// from their own steps alone. Same devices and paths as LoadDefaultRig.
inline void DefaultRigLoadWithHudOnRequest()
{
    std::string text = KXRig::g_kxSimDefaultRigJson;
    const std::string from = "\"send\": \"telemetry-enabled\"";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "the built-in rig names its HUD send mode";
    text.replace(at, from.size(), "\"send\": \"on-request\"");
    RigLoad(text);
}


inline KXSim::RigDeviceState State(const std::string& label = "wheel")
{
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
        if (state.label == label)
            return state;
    }
    ADD_FAILURE() << "no device labelled " << label;
    return KXSim::RigDeviceState();
}

inline bool WaitForState(const std::function<bool(const KXSim::RigDeviceState&)>& condition,
                         const std::string& label = "wheel")
{
    return WaitUntil([&] { return condition(State(label)); });
}

// Waits until the devices have received nothing for a while: every report
// the kit had queued has been written by then.
inline void Quiet(unsigned quietMs = 60)
{
    uint64_t cursor = 0;
    const std::vector<KXSim::RigEvent> all = KXSim::RigEvents();
    if (!all.empty())
        cursor = all.back().sequence;
    for (int round = 0; round < 100; ++round) {
        const std::vector<KXSim::RigEvent> events = KXSim::RigEventsSince(cursor, quietMs);
        if (events.empty())
            return;
        cursor = events.back().sequence;
    }
}

// The journal's texts for one device, from the events received (sent: the
// device's own reports too).
inline std::vector<std::string> Texts(const std::string& label = "wheel", bool bSent = false)
{
    std::vector<std::string> texts;
    for (const KXSim::RigEvent& event : KXSim::RigEvents()) {
        if (event.device == label && (bSent || !event.sent))
            texts.push_back(event.text);
    }
    return texts;
}

// The texts that begin with the prefix, in order.
inline std::vector<std::string> TextsStarting(const std::string& prefix, const std::string& label = "wheel")
{
    std::vector<std::string> texts;
    for (const std::string& text : Texts(label)) {
        if (text.rfind(prefix, 0) == 0)
            texts.push_back(text);
    }
    return texts;
}

// How many devices the kit recognises.
inline int32_t DeviceCount()
{
    int32_t count = 0;
    while (IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(count, nullptr)) {
        pDevice->Release();
        ++count;
    }
    return count;
}

// The first device of the type, as the kit enumerates it (null when none).
inline IKXDevice* DeviceOpen(int32_t deviceType)
{
    for (int32_t index = 0;; ++index) {
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, nullptr);
        if (pDevice == nullptr)
            return nullptr;
        KX_DEVICE_INFO info = {};
        if (pDevice->GetDeviceInfo(&info) && info.dwDeviceType == deviceType)
            return pDevice;
        pDevice->Release();
    }
}

template <typename T>
T* Query(IKXDevice* pDevice, uint32_t interfaceType)
{
    void* pInterface = nullptr;
    EXPECT_EQ(pDevice->QueryInterface(interfaceType, &pInterface), KX_SUCCESS) << "interface " << interfaceType;
    return static_cast<T*>(pInterface);
}

// Every test starts on a fresh built-in rig whose displays subscribe when the
// test asks them to (every HUD callback follows from the test's own steps);
// m_handlesAtStart is the handle count before the rig's devices were opened.
class DefaultRigTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        m_handlesAtStart = KXSim::OpenHandleCount();
        DefaultRigLoadWithHudOnRequest();
    }

    size_t m_handlesAtStart = 0;
};

// Every test starts on an empty machine and a fresh journal.
class RigTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXSimTest::SetUp();
        KXSim::RigEventsClear();
    }
    void TearDown() override
    {
        if (m_pWheel != nullptr)
            m_pWheel->Release();
        KXSimTest::TearDown();
    }

    // Opens the rig's wheel and waits until its start-up reports are in.
    IKXDevice* WheelOpen()
    {
        m_pWheel = DeviceOpen(KX_DEVTYPE_WHEEL);
        EXPECT_NE(m_pWheel, nullptr);
        Quiet();
        KXSim::RigEventsClear();
        return m_pWheel;
    }

    IKXDevice* m_pWheel = nullptr;
};

} // namespace KXRigTest
