#pragma once
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Sorrelby::AIAssist {

// The kind of question about one app that is prepared for an outside AI assistant.
struct Topic {
    // How to clear the app's data, with the size of that data when it is known.
    struct ClearData {
        std::optional<std::int64_t> bytes;
        bool operator==(const ClearData&) const = default;
    };
    // What to know before deleting the app.
    struct BeforeDeleting {
        bool operator==(const BeforeDeleting&) const = default;
    };

    std::variant<ClearData, BeforeDeleting> value = BeforeDeleting{};

    static Topic clearData(std::optional<std::int64_t> bytes) { return {ClearData{bytes}}; }
    static Topic beforeDeleting() { return {BeforeDeleting{}}; }

    bool isBeforeDeleting() const { return std::holds_alternative<BeforeDeleting>(value); }
    const ClearData* clearDataValue() const { return std::get_if<ClearData>(&value); }
    // "Get help before deleting" or "How to clear its data".
    std::string title() const;

    bool operator==(const Topic&) const = default;
};

// One outside AI web service the question can be opened at.
struct Destination {
    std::string id;
    std::string title;
    std::string detail;
    bool operator==(const Destination&) const = default;
};

// The two web pages the question opens at; both https, and the only hosts this feature ever names.
inline constexpr std::string_view googlePrefix = "https://www.google.com/search?udm=50&q=";
inline constexpr std::string_view duckPrefix = "https://duck.ai/?prompt=1&q=";

// The two services, in the order the sheet offers them.
const std::vector<Destination>& destinations();

// What the sheet says is sent.
extern const char* const privacyNote;

// The question for the app: its name, maker and bundle identifier, its sensitive kind (for the
// before-deleting question only) and the topic.
std::string prompt(const std::string& appName, const std::optional<std::string>& vendor,
                   const std::optional<std::string>& bundleID, const std::optional<SensitiveKind>& kind,
                   const Topic& topic);

// The destination's address carrying the prompt; none for an unknown destination or an address that does
// not parse.
std::optional<QUrl> url(const Destination& destination, const std::string& prompt);

// "an" before a phrase that begins with a vowel letter, else "a".
std::string article(std::string_view phrase);

// Every byte outside the 66 unreserved characters as "%XX" with upper-case hex digits.
std::string percentEncoded(std::string_view text);

} // namespace Sorrelby::AIAssist
