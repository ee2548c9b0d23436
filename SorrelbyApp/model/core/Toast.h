#pragma once
#include <QUuid>

#include <optional>
#include <string>
#include <variant>

namespace Sorrelby {

// The main window's one transient message.
struct Toast {
    enum class Style {
        working, // an operation is under way; never expires
        success,
        problem,
    };

    // What the toast's button does.
    struct Action {
        struct ShowOnHomeScreen {
            std::string bundleID;
            bool operator==(const ShowOnHomeScreen&) const = default;
        };
        struct OpenPrivacyChecklist {
            bool operator==(const OpenPrivacyChecklist&) const = default;
        };

        std::variant<ShowOnHomeScreen, OpenPrivacyChecklist> value;

        static Action showOnHomeScreen(std::string bundleID) { return {ShowOnHomeScreen{std::move(bundleID)}}; }
        static Action openPrivacyChecklist() { return {OpenPrivacyChecklist{}}; }

        bool operator==(const Action&) const = default;
    };

    // A new toast with a fresh id, so that the same text shown twice makes two different toasts.
    Toast(std::string message, Style style, std::optional<std::string> actionTitle = std::nullopt,
          std::optional<Action> action = std::nullopt)
        : id(QUuid::createUuid()), message(std::move(message)), style(style), actionTitle(std::move(actionTitle)),
          action(std::move(action))
    {
    }

    QUuid id;
    std::string message;
    Style style;
    std::optional<std::string> actionTitle; // the button shows only when both this and `action` are set
    std::optional<Action> action;

    bool operator==(const Toast&) const = default;
};

} // namespace Sorrelby
