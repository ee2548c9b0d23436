/*
 * Checks the stored identity of a device: how newly seen addresses and host names are merged into
 * it, and how it is written to and read from JSON. The merge tests run tables of before, given and
 * after values through noteAddresses, which changes the identity in place. The JSON tests cover
 * two date forms, and reader and writer have to agree on the form because a date in the other one
 * is rejected. Converting through the JSON library directly uses the ISO 8601 form.
 */
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(DeviceIdentityTest, NoteAddressesOrdersDeduplicatesAndCuts)
{
    struct Case {
        const char* what;
        std::optional<Strings> before;
        Strings given;
        int limit;
        Strings after;
    };
    // The given addresses come first without the empty ones, then the earlier ones not already in
    // the list, and the result is cut to the limit. With a, b, c stored and c given, c leads and
    // its old entry is skipped: c, a, b. Repeats are dropped just from the earlier addresses, and
    // a limit of zero or less leaves an empty list.
    const Case cases[] = {
        {"first addresses", std::nullopt, {"10.0.0.2"}, 6, {"10.0.0.2"}},
        {"new ones first, earlier ones after", Strings{"a", "b"}, {"c"}, 6, {"c", "a", "b"}},
        {"a known address moves to the front", Strings{"a", "b", "c"}, {"c"}, 6, {"c", "a", "b"}},
        {"empty texts are dropped", Strings{"a"}, {"", "b", ""}, 6, {"b", "a"}},
        {"nothing given keeps the earlier list", Strings{"a", "b"}, {}, 6, {"a", "b"}},
        {"cut to the limit", Strings{"a", "b", "c", "d", "e", "f"}, {"g"}, 6, {"g", "a", "b", "c", "d", "e"}},
        {"cut also among the new ones", std::nullopt, {"a", "b", "c"}, 2, {"a", "b"}},
        {"duplicates among the given ones stay", Strings{"x"}, {"a", "a"}, 6, {"a", "a", "x"}},
        {"earlier duplicates collapse", Strings{"x", "x", "y"}, {"a"}, 6, {"a", "x", "y"}},
        {"zero limit", Strings{"a"}, {"b"}, 0, {}},
        {"negative limit", Strings{"a"}, {"b"}, -3, {}},
    };
    for (const auto& c : cases) {
        DeviceIdentity identity{"u", "n", "iPhone15,2", std::nullopt, std::nullopt, c.before, std::nullopt};
        identity.noteAddresses(c.given, std::nullopt, c.limit);
        // Wrapping the expected list in an optional demands that a list is present, so an absent
        // one does not pass for an empty one.
        EXPECT_EQ(identity.addresses, std::optional<Strings>(c.after)) << c.what;
    }
}

TEST(DeviceIdentityTest, NoteAddressesReplacesOnlyWithANonEmptyHostName)
{
    struct Case {
        std::optional<std::string> before, given, after;
    };
    // Empty text is treated like no name at all, so a lookup without a result cannot wipe out a
    // name already known.
    const Case cases[] = {
        {std::nullopt, "annas-iphone.local", "annas-iphone.local"},
        {"old.local", "new.local", "new.local"},
        {"old.local", "", "old.local"},
        {"old.local", std::nullopt, "old.local"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        DeviceIdentity identity{"u", "n", "p", std::nullopt, std::nullopt, std::nullopt, c.before};
        identity.noteAddresses({"10.0.0.2"}, c.given, 6);
        EXPECT_EQ(identity.hostName, c.after);
    }
}

TEST(DeviceIdentityTest, JSONInBothDateForms)
{
    const DeviceIdentity bare{"u1", "Anna's iPad", "iPad13,4", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Without a lastSeen there is nothing that depends on the form, so both give the same text.
    for (auto form : {JSONDateForm::iso8601, JSONDateForm::secondsSince2001})
        EXPECT_EQ(bare.toJSON(form).dump(), R"({"name":"Anna's iPad","productType":"iPad13,4","udid":"u1"})");

    DeviceIdentity full = bare;
    full.deviceClass = "iPad";
    // A quarter second is exact in binary, so the numeric form can be compared and read back
    // without rounding.
    full.lastSeen = Date{736250400.25};
    full.addresses = Strings{"192.168.1.20", "fe80::1%en0"};
    full.hostName = "annas-ipad.local";

    const json numeric = full.toJSON(JSONDateForm::secondsSince2001);
    EXPECT_EQ(numeric["lastSeen"], 736250400.25);
    EXPECT_EQ(DeviceIdentity::fromJSON(numeric, JSONDateForm::secondsSince2001), full);
    // The platform's encoder may also write a whole number.
    auto whole = numeric;
    whole["lastSeen"] = 736250400;
    EXPECT_EQ(DeviceIdentity::fromJSON(whole, JSONDateForm::secondsSince2001).lastSeen, Date{736250400});

    const json iso = full.toJSON(JSONDateForm::iso8601);
    EXPECT_EQ(iso["lastSeen"], "2024-05-01T10:00:00Z");
    auto expected = full;
    // ISO text carries whole seconds here, so .25 is lost and the decoded identity equals the
    // original only after the same cut.
    expected.lastSeen = full.lastSeen->wholeSeconds();
    EXPECT_EQ(iso.get<DeviceIdentity>(), expected);
    EXPECT_EQ(json(full), iso);

    // Equal values must have equal hashes. Different values may collide in general, so the second
    // check holds for this pair of identities, not as a rule.
    EXPECT_EQ(std::hash<DeviceIdentity>()(full), std::hash<DeviceIdentity>()(DeviceIdentity(full)));
    EXPECT_NE(std::hash<DeviceIdentity>()(full), std::hash<DeviceIdentity>()(bare));

    // A date in the other form is the wrong type.
    EXPECT_THROW(DeviceIdentity::fromJSON(iso, JSONDateForm::secondsSince2001), JSONDecodingError);
    EXPECT_THROW(DeviceIdentity::fromJSON(numeric, JSONDateForm::iso8601), JSONDecodingError);
}

TEST(DeviceIdentityTest, JSONDecodeRejectsWrongTypesAndTakesNullAsAbsent)
{
    const json good = json::parse(R"({"udid":"u","name":"n","productType":"p","hostName":null,"lastSeen":null})");
    const auto identity = DeviceIdentity::fromJSON(good, JSONDateForm::secondsSince2001);
    EXPECT_EQ(identity.hostName, std::nullopt);
    EXPECT_EQ(identity.lastSeen, std::nullopt);
    // In turn: a missing required member, text in place of the address list, a number inside that
    // list, a text date where the numeric form is asked for, and a number as the class.
    const char* broken[] = {
        R"({"udid":"u","name":"n"})",
        R"({"udid":"u","name":"n","productType":"p","addresses":"10.0.0.1"})",
        R"({"udid":"u","name":"n","productType":"p","addresses":[1]})",
        R"({"udid":"u","name":"n","productType":"p","lastSeen":"yesterday"})",
        R"({"udid":"u","name":"n","productType":"p","deviceClass":3})",
    };
    for (const char* text : broken)
        EXPECT_THROW(DeviceIdentity::fromJSON(json::parse(text), JSONDateForm::secondsSince2001), JSONDecodingError)
            << text;
}
