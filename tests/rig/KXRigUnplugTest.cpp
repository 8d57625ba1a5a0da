// A wheel unplugged while an application holds its objects, as the README's
// "Threads and lifetimes" describes it: the objects stay valid, queued
// commands still succeed and are dropped, commands written at once fail, the
// input thread ends, and the objects and the device can be ended.
#include <gtest/gtest.h>

#include <string>

#include "support/KXRigTestSupport.h"

namespace {

using namespace KXRigTest;

// Every collection of the default rig's wheel base.
std::vector<std::wstring> WheelCollections()
{
    std::wstring second = KXSim::DefaultRigWheelPath();
    second.replace(second.find(L"col01"), 5, L"col02");
    second.replace(second.find(L"0000#"), 5, L"0001#");
    return {KXSim::DefaultRigWheelPath(), second, KXSim::DefaultRigWheelExtendedPath()};
}

class RigUnplugTest : public RigTest {};

TEST_F(RigUnplugTest, ObjectsOfAnUnpluggedWheelFailSoftlyAndEnd)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pRevs = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    auto* pCommands = Query<IKXCmdWheel>(m_pWheel, KX_INTERFACETYPE_WHEEL);
    auto* pMenu = Query<IKXCmdWheelTuningMenu>(m_pWheel, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    auto* pHud = Query<IKXCmdWheelTelemetry>(m_pWheel, KX_INTERFACETYPE_WHEEL_HUD);
    ASSERT_TRUE(pRevs && pCommands && pMenu && pHud);
    tm_data before = {};
    ASSERT_EQ(pMenu->DataReportRead(&before), KX_SUCCESS);
    ASSERT_EQ(before.Raw[KX_TM_BYTE_USER_SETUP], 1) << "the wheel answered while plugged in";

    KXSim::DebugOutputClear();
    for (const std::wstring& path : WheelCollections())
        KXSim::DeviceRemove(path);
    ASSERT_TRUE(WaitUntil([] { return KXTest::DebugCount("KXThreadInputHandler::Run Read failed! m_bExitRequested:0\n") == 1; }))
        << "the input thread ends with its failed read";

    // Queued commands: accepted, then dropped by the output thread.
    EXPECT_TRUE(pRevs->ItemSetOn(0));
    EXPECT_TRUE(pRevs->SubmitToDevice());
    EXPECT_TRUE(pCommands->SetWheelAngle(540));
    EXPECT_TRUE(pHud->ParameterSet(1, 100.0f, true));
    EXPECT_TRUE(WaitUntil([] { return KXTest::DebugCount("KXWinCmdUsbHid::Write WriteFile failed!") >= 2; }))
        << "each dropped report is logged";
    // Commands written at once fail; a read gives the last data received.
    EXPECT_FALSE(pMenu->DataSave());
    EXPECT_FALSE(pMenu->UserSetupSet(3));
    tm_data after = {};
    EXPECT_EQ(pMenu->DataReportRead(&after), KX_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(after.Raw, after.Raw + KX_TM_DATA_SIZE),
              std::vector<uint8_t>(before.Raw, before.Raw + KX_TM_DATA_SIZE));
    // The device still answers from the settings the driver published.
    KX_DEVICE_INFO info = {};
    EXPECT_TRUE(m_pWheel->GetDeviceInfo(&info));
    EXPECT_EQ(info.dwDeviceType, KX_DEVTYPE_WHEEL);

    // Everything ends, the device too: its final Release does not wait for a
    // wheel that cannot answer.
    pRevs->Release();
    pCommands->Destroy();
    pMenu->Destroy();
    pHud->Destroy();
    m_pWheel->Release();
    m_pWheel = nullptr;
    EXPECT_EQ(KXDeviceEnumerator::EnumerateInstance(1, nullptr), nullptr) << "only the pedals are left";
}

} // namespace
