/*
 * Checks reading and writing of 32-bit registry settings against a simulated registry. A test
 * seeds or locks a hive through KXSim, calls RegistrySettingGet or RegistrySettingSet, and judges
 * the return value, the caller's variable, the simulated store and the debug text. The last
 * argument of RegistrySettingGet picks the hive: true reads HKCU, false HKLM.
 */
#include <gtest/gtest.h>

#include "core/KXRegistry.h"
#include "support/KXTestRig.h"

namespace {

class RegistryTest : public KXTest::KXSimTest {};

const wchar_t kKey[] = L"SYSTEM\\Test\\Wheel";

TEST_F(RegistryTest, ReadsFourByteValuesAndKeepsThePresetOtherwise)
{
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"WheelRotation", 900);
    // Eight bytes do not fit the four-byte destination, so this read fails; together with the
    // missing value it makes the count of 2 below.
    KXSim::RegSetValue(KXSim::HKLM, kKey, L"Big", 11, {1, 2, 3, 4, 5, 6, 7, 8});
    KXSim::RegSetValue(KXSim::HKLM, kKey, L"Short", 3, {0x34, 0x12});
    const size_t handles = KXSim::OpenHandleCount();

    uint32_t value = 1;
    // The case differs from the seeded name, so the lookup has to ignore case.
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(kKey, L"wheelrotation", &value, false));
    EXPECT_EQ(value, 900u);
    value = 7;
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(kKey, L"Missing", &value, false));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(kKey, L"Big", &value, false));
    // Two stored bytes replace only the low half: 0xAAAA0000 becomes 0xAAAA1234. The upper half is
    // whatever the caller preset.
    value = 0xAAAA0000;
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(kKey, L"Short", &value, false));
    EXPECT_EQ(value, 0xAAAA1234u);
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
    EXPECT_EQ(KXTest::DebugCount(">> [KXUtil::Windows::RegistrySettingGet] RegQueryValueEx Failed! "), 2u);
}

TEST_F(RegistryTest, CurrentUserIsItsOwnHive)
{
    KXSim::RegSetDword(KXSim::HKCU, kKey, L"Value", 5);
    uint32_t value = 0;
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(kKey, L"Value", &value, false));
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(kKey, L"Value", &value, true));
    EXPECT_EQ(value, 5u);
}

TEST_F(RegistryTest, ReadingCreatesAMissingKeyUnlessTheHiveRefuses)
{
    uint32_t value = 3;
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(L"SOFTWARE\\New", L"Value", &value, false));
    // The read returned false for want of a value, yet it left the key behind, because it opens
    // keys with a create call.
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"SOFTWARE\\New"));

    KXSim::RegSetReadOnly(KXSim::HKLM, true);
    KXSim::DebugOutputClear();
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(L"SOFTWARE\\Other", L"Value", &value, false));
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, L"SOFTWARE\\Other"));
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(KXTest::DebugCount(">> [KXUtil::Windows::RegistrySettingGet] RegCreateKeyEx Failed! "), 1u);
}

TEST_F(RegistryTest, WritesAValueAndCreatesItsKey)
{
    const uint32_t value = 0x11223344;
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingSet(L"SOFTWARE\\Written", L"Value",
                                                    reinterpret_cast<const uint8_t*>(&value), 4, 4));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(KXSim::RegGetValue(KXSim::HKLM, L"SOFTWARE\\Written", L"Value", &type, &data));
    EXPECT_EQ(type, 4u);
    // Least significant byte first, as the value lies in memory.
    EXPECT_EQ(data, KXTest::Bytes({0x44, 0x33, 0x22, 0x11}));

    KXSim::RegSetReadOnly(KXSim::HKLM, true);
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingSet(L"SOFTWARE\\Elsewhere", L"Value",
                                                     reinterpret_cast<const uint8_t*>(&value), 4, 4));
    EXPECT_EQ(KXTest::DebugCount(">> [KXUtil::Windows::RegistrySettingSet] RegCreateKeyEx Failed! "), 1u);
}

} // namespace
