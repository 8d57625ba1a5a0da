/*
 * Runs the test client's main routine on simulated devices and checks its pauses, traces and open
 * handles.
 */
#include <gtest/gtest.h>

#include "TestClient/KXTestClient.h"
#include "support/KXTestRig.h"

namespace {

class TestClientTest : public KXTest::KXSimTest {};

TEST_F(TestClientTest, NoDeviceGoesStraightToThePause)
{
    EXPECT_EQ(TestClientMain(), 0);
    EXPECT_EQ(KXSim::PauseCount(), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::QueryInterface >>"), 0u);
}

TEST_F(TestClientTest, AddOnsAndNamelessWheelsAreReleasedInTurn)
{
    // Taken before any device is added, so the last check shows that the client closed every
    // handle it opened.
    const size_t handles = KXSim::OpenHandleCount();
    KXTest::AddAddOn(0x1839, L"7&11&0");
    KXTest::AddWheel(0x000A, false); // recognised, but its information cannot be read
    KXTest::AddAddOn(0x1A93, L"7&22&0");
    EXPECT_EQ(TestClientMain(), 0);
    // One message for each of the three devices, including the wheel whose information could not
    // be read.
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"), 3u);
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig\n"), 1u);
    EXPECT_EQ(KXSim::PauseCount(), 1u);
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
}

} // namespace
