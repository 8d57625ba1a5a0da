// The rig's product table against the kit's catalogue. The two are written
// separately on purpose: the rig models the devices, the catalogue is what
// the kit believes about them, and a fact on which they disagree is a fault
// in one of them that every other rig test would otherwise hide.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KXDeviceTypes.h"
#include "discovery/KXDeviceCatalogue.h"
#include "rig/KXRigProducts.h"

namespace {

// One row of the facts both sides hold about a product.
struct ProductFacts {
    uint16_t productId;
    std::wstring name;
    int32_t deviceType;
    bool multiCollection;
    uint8_t rumbleMotors;
};

// Ids from every row of the catalogue, with both ends of each range, and ids
// of no product.
const uint16_t kProducts[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008,
                              0x0010, 0x0011, 0x0012, 0x001E, 0x001F, 0x0197, 0x038E, 0x0E02, 0x0E03,
                              0x0E04, 0x0E05, 0x0E06, 0x0E09, 0x0E0A, 0x0E30, 0x0E31, 0x1839, 0x183B,
                              0x1A92, 0x1A93, 0x1A95, 0x6204, 0x6E00, 0x6E02, 0x6E03, 0x6E05, 0x6E06,
                              0x6E08, 0x6E09, 0xFFFF};

// The kit's catalogue as a table of facts.
std::vector<ProductFacts> KitCatalogue()
{
    std::vector<ProductFacts> rows;
    for (uint16_t product : kProducts) {
        ProductFacts facts{product, L"", 0, false, 0};
        wchar_t name[KX_DEVICE_NAME_CHARS] = {};
        KXUtilCommon::GetDeviceNameByPID(product, name);
        facts.name = name;
        KXUtil::Device::GetDeviceTypeByPID(product, &facts.deviceType);
        facts.multiCollection = KXUtil::Device::IsMultiTopLvlByPID(product);
        facts.rumbleMotors = KXUtil::Device::GetRumbleMotorCountByPID(product);
        rows.push_back(facts);
    }
    return rows;
}

// Every fact of the table the rig's products contradict, one line each.
std::vector<std::string> Disagreements(const std::vector<ProductFacts>& catalogue)
{
    std::vector<std::string> found;
    auto note = [&found](uint16_t product, const char* fact) {
        char text[64];
        std::snprintf(text, sizeof(text), "0x%04X %s", product, fact);
        found.push_back(text);
    };
    for (const ProductFacts& row : catalogue) {
        const KXRig::RigProduct& rig = KXRig::RigProductFind(row.productId);
        if (row.name != rig.name)
            note(row.productId, "name");
        if (row.deviceType != rig.deviceType)
            note(row.productId, "device type");
        if (row.multiCollection != (rig.collections == 3))
            note(row.productId, "collections");
        // The kit writes report id 1 exactly to multi-collection products.
        if ((row.multiCollection ? 1 : 0) != rig.reportId)
            note(row.productId, "report id");
        if (row.rumbleMotors != rig.rumbleMotors)
            note(row.productId, "rumble motors");
    }
    return found;
}

TEST(RigProducts, AgreeWithTheKitsCatalogue)
{
    EXPECT_EQ(Disagreements(KitCatalogue()), std::vector<std::string>());
}

// One wrong fact in a copy of the kit's table is found and named: the check
// above would fail on a catalogue with such a row.
TEST(RigProducts, AWrongCatalogueFactIsFound)
{
    struct Case {
        uint16_t product;
        void (*change)(ProductFacts&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0x0006, [](ProductFacts& f) { f.multiCollection = false; }, {"0x0006 collections", "0x0006 report id"}},
        {0x0011, [](ProductFacts& f) { f.multiCollection = true; }, {"0x0011 collections", "0x0011 report id"}},
        {0x1839, [](ProductFacts& f) { f.deviceType = KX_DEVTYPE_SHIFTER; }, {"0x1839 device type"}},
        {0x0197, [](ProductFacts& f) { f.name = L"KXDeviceWheelTRX"; }, {"0x0197 name"}},
        {0x183B, [](ProductFacts& f) { f.rumbleMotors = 1; }, {"0x183B rumble motors"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        std::vector<ProductFacts> copy = KitCatalogue();
        bool changed = false;
        for (ProductFacts& row : copy) {
            if (row.productId == c.product) {
                c.change(row);
                changed = true;
            }
        }
        ASSERT_TRUE(changed);
        EXPECT_EQ(Disagreements(copy), c.expected);
    }
}

TEST(RigProducts, KindLabelsAndUnknownIds)
{
    EXPECT_EQ(KXRig::RigProductKindLabel(KXRig::RigProductFind(0x0006)), "wheel");
    EXPECT_EQ(KXRig::RigProductKindLabel(KXRig::RigProductFind(0x6E00)), "pedals");
    EXPECT_EQ(KXRig::RigProductKindLabel(KXRig::RigProductFind(0x6E05)), "shifter");
    EXPECT_EQ(KXRig::RigProductKindLabel(KXRig::RigProductFind(0x6E08)), "handbrake");
    const KXRig::RigProduct& unknown = KXRig::RigProductFind(0x1234);
    EXPECT_EQ(KXRig::RigProductKindLabel(unknown), "device");
    EXPECT_EQ(unknown.families, 0u) << "a device the rig does not know takes no reports";
    EXPECT_TRUE(KXRig::RigProductFind(0x0197).Accepts(KXRig::kFamilyButtonIllumination));
    EXPECT_FALSE(KXRig::RigProductFind(0x0006).Accepts(KXRig::kFamilyButtonIllumination));
}

} // namespace
