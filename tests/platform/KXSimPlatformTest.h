// Fixture of the platform tests: an empty simulated machine, and every
// handle a test opens is closed again by its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "KXSim.h"
#include "platform/KXPlatform.h"
#include "support/KXTestRig.h"

namespace KXTest {

class KXSimPlatformTest : public KXSimTest {
protected:
    void SetUp() override
    {
        KXSimTest::SetUp();
        m_handlesAtStart = KXSim::OpenHandleCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(KXSim::OpenHandleCount(), m_handlesAtStart) << "the test left handles open";
        KXSimTest::TearDown();
    }

private:
    size_t m_handlesAtStart = 0;
};

// Milliseconds of real time since the start.
inline long long ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// One ReadFile on a collection, given up after the time: the collection is
// then unplugged so that a read that never completes cannot hang the test.
struct ReadResult {
    bool completed = false; // false: nothing arrived in time
    KXOs::BOOL ok = KXOs::FALSE;
    KXOs::DWORD error = 0;
    std::vector<uint8_t> data;
};

inline ReadResult ReadWithin(KXOs::HANDLE file, const std::wstring& path, size_t size, unsigned timeoutMs = 2000)
{
    ReadResult result;
    std::vector<uint8_t> buffer(size);
    auto read = std::async(std::launch::async, [&] {
        KXOs::DWORD count = 0;
        result.ok = KXOs::ReadFile(file, buffer.data(), static_cast<KXOs::DWORD>(size), &count, nullptr);
        result.error = result.ok ? 0 : KXOs::GetLastError();
        result.data.assign(buffer.begin(), buffer.begin() + count);
    });
    result.completed = read.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    if (!result.completed)
        KXSim::DeviceRemove(path);
    read.wait();
    return result;
}

} // namespace KXTest
