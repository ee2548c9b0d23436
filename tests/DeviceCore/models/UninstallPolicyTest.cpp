/*
 * Checks which apps a policy refuses to uninstall and the exact sentence it gives; no sentence
 * means the app may go. When an app breaks both the Apple rule and the type rule, the Apple
 * sentence is the one returned, as com.apple.mobilesafari shows.
 */
#include "DeviceCore/models/UninstallPolicy.h"

#include <gtest/gtest.h>

using namespace DeviceCore;

TEST(UninstallPolicyTest, RefusalSentencesInTheirOrder)
{
    // The list names com.apple.Pages and com.example.system on purpose: being listed does not lift
    // the other two rules.
    UninstallPolicy allowList{std::set<std::string>{"com.apple.Pages", "com.example.ok", "com.example.system"}, true,
                              true};
    UninstallPolicy lenient{std::nullopt, false, false};
    struct Case {
        const UninstallPolicy* policy;
        std::string bundleID;
        std::optional<std::string> type;
        std::optional<std::string> refusal;
    };
    const UninstallPolicy any = UninstallPolicy::anyUserApp();
    // The type is matched exactly, so "user" is refused like any other type, and a missing type is
    // refused as unknown. With no list and both rules off, even an Apple ID of unknown type
    // passes.
    const Case cases[] = {
        {&any, "com.example.app", "User", std::nullopt},
        {&any, "com.apple.Pages", "User", "com.apple.Pages is an Apple app"},
        {&any, "com.apple.mobilesafari", "System", "com.apple.mobilesafari is an Apple app"},
        {&any, "com.example.tool", "System", "com.example.tool is not a user-installed app (System)"},
        {&any, "com.example.tool", std::nullopt, "com.example.tool is not a user-installed app (unknown type)"},
        {&any, "com.example.tool", "user", "com.example.tool is not a user-installed app (user)"},
        {&any, "com.applex.tool", "User", std::nullopt},    // not the "com.apple." prefix
        {&any, "com.apple", "User", std::nullopt},
        {&allowList, "com.example.other", "User", "com.example.other is not on this build's allow list"},
        {&allowList, "com.apple.Pages", "User", "com.apple.Pages is an Apple app"},
        {&allowList, "com.example.system", "System", "com.example.system is not a user-installed app (System)"},
        {&allowList, "com.example.ok", "User", std::nullopt},
        {&lenient, "com.apple.Pages", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.policy->refusal(c.bundleID, c.type), c.refusal) << c.bundleID;
}

TEST(UninstallPolicyTest, AnyUserAppHasNoAllowListAndBothRules)
{
    const auto policy = UninstallPolicy::anyUserApp();
    EXPECT_EQ(policy.allowedBundleIDs, std::nullopt);
    EXPECT_TRUE(policy.refuseApplePrefix);
    EXPECT_TRUE(policy.requireUserApplicationType);
}
