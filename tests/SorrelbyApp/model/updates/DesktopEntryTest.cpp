/*
 * Checks how desktop entry text is quoted, escaped, parsed and rewritten, purely on strings. An
 * Exec value carries two layers: quoteArgument protects one argument, and escapeString then
 * protects the whole string for the file. parseExec undoes both, and withProgram applies them when
 * it puts a program path into an existing entry. The round trip test joins these with value, so a
 * change to one side has to be matched on the other.
 */
#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopEntryTest, QuotesAnArgumentByTheExecRules)
{
    // Quotes are added even where nothing needs them. Inside them a double quote, dollar sign,
    // backtick and backslash get a backslash, while a percent sign is doubled because a single one
    // starts a field code. Other shell characters, the single quote among them, stay as they are.
    const struct {
        std::string_view argument;
        std::string_view quoted;
    } cases[] = {
        {"/opt/Sorrelby/sorrelby", R"("/opt/Sorrelby/sorrelby")"},
        {"/home/a b/sorrelby", R"("/home/a b/sorrelby")"},
        {"/x/100%/s", R"("/x/100%%/s")"},
        {R"(/x/"q"/s)", R"("/x/\"q\"/s")"},
        {"/x/$HOME/s", R"("/x/\$HOME/s")"},
        {"/x/`id`/s", R"("/x/\`id\`/s")"},
        {R"(/x/back\slash)", R"("/x/back\\slash")"},
        {"/x/it's;&|<>*?#()~/s", R"("/x/it's;&|<>*?#()~/s")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::quoteArgument(c.argument), c.quoted) << c.argument;
    // The string escapes come on top: a quoted backslash is four in the file.
    EXPECT_EQ(DesktopEntry::escapeString(DesktopEntry::quoteArgument(R"(a\b)")), R"("a\\\\b")");
    EXPECT_EQ(DesktopEntry::escapeString("a\nb\tc\rd"), R"(a\nb\tc\rd)");
    // Known escapes are decoded, \s becoming a space. An unknown one such as \; keeps its
    // backslash, and so does a lone backslash at the end.
    EXPECT_EQ(DesktopEntry::unescapeString(R"(a\sb\nc\\d\;e\)"), "a b\nc\\d\\;e\\");
}

TEST(DesktopEntryTest, ReadsTheProgramAndArgumentsOfAnExecValue)
{
    // Field codes such as %U and %f are dropped and %% becomes one percent sign. In the fourth row
    // four backslashes become two by the string rule and then one by the quoting rule. An unclosed
    // quote, or a value that leaves no program, gives nullopt.
    const struct {
        std::string_view value;
        std::optional<Arguments> arguments;
    } cases[] = {
        {"sorrelby", Arguments{"sorrelby"}},
        {"sorrelby %U", Arguments{"sorrelby"}},
        {R"("/a b/sorrelby" --appearance-dark %f)", Arguments{"/a b/sorrelby", "--appearance-dark"}},
        {R"("/a\\\\b/\\"x\\"/\\$y/100%%")", Arguments{R"(/a\b/"x"/$y/100%)"}},
        {"tool 100%%", Arguments{"tool", "100%"}},
        {R"("/unclosed/sorrelby)", std::nullopt},
        {"", std::nullopt},
        {"  %U ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::parseExec(c.value), c.arguments) << c.value;
}

TEST(DesktopEntryTest, AnyPathRoundTripsThroughTheWrittenEntry)
{
    const std::string_view file = "[Desktop Entry]\nType=Application\nName=Sorrelby\nExec=sorrelby\n";
    for (const std::string& path :
         {std::string("/opt/sorrelby"), std::string("/home/u/My Apps/100% \"new\" $HOME/`x`/a\\b/it's;&|/sorrelby"),
          std::string("/home/u/Téléchargements/sorrelby"), std::string("/home/u/line\nbreak\ttab/sorrelby")}) {
        const std::string written = DesktopEntry::withProgram(file, path, "com.varnholt.sorrelby");
        const auto exec = DesktopEntry::value(written, "Exec");
        ASSERT_TRUE(exec) << written;
        // value returns the text still escaped. A raw line break from the path would end the Exec
        // line early and cut the program off.
        EXPECT_EQ(exec->find('\n'), std::string::npos) << *exec;
        EXPECT_EQ(DesktopEntry::parseExec(*exec), Arguments{path}) << written;
    }
}

TEST(DesktopEntryTest, RewritesOnlyTheMainGroupsProgramAndIcon)
{
    // The spaces around "=" go when the line is rewritten, but the arguments after the program
    // stay. TryExec takes the plain path without quotes, and the Exec of the action group is left
    // alone.
    const std::string_view file = "# made by hand\n"
                                  "[Desktop Entry]\n"
                                  "Name=Sorrelby\n"
                                  "Exec = sorrelby --appearance-dark %U\n"
                                  "TryExec=sorrelby\n"
                                  "Icon=old\n"
                                  "Actions=Dark;\n"
                                  "\n"
                                  "[Desktop Action Dark]\n"
                                  "Name=Dark\n"
                                  "Exec=sorrelby --appearance-dark\n";
    EXPECT_EQ(DesktopEntry::withProgram(file, "/a b/sorrelby", "com.varnholt.sorrelby"),
              "# made by hand\n"
              "[Desktop Entry]\n"
              "Name=Sorrelby\n"
              "Exec=\"/a b/sorrelby\" --appearance-dark %U\n"
              "TryExec=/a b/sorrelby\n"
              "Icon=com.varnholt.sorrelby\n"
              "Actions=Dark;\n"
              "\n"
              "[Desktop Action Dark]\n"
              "Name=Dark\n"
              "Exec=sorrelby --appearance-dark\n");

    // Missing keys are added to the main group, before the next group.
    EXPECT_EQ(DesktopEntry::withProgram("[Desktop Entry]\nName=S\n[Other]\nExec=x\n", "/s", "i"),
              "[Desktop Entry]\nName=S\nExec=\"/s\"\nIcon=i\n[Other]\nExec=x\n");
    // Without a group header one is put in front, and the existing lines then follow the new keys.
    EXPECT_EQ(DesktopEntry::withProgram("Name=S\n", "/s", "i"), "[Desktop Entry]\nExec=\"/s\"\nIcon=i\nName=S\n");
    EXPECT_EQ(DesktopEntry::value("[Other]\nExec=x\n[Desktop Entry]\nExec=y\n", "Exec"), "y");
    // A key has to match whole, so "Executable" doesn't answer for "Exec".
    EXPECT_EQ(DesktopEntry::value("[Desktop Entry]\nExecutable=y\n", "Exec"), std::nullopt);
}

} // namespace
} // namespace Sorrelby
