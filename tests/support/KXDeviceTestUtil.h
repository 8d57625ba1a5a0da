// Opening simulated devices through the enumerator, for the device tests.
#pragma once

#include <gtest/gtest.h>

#include "IKXDevice.h"
#include "KXDeviceEnumerator.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXTestRig.h"

namespace KXTest {

// The first recognised device, as the kit's device object.
inline KXDeviceBaseCommon* OpenFirstDevice()
{
    IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    return static_cast<KXDeviceBaseCommon*>(pDevice);
}

// Waits until the output thread has written at least count reports to the
// collection, then forgets every write.
inline void SettleWrites(const std::wstring& path, size_t count)
{
    EXPECT_TRUE(KXSim::WaitForWrites(path, count, 2000));
    KXSim::WritesClear();
}

} // namespace KXTest
