#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace DeviceCore {

// One progress report of an uninstall.
class UninstallProgress {
public:
    // One progress reply of the device: its step name and an optional percentage.
    struct Status {
        std::string text;
        std::optional<int> percent;
        bool operator==(const Status&) const = default;
    };
    // The app is gone; the bytes it used, when known.
    struct Completed {
        std::optional<std::int64_t> freedBytes;
        bool operator==(const Completed&) const = default;
    };
    // The device reported completion and the session is checking.
    struct Verifying {
        bool operator==(const Verifying&) const = default;
    };

    static UninstallProgress status(std::string text, std::optional<int> percent)
    {
        return UninstallProgress(Status{std::move(text), percent});
    }
    static UninstallProgress completed(std::optional<std::int64_t> freedBytes)
    {
        return UninstallProgress(Completed{freedBytes});
    }
    static UninstallProgress verifying() { return UninstallProgress(Verifying{}); }

    const Status* asStatus() const { return std::get_if<Status>(&m_value); }
    const Completed* asCompleted() const { return std::get_if<Completed>(&m_value); }
    bool isVerifying() const { return std::holds_alternative<Verifying>(m_value); }
    const std::variant<Status, Completed, Verifying>& value() const { return m_value; }

    bool operator==(const UninstallProgress&) const = default;

private:
    explicit UninstallProgress(std::variant<Status, Completed, Verifying> value) : m_value(std::move(value)) {}
    std::variant<Status, Completed, Verifying> m_value;
};

} // namespace DeviceCore
