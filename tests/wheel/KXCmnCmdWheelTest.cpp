/*
 * Checks the exact 8-byte reports that the wheel commands put on the primary path, and the values
 * they read back from the driver's registry key. Each test gets the command object from an opened
 * device, calls it, and compares the complete list of writes in order. Destroy is part of what is
 * tested, since it sends reports of its own to put the start-up state back; it has to come before
 * the fixture releases the device.
 */
#include <gtest/gtest.h>

#include "IKXCmdWheel.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "support/KXDeviceTestUtil.h"

namespace {

using KXTest::Bytes;
using Writes = std::vector<std::vector<uint8_t>>;

class WheelCommandsTest : public KXTest::KXSimTest {
protected:
    IKXCmdWheel* Open(uint16_t productId = 0x0006, const KXTest::WheelSettings& settings = KXTest::WheelSettings())
    {
        m_wheel = KXTest::AddWheel(productId, true, settings);
        m_device = KXTest::OpenFirstDevice();
        EXPECT_NE(m_device, nullptr);
        // Opening the device causes writes too. They are waited for and set aside here, so that
        // Sent returns just what the test's own commands wrote.
        KXTest::SettleWrites(m_wheel.primaryPath, 3);
        IKXCmdWheel* commands = nullptr;
        EXPECT_EQ(m_device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&commands)), KX_SUCCESS);
        return commands;
    }
    Writes Sent(size_t count)
    {
        // Writes reach the simulation with a delay, so the expected number is waited for first.
        // The full list is returned and any extra report makes the comparison fail.
        EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, count, 2000));
        return KXSim::Writes(m_wheel.primaryPath);
    }
    void TearDown() override
    {
        if (m_device != nullptr)
            m_device->Release();
        KXTest::KXSimTest::TearDown();
    }
    KXTest::SimWheel m_wheel;
    KXDeviceBaseCommon* m_device = nullptr;
};

TEST_F(WheelCommandsTest, WheelAngleIsRaisedTo90AndSentAsItsLow16Bits)
{
    IKXCmdWheel* commands = Open();
    struct Case {
        int32_t angle;
        uint8_t low;
        uint8_t high;
    };
    // The angle is sent low byte first. 45 and -5 are raised to 90, or 0x5A. There is no upper
    // limit: 70000 is 0x11170, of which the low 16 bits 0x1170 go out as 70 11.
    const Case cases[] = {{900, 0x84, 0x03}, {45, 0x5A, 0x00}, {-5, 0x5A, 0x00}, {90, 0x5A, 0x00}, {70000, 0x70, 0x11}};
    Writes expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(commands->SetWheelAngle(c.angle));
        expected.push_back(Bytes({1, 0xF8, 0x81, c.low, c.high, 0, 0, 0}));
    }
    EXPECT_EQ(Sent(expected.size()), expected);
    commands->Destroy();
}

TEST_F(WheelCommandsTest, AutocenterOnlyForExactlyOne)
{
    IKXCmdWheel* commands = Open();
    // 0xF4 switches the spring on and 0xF5 switches it off; 2 counts as off just as 0 does.
    EXPECT_TRUE(commands->SetAutocenter(1));
    EXPECT_TRUE(commands->SetAutocenter(2));
    EXPECT_TRUE(commands->SetAutocenter(0));
    EXPECT_EQ(Sent(3), (Writes{Bytes({1, 0xF4, 0, 0, 0, 0, 0, 0}), Bytes({1, 0xF5, 0, 0, 0, 0, 0, 0}),
                               Bytes({1, 0xF5, 0, 0, 0, 0, 0, 0})}));
    // The answer is the driver's value, not the last command.
    KXSim::RegSetDword(KXSim::HKLM, m_wheel.hardwareKey, L"AutoCenterSpring", 1);
    EXPECT_TRUE(commands->IsAutocenter());
    KXSim::RegSetDword(KXSim::HKLM, m_wheel.hardwareKey, L"AutoCenterSpring", 0);
    EXPECT_FALSE(commands->IsAutocenter());
    commands->Destroy();
}

