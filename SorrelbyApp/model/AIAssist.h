#pragma once
#include <cstdint>
#include <optional>
#include <variant>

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

    bool operator==(const Topic&) const = default;
};

} // namespace Sorrelby::AIAssist
