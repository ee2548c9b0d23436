/*
 * Checks the description of a connected device: which family name it gets and which JSON it
 * accepts and writes. The family table is run through both DeviceInfo and DeviceIdentity, so the
 * two types cannot come to disagree about the same device. The JSON tests then tell required
 * members from optional ones, isLocked and deviceClass, which may be missing or null.
 */
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using nlohmann::json;

TEST(DeviceInfoTest, FamilyByClassThenProductTypePrefix)
{
    struct Case {
        std::optional<std::string> deviceClass;
        std::string productType;
        std::string family;
    };
    // An exact class word of iPad, iPod or iPhone settles the family. Otherwise the start of the
    // product type decides, and whatever matches neither iPad nor iPod ends up as iPhone, as
    // Watch6,1 does.
    const Case cases[] = {
        {"iPad", "iPhone15,2", "iPad"},          // the class decides over the product type
        {"iPod", "iPad7,1", "iPod touch"},
        {"iPhone", "iPad7,1", "iPhone"},
        {std::nullopt, "iPad13,4", "iPad"},
        {std::nullopt, "iPod9,1", "iPod touch"},
        {std::nullopt, "iPhone15,2", "iPhone"},
        {std::nullopt, "Watch6,1", "iPhone"},
        {"ipad", "iPad13,4", "iPad"},            // not exactly a class word: the product type decides
        {"iPad mini", "iPhone15,2", "iPhone"},
        {"iPod touch", "iPod9,1", "iPod touch"},
        {"", "?", "iPhone"},
        {std::nullopt, "ipad1,1", "iPhone"},     // the prefix is case-sensitive
    };
    for (const auto& c : cases) {
        // Positional: the absent value before the class is isLocked, and the last one is the link.
        DeviceInfo info{"u", "n", c.productType, "17.5", std::nullopt, c.deviceClass, "USB"};
        DeviceIdentity identity{"u", "n", c.productType, c.deviceClass, {}, {}, {}};
        EXPECT_EQ(info.family(), c.family) << c.deviceClass.value_or("(none)") << " " << c.productType;
        EXPECT_EQ(identity.family(), c.family) << c.deviceClass.value_or("(none)") << " " << c.productType;
    }
}

TEST(DeviceInfoTest, JSONWritesRequiredMembersAndOmitsAbsentOptionals)
{
    const DeviceInfo bare{"00008110-000A", "Anna's iPhone", "iPhone15,2", "17.5", std::nullopt, std::nullopt, "Wi-Fi"};
    EXPECT_EQ(json(bare).dump(), R"({"link":"Wi-Fi","name":"Anna's iPhone","productType":"iPhone15,2",)"
                                 R"("productVersion":"17.5","udid":"00008110-000A"})");
    DeviceInfo full = bare;
    full.isLocked = false;
    full.deviceClass = "iPhone";
    for (const auto& info : {bare, full})
        EXPECT_EQ(json(info).get<DeviceInfo>(), info);
    // A known false is written out, so it is not confused with an unknown lock state, which is
    // omitted.
    EXPECT_EQ(json(full)["isLocked"], false);
}

TEST(DeviceInfoTest, JSONDecodeFailsOnMissingOrWrongTypedMembers)
{
    const json good = json::parse(R"({"udid":"u","name":"n","productType":"p","productVersion":"v","link":"USB"})");
    EXPECT_NO_THROW(good.get<DeviceInfo>());
    // In turn: udid missing, udid a number, isLocked the number 1, deviceClass a boolean, and an
    // array where an object is expected. Optional members may be absent but not of another type,
    // and 1 is not taken as true.
    const char* broken[] = {
        R"({"name":"n","productType":"p","productVersion":"v","link":"USB"})",
        R"({"udid":1,"name":"n","productType":"p","productVersion":"v","link":"USB"})",
        R"({"udid":"u","name":"n","productType":"p","productVersion":"v","link":"USB","isLocked":1})",
        R"({"udid":"u","name":"n","productType":"p","productVersion":"v","link":"USB","deviceClass":true})",
        R"(["u"])",
    };
    for (const char* text : broken)
        EXPECT_THROW(json::parse(text).get<DeviceInfo>(), JSONDecodingError) << text;
    // null counts as absent, unknown members are ignored
    auto withNull = good;
    withNull["isLocked"] = nullptr;
    withNull["extra"] = 5;
    EXPECT_EQ(withNull.get<DeviceInfo>().isLocked, std::nullopt);
}