TEST_F(WheelCommandsTest, MpsFunctionSendsItsLowByte)
{
    IKXCmdWheel* commands = Open();
    EXPECT_TRUE(commands->SetMpsFunction(0x1234));
    EXPECT_EQ(Sent(1), (Writes{Bytes({1, 0xF8, 0x09, 0x01, 0x17, 0x34, 0, 0})}));
    KXSim::RegSetDword(KXSim::HKLM, m_wheel.hardwareKey, L"MPSFunction", 4);
    EXPECT_EQ(commands->MpsFunctionGet(), 4u);
    commands->Destroy();
}

TEST_F(WheelCommandsTest, DestroyRestoresTheStartUpRotationAndMpsFunction)
{
    KXTest::WheelSettings settings;
    settings.wheelRotation = 540;
    IKXCmdWheel* commands = Open(0x0006, settings);
    commands->SetWheelAngle(1080);
    commands->Destroy();
    // 1080 is 0x0438 and goes out as 38 04. Destroy then sends the 540 found at start-up, 0x021C
    // as 1C 02, and the MPS report after it.
    EXPECT_EQ(Sent(3), (Writes{Bytes({1, 0xF8, 0x81, 0x38, 0x04, 0, 0, 0}), Bytes({1, 0xF8, 0x81, 0x1C, 0x02, 0, 0, 0}),
                               Bytes({1, 0xF8, 0x09, 0x01, 0x17, 0x01, 0, 0})}));
    // The command object's reference on the device is gone, which leaves the one held by the
    // fixture.
    EXPECT_EQ(m_device->RefCountGet(), 1);
    EXPECT_EQ(KXTest::DebugCount("KXCmnCmdWheel::~KXCmnCmdWheel exited.\n"), 1u);
}

TEST_F(WheelCommandsTest, DestroyWithUnreadableRotationUses900)
{
    IKXCmdWheel* commands = nullptr;
    {
        m_wheel = KXTest::AddWheel(0x0006);
        // The rotation is read when the device is opened, so it has to be deleted before that.
        // This is why the test can't use the fixture's Open. 900 then stands in, sent as 84 03.
        KXSim::RegDeleteValue(KXSim::HKLM, m_wheel.hardwareKey, L"WheelRotation");
        m_device = KXTest::OpenFirstDevice();
        ASSERT_NE(m_device, nullptr);
        KXTest::SettleWrites(m_wheel.primaryPath, 3);
        ASSERT_EQ(m_device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&commands)), KX_SUCCESS);
    }
    commands->Destroy();
    EXPECT_EQ(Sent(2), (Writes{Bytes({1, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0}), Bytes({1, 0xF8, 0x09, 0x01, 0x17, 0x01, 0, 0})}));
}

TEST_F(WheelCommandsTest, WheelWithoutStoreStillSendsAngleAndAutocenter)
{
    // Product 000A with a lower-case path has no product id, hence no store.
    m_wheel = KXTest::AddWheel(0x000A);
    m_device = KXTest::OpenFirstDevice();
    ASSERT_NE(m_device, nullptr);
    KXTest::SettleWrites(m_wheel.primaryPath, 1);
    IKXCmdWheel* commands = nullptr;
    ASSERT_EQ(m_device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&commands)), KX_SUCCESS);
    // The command object is still handed out when the store can't be had; the failure shows up
    // only in the log and in the calls that depend on the store.
    EXPECT_EQ(KXTest::DebugCount("KXCmnCmdWheel::KXCmnCmdWheel QueryInterface KX_INTERFACETYPE_WHEEL_CONFIG failed!\n"), 1u);
    EXPECT_FALSE(commands->IsAutocenter());
    EXPECT_FALSE(commands->SetMpsFunction(2));
    EXPECT_EQ(commands->MpsFunctionGet(), 0u);
    EXPECT_TRUE(commands->SetAutocenter(1));
    EXPECT_TRUE(commands->SetWheelAngle(900));
    commands->Destroy(); // no rotation to restore; the MPS report needs the store
    // Just two reports go out, and their first byte is 0 here where the other wheel sends 1.
    EXPECT_EQ(Sent(2), (Writes{Bytes({0, 0xF4, 0, 0, 0, 0, 0, 0}), Bytes({0, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0})}));
    EXPECT_EQ(KXTest::DebugCount("KXCmnCmdWheel::SetMpsFunction NULL == m_pICmdWheelConfig!\n"), 3u);
}

} // namespace
