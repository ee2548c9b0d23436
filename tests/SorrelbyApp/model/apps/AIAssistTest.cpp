/*
 * Pins the exact text of the questions about an app and the web addresses that carry them to an AI
 * service. A prompt is put together from the app's name, optional maker, bundle ID and kind, and a
 * topic; the first tests compare it whole or cut down to its opening phrase. The later ones pass
 * prompts to the address builder and check that the escaping survives in the finished URL. The
 * expected wording is spelled out here, so a changed sentence in the prompts has to be changed
 * here as well.
 */
#include "SorrelbyApp/model/apps/AIAssist.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>

namespace Sorrelby {
namespace {

using AIAssist::Topic;

// Closes the before-deleting prompt whatever the kind of app, after a line break that follows the
// goal.
const std::string instructions =
    "Give me clear step-by-step instructions, written for someone who isn't technical: what to check or set up "
    "before deleting, how to confirm it worked, and what to do afterwards. Mention anything that cannot be recovered "
    "once the app is gone.";

TEST(AIAssistTest, BeforeDeletingPromptForEachKindAndForNone)
{
    // A row holds the two parts that depend on the kind. With no kind the tail is empty, so the
    // sentence runs from the closing parenthesis straight on to "from my iPhone or iPad".
    struct Case {
        std::optional<SensitiveKind> kind;
        const char* subjectTail;
        const char* goal;
    };
    const Case cases[] = {
        {SensitiveKind::authenticator, ", an authenticator app",
         "move my two-factor authentication accounts to a new phone safely"},
        {SensitiveKind::passwordManager, ", a password manager",
         "make sure my password vault is backed up and available on another device"},
        {SensitiveKind::wallet, ", a wallet or crypto app",
         "make sure I can restore this wallet on another device before removing it"},
        {SensitiveKind::carrier, ", a carrier app", "transfer my carrier account and eSIM to a new phone"},
        {SensitiveKind::messaging, ", a messaging app with local history",
         "back up my chat history before removing the app"},
        {SensitiveKind::finance, ", a banking or finance app",
         "keep access to my account and its sign-in codes when I remove the app from this phone"},
        {std::nullopt, "", "keep anything it stores before I remove it and set it up again later"},
    };
    for (const Case& c : cases) {
        // The goals differ from row to row, so a failure message shows which kind went wrong.
        SCOPED_TRACE(c.goal);
        EXPECT_EQ(AIAssist::prompt("Foo Codes", "X", "com.example.codes", c.kind, Topic::beforeDeleting()),
                  std::string("I'm about to delete the app Foo Codes by X (bundle ID com.example.codes)") +
                      c.subjectTail + " from my iPhone or iPad and I want to " + c.goal + ".\n" + instructions);
    }
}

TEST(AIAssistTest, ClearDataPromptWithAndWithoutBytesIgnoresTheKind)
{
    const std::string tail =
        "\nTell me, step by step and for someone who isn't technical, how to clear its cache, downloads or stored "
        "data from inside the app itself or from the iOS Settings app, what I would lose by doing that, and how to "
        "check afterwards in Settings > General > iPhone Storage that the space came back. If the app has no way to "
        "clear its data short of deleting and reinstalling it, say so plainly and explain what reinstalling would lose.";
    const std::string head = "On my iPhone or iPad, the app Foo (bundle ID com.foo) is taking up a lot of space and I "
                             "want to keep the app but free that space.";
    // Sizes are worded in decimal units: 1'000'000'000 bytes become 1 GB. The size sentence stands
    // between head and tail and drops out whole when no byte count is given.
    EXPECT_EQ(AIAssist::prompt("Foo", std::nullopt, "com.foo", std::nullopt, Topic::clearData(1'000'000'000)),
              head + " It is using 1 GB of documents and data." + tail);
    EXPECT_EQ(AIAssist::prompt("Foo", std::nullopt, "com.foo", std::nullopt, Topic::clearData(std::nullopt)), head + tail);
    // A kind adds no phrase such as ", a wallet or crypto app" under this topic; the text equals
    // the one without a kind.
    EXPECT_EQ(AIAssist::prompt("Foo", std::nullopt, "com.foo", SensitiveKind::wallet, Topic::clearData(std::nullopt)),
              head + tail);
}

TEST(AIAssistTest, TheAppPhrase)
{
    // Keeps what comes before " from my iPhone". Were that marker absent, find would return npos
    // and the whole prompt would come back, failing the comparison.
    const auto first = [](const std::string& prompt) { return prompt.substr(0, prompt.find(" from my iPhone")); };
    // The article comes from the kind, never from the app's name.
    EXPECT_EQ(first(AIAssist::prompt("Orange Wallet", std::nullopt, std::nullopt, SensitiveKind::carrier,
                                     Topic::beforeDeleting())),
              "I'm about to delete the app Orange Wallet, a carrier app");
    // An empty maker counts as none, so no " by " appears, and an absent bundle ID leaves out its
    // parenthesis.
    EXPECT_EQ(first(AIAssist::prompt("Unicorn", "", std::nullopt, std::nullopt, Topic::beforeDeleting())),
              "I'm about to delete the app Unicorn");
    // The identifier is given twice when it is also the name; an empty one still gets its parenthesis.
    EXPECT_EQ(first(AIAssist::prompt("com.example.x", std::nullopt, "com.example.x", std::nullopt,
                                     Topic::beforeDeleting())),
              "I'm about to delete the app com.example.x (bundle ID com.example.x)");
    EXPECT_EQ(first(AIAssist::prompt("X", std::nullopt, "", std::nullopt, Topic::beforeDeleting())),
              "I'm about to delete the app X (bundle ID )");
    // The article follows the first letter, "an" before A and U here, and falls back to "a" for
    // empty text.
    EXPECT_EQ(AIAssist::article("Authenticator app"), "an");
    EXPECT_EQ(AIAssist::article("Carrier app"), "a");
    EXPECT_EQ(AIAssist::article("Umbrella"), "an");
    EXPECT_EQ(AIAssist::article(""), "a");
}

TEST(AIAssistTest, TopicsTitlesAndDestinations)
{
    EXPECT_EQ(Topic::beforeDeleting().title(), "Get help before deleting");
    EXPECT_EQ(Topic::clearData(5).title(), "How to clear its data");
    // Two clear-data topics are equal only if their byte counts agree, and an absent count equals
    // another absent one.
    EXPECT_EQ(Topic::clearData(5), Topic::clearData(5));
    EXPECT_NE(Topic::clearData(5), Topic::clearData(std::nullopt));
    EXPECT_EQ(Topic::clearData(std::nullopt), Topic::clearData(std::nullopt));
    // The order matters as well as the content: the address test below picks its destinations by
    // index.
    ASSERT_EQ(AIAssist::destinations().size(), 2u);
    EXPECT_EQ(AIAssist::destinations()[0].id, "google");
    EXPECT_EQ(AIAssist::destinations()[0].title, "Google AI Mode");
    EXPECT_EQ(AIAssist::destinations()[1].id, "duck");
    EXPECT_EQ(AIAssist::destinations()[1].title, "Duck.ai");
    // The note names everything the question carries.
    EXPECT_EQ(std::string(AIAssist::privacyNote),
              "Sends only the question shown above to a free AI that answers immediately: the app's name, maker and "
              "bundle ID, what kind of app it is and, for clearing data, how much it stores. Nothing else about your "
              "phone, your accounts or you is included.");
}

TEST(AIAssistTest, AddressesCarryTheExactEncoding)
{
    // The inputs bring together the hard cases: unreserved punctuation in the name, an accented
    // letter, spaces and an ampersand in the maker, and the apostrophe and line break of the
    // prompt itself.
    const std::string prompt =
        AIAssist::prompt("Foo-Bar_1.0~x", "Café & Co", "com.foo", SensitiveKind::authenticator, Topic::beforeDeleting());
    const auto google = AIAssist::url(AIAssist::destinations()[0], prompt);
    const auto duck = AIAssist::url(AIAssist::destinations()[1], prompt);
    ASSERT_TRUE(google && duck);
    const QByteArray googleText = google->toEncoded();
    const QByteArray duckText = duck->toEncoded();
    EXPECT_TRUE(googleText.startsWith("https://www.google.com/search?udm=50&q=I%27m%20about"));
    EXPECT_TRUE(duckText.startsWith("https://duck.ai/?prompt=1&q=I%27m%20about"));
    // Both services must receive the same encoded question. The maker's ampersand is escaped as
    // %26, so the first "&q=" found is the real parameter.
    EXPECT_EQ(googleText.mid(googleText.indexOf("&q=")), duckText.mid(duckText.indexOf("&q=")));
    EXPECT_TRUE(googleText.contains("%0A"));
    EXPECT_TRUE(googleText.contains("Foo-Bar_1.0~x"));
    EXPECT_TRUE(googleText.contains("Caf%C3%A9%20%26%20Co"));
    EXPECT_FALSE(googleText.contains("'"));
    // Seen piece by piece: = becomes %3D, > becomes %3E, the space %20 rather than a plus sign,
    // the apostrophe %27 and the line break %0A, while the letters stay as they are.
    EXPECT_EQ(AIAssist::percentEncoded("a=b>c d'e\n"), "a%3Db%3Ec%20d%27e%0A");
    EXPECT_EQ(AIAssist::percentEncoded("ABCXYZabcxyz0189-._~"), "ABCXYZabcxyz0189-._~");

    // Identifiers are matched exactly, including case, and an unknown one gives no address.
    for (const char* id : {"Google", "duckduckgo", ""})
        EXPECT_FALSE(AIAssist::url({id, "T", "D"}, prompt)) << id;
    // An empty question still yields an address; only the identifier decides. Title and
    // description play no part in the match.
    EXPECT_TRUE(AIAssist::url({"google", "T", "D"}, ""));
}

TEST(AIAssistTest, EveryCharacterOutsideTheSetIsEscapedAndTheAddressKeepsItSo)
{
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string ascii;
    // Covers the ASCII characters from 1 to 127; the null character is left out.
    for (int c = 1; c < 128; ++c)
        ascii += static_cast<char>(c);
    std::string expected;
    for (const char c : ascii) {
        if (allowed.find(c) != std::string::npos) {
            expected += c;
        } else {
            // Room for the percent sign, two hex digits and the terminating null: character 10
            // becomes %0A.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            expected += escape;
        }
    }
    EXPECT_EQ(AIAssist::percentEncoded(ascii), expected);
    // Escaping works on UTF-8 bytes, not characters, so the two bytes of the accented letter give
    // two escapes and the three of the ellipsis give three.
    EXPECT_EQ(AIAssist::percentEncoded("\xC3\xA9\xE2\x80\xA6"), "%C3%A9%E2%80%A6");

    // Qt neither decodes nor re-encodes any of it.
    const std::string text = ascii.substr(31) + "\n\xC3\xA9";
    // The text starts at index 31, which is character 32, the space, because the ASCII string
    // begins at character 1. It thus holds the printable characters, among them a percent sign
    // that must stay %25, then DEL, a line break and an accented letter.
    for (const AIAssist::Destination& destination : AIAssist::destinations()) {
        const auto address = AIAssist::url(destination, text);
        ASSERT_TRUE(address) << destination.id;
        const std::string prefix(destination.id == "google" ? AIAssist::googlePrefix : AIAssist::duckPrefix);
        // Comparing the whole address, not just a part, would reveal an escape that was undone or
        // applied twice.
        EXPECT_EQ(address->toEncoded().toStdString(), prefix + AIAssist::percentEncoded(text)) << destination.id;
    }
}

} // namespace
} // namespace Sorrelby
