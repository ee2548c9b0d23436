/*
 * Checks the HTML that PhonePage produces character for character, against pages put together from
 * literal copies of the head, style sheet and footer. The tests start with the fixed frame, go on
 * to escaping and to sections with links, and end with the full steps page, whose content comes
 * from OnDeviceSteps. A change to the markup, the wording or the spacing of the page has to be
 * made in these literals too.
 */
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Sorrelby {
namespace {

// This piece ends inside an open title element and the style piece begins by closing it, so the
// title belongs exactly between the two.
const std::string head = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                         "content=\"width=device-width, initial-scale=1\">\n<title>";
const std::string style =
    "</title>\n<style>body{font:17px -apple-system,system-ui,sans-serif;margin:24px;line-height:1.4;color:#111}\n"
    "@media (prefers-color-scheme:dark){body{background:#000;color:#eee}}\n"
    "h1{font-size:26px}h2{font-size:19px;margin-top:28px}li{margin:14px 0}li div{font-size:15px;opacity:.75}"
    ".intro{opacity:.75}\n"
    "footer{margin-top:32px;font-size:13px;opacity:.6}</style></head><body>";
const std::string footer =
    "<footer>Made by Sorrelby on your computer. Nothing was sent anywhere else.</footer></body></html>";

// The title and body go in as they are, so a caller must pass text that is already escaped.
std::string wrapped(const std::string& title, const std::string& body) { return head + title + style + body + footer; }

TEST(PhonePageTest, TheOpeningAndItsLineFeeds)
{
    EXPECT_EQ(head.size(), 135u);
    // The element type is spelled out because page() takes both Section and LinkedSection lists
    // here, and a bare {} would not say which is meant.
    const std::string page = PhonePage::page("T", "", std::vector<PhonePage::Section>{});
    EXPECT_EQ(page, wrapped("T", "<h1>T</h1><p class=intro></p>"));
    const auto feeds = std::count(page.begin(), page.end(), '\n');
    // One feed comes from the head, before the title tag, and four from the style piece: 1 + 4 =
    // 5.
    EXPECT_EQ(feeds, 5);
    EXPECT_LT(page.rfind('\n'), page.find("<body>")) << "line feeds only in the head";
}

TEST(PhonePageTest, TextIsEscapedOnceAndOnlyTheFourCharacters)
{
    // The second case shows that text which looks escaped is escaped again, so a reader sees
    // exactly what was passed in. The third would fail if ampersands were replaced after the angle
    // brackets: "<b>" would then end up as "&amp;lt;b&amp;gt;". The last shows that apostrophes,
    // accented letters and line feeds pass through.
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"A & B", "A &amp; B"},
        {"&lt;", "&amp;lt;"},
        {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
        {"it's \u00E9\nnext", "it's \u00E9\nnext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhonePage::escape(c.text), c.escaped) << c.text;

    EXPECT_EQ(PhonePage::page("A & B", "&lt;", std::vector<PhonePage::Section>{}),
              wrapped("A &amp; B", "<h1>A &amp; B</h1><p class=intro>&amp;lt;</p>"));
}

TEST(PhonePageTest, SectionsItemsAndLinks)
{
    // An empty heading drops the h2 but keeps its list, even an empty one. Only the lower-case
    // https address becomes a link; the capital and http ones leave a plain bold title, just like
    // no address at all. An empty detail line still produces an empty div.
    const std::vector<PhonePage::LinkedSection> sections{
        {"", {}},
        {"Links",
         {
             {"secure", {"one", ""}, "https://a.b/?x=1&y=2"},
             {"capitals", {}, "HTTPS://x"},
             {"plain", {}, "http://x"},
             {"none", {}, std::nullopt},
         }},
    };
    EXPECT_EQ(PhonePage::page("T", "I", sections),
              wrapped("T", "<h1>T</h1><p class=intro>I</p><ol></ol><h2>Links</h2><ol>"
                           "<li><b><a href=\"https://a.b/?x=1&amp;y=2\">secure</a></b><div>one</div><div></div></li>"
                           "<li><b>capitals</b></li><li><b>plain</b></li><li><b>none</b></li></ol>"));

    // Sections without links must give the same page as linked sections whose addresses are all
    // nullopt.
    const std::vector<PhonePage::Section> unlinked{{"", {{"x", {"y"}}}}};
    EXPECT_EQ(PhonePage::page("T", "I", unlinked),
              PhonePage::page("T", "I", std::vector<PhonePage::LinkedSection>{{"", {{"x", {"y"}, std::nullopt}}}}));
}

TEST(PhonePageTest, TheStepsPage)
{
    const std::string intro = "<h1>Free up space on this iPad</h1><p class=intro>Steps only the iPad itself can do. "
                              "Tick them off as you go.</p><ol>";
    // The expected steps are cut in two around the one sentence that depends on the size of the
    // photo library.
    const std::string common1 =
        "<li><b>Review large Messages attachments</b><div>Settings \u203A General \u203A iPad Storage \u203A Messages "
        "\u203A Review Large Attachments</div><div>Videos and photos sent in Messages; iOS doesn't tell a computer how "
        "much they use.</div></li><li><b>Empty Recently Deleted in Photos</b><div>Photos \u203A Albums \u203A Recently "
        "Deleted \u203A Select \u203A Delete All</div><div>";
    const std::string common2 =
        "</div></li><li><b>Optimize photo storage</b><div>Settings \u203A Apps \u203A Photos \u203A Optimize iPad "
        "Storage</div><div>With iCloud Photos, keeps small versions on the iPad and full ones in iCloud.</div></li>"
        "<li><b>Clear Safari's website data</b><div>Settings \u203A Apps \u203A Safari \u203A Clear History and Website "
        "Data</div><div>Signs you out of websites.</div></li><li><b>Let iOS offload apps you don't use</b><div>Settings "
        "\u203A Apps \u203A App Store \u203A Offload Unused Apps</div><div>Keeps each app's data and icon; tapping it "
        "downloads the app again.</div></li><li><b>Check System Data</b><div>Settings \u203A General \u203A iPad Storage "
        "(bottom of the list)</div><div>Caches and logs iOS manages itself. It can't be cleared selectively; restarting "
        "the iPad sometimes shrinks it.</div></li></ol>";
    const std::string title = "Free up space on this iPad";
    EXPECT_EQ(PhonePage::steps(OnDeviceSteps::steps("iPad", std::nullopt), "iPad"),
              wrapped(title, intro + common1 + "Deleted photos stay here for 30 days." + common2));
    // Zero is a known size and differs from nullopt: it must still print "Zero KB", so the size
    // has to be tested for presence, not for being non-zero.
    EXPECT_EQ(PhonePage::steps(OnDeviceSteps::steps("iPad", 0), "iPad"),
              wrapped(title, intro + common1 +
                                 "Your photo library uses Zero KB by iOS's count; deleted items stay here for 30 days." +
                                 common2));
    // Without steps the page keeps its title, intro and an empty list, and the device word passed
    // here fills both texts.
    EXPECT_EQ(PhonePage::steps({}, "iPhone"),
              wrapped("Free up space on this iPhone", "<h1>Free up space on this iPhone</h1><p class=intro>Steps only "
                                                      "the iPhone itself can do. Tick them off as you go.</p><ol></ol>"));
}

} // namespace
} // namespace Sorrelby
