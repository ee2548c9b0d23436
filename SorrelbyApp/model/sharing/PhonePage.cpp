/*
 * Builds the whole phone page as one string: a fixed opening, style and footer, with the caller's
 * texts put between them through escape. The page overload for linked sections does all the
 * writing. The other overload and steps only reshape their input and pass it on, so a change of
 * layout belongs in that one function. No state is kept between calls.
 */
#include "SorrelbyApp/model/sharing/PhonePage.h"

namespace Sorrelby::PhonePage {

namespace {

// Ends inside an open title element, so the page's title must be the next thing written and then
// closed.
constexpr std::string_view opening =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
constexpr std::string_view style =
    "body{font:17px -apple-system,system-ui,sans-serif;margin:24px;line-height:1.4;color:#111}\n"
    "@media (prefers-color-scheme:dark){body{background:#000;color:#eee}}\n"
    "h1{font-size:26px}h2{font-size:19px;margin-top:28px}li{margin:14px 0}li div{font-size:15px;opacity:.75}"
    ".intro{opacity:.75}\n"
    "footer{margin-top:32px;font-size:13px;opacity:.6}";
constexpr std::string_view footer =
    "<footer>Made by Sorrelby on your computer. Nothing was sent anywhere else.</footer></body></html>";

bool isLink(const std::optional<std::string>& url) { return url && url->starts_with("https:"); }

} // namespace

std::string escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so an ampersand written here is never escaped again: "a<b" becomes
    // "a&lt;b". Single quotes stay as they are, so an attribute that holds escaped text must stand
    // in double quotes, as href does below.
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string page(const std::string& title, const std::string& intro, const std::vector<Section>& sections)
{
    std::vector<LinkedSection> linked;
    linked.reserve(sections.size());
    for (const Section& section : sections) {
        LinkedSection& copy = linked.emplace_back(LinkedSection{section.heading, {}});
        for (const Item& item : section.items)
            copy.items.push_back({item.title, item.lines, std::nullopt});
    }
    // The element type picks the other overload here; this is not a recursion.
    return page(title, intro, linked);
}

std::string page(const std::string& title, const std::string& intro, const std::vector<LinkedSection>& sections)
{
    std::string text(opening);
    text += escape(title);
    text += "</title>\n<style>";
    text += style;
    text += "</style></head><body><h1>" + escape(title) + "</h1><p class=intro>" + escape(intro) + "</p>";
    for (const LinkedSection& section : sections) {
        if (!section.heading.empty())
            text += "<h2>" + escape(section.heading) + "</h2>";
        // Each section opens its own list, so the numbering starts at 1 again under every heading.
        text += "<ol>";
        for (const LinkedItem& item : section.items) {
            text += "<li><b>";
            // The url is dereferenced only after this test, which is false when there is none.
            if (isLink(item.url))
                text += "<a href=\"" + escape(*item.url) + "\">" + escape(item.title) + "</a>";
            else
                text += escape(item.title);
            text += "</b>";
            for (const std::string& line : item.lines)
                text += "<div>" + escape(line) + "</div>";
            text += "</li>";
        }
        text += "</ol>";
    }
    text += footer;
    return text;
}

std::string steps(const std::vector<OnDeviceSteps::Step>& steps, const std::string& deviceWord)
{
    Section section;
    for (const OnDeviceSteps::Step& step : steps)
        section.items.push_back({step.title, {step.path, step.detail}});
    return page("Free up space on this " + deviceWord,
                "Steps only the " + deviceWord + " itself can do. Tick them off as you go.", {section});
}

} // namespace Sorrelby::PhonePage
