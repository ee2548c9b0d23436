#pragma once
#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The one layout of every page made for the phone: a self-contained HTML page (inline style, no script,
// no image, nothing fetched) that follows the phone's light or dark appearance. Every text is taken as
// plain text and escaped. Pure; safe on any thread.
namespace PhonePage {

struct Item {
    std::string title;
    std::vector<std::string> lines;
    bool operator==(const Item&) const = default;
};

struct Section {
    std::string heading; // none written when empty
    std::vector<Item> items;
    bool operator==(const Section&) const = default;
};

struct LinkedItem {
    std::string title;
    std::vector<std::string> lines;
    // Linked only when it begins "https:" exactly as written; any other scheme shows the bare title.
    std::optional<std::string> url;
    bool operator==(const LinkedItem&) const = default;
};

struct LinkedSection {
    std::string heading;
    std::vector<LinkedItem> items;
    bool operator==(const LinkedSection&) const = default;
};

// "&", "<", ">" and the double quote as entities, "&" first; nothing else changes.
std::string escape(std::string_view text);

std::string page(const std::string& title, const std::string& intro, const std::vector<Section>& sections);
std::string page(const std::string& title, const std::string& intro, const std::vector<LinkedSection>& sections);

// The steps only the device itself can do, one numbered list without a heading.
std::string steps(const std::vector<OnDeviceSteps::Step>& steps, const std::string& deviceWord);

} // namespace PhonePage
} // namespace Sorrelby
