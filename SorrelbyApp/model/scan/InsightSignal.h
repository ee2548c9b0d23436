#pragma once
#include "SorrelbyApp/model/text/DateText.h"

#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Sorrelby {

// One finding about an app that deserves a look, with its title and explanation.
class InsightSignal {
public:
    // The store's version is higher than the installed one; `since` is when the store's version came out.
    struct UpdateAvailable {
        std::string installed;
        std::string store;
        std::optional<DeviceCore::Date> since;
        bool operator==(const UpdateAvailable&) const = default;
    };
    // The store's current version is older than the unmaintained limit.
    struct LongUnmaintained {
        DeviceCore::Date lastRelease;
        bool operator==(const LongUnmaintained&) const = default;
    };
    // The app keeps at least the data-heavy amount of documents and data.
    struct DataHeavy {
        std::int64_t dataBytes = 0;
        std::optional<std::int64_t> appBytes;
        bool operator==(const DataHeavy&) const = default;
    };
    // The store found no listing.
    struct NoStoreListing {
        bool operator==(const NoStoreListing&) const = default;
    };
    // The cases in their order.
    enum class Kind { updateAvailable, longUnmaintained, dataHeavy, noStoreListing };
    using Value = std::variant<UpdateAvailable, LongUnmaintained, DataHeavy, NoStoreListing>;

    static InsightSignal updateAvailable(std::string installed, std::string store, std::optional<DeviceCore::Date> since);
    static InsightSignal longUnmaintained(DeviceCore::Date lastRelease);
    static InsightSignal dataHeavy(std::int64_t dataBytes, std::optional<std::int64_t> appBytes);
    static InsightSignal noStoreListing();

    const Value& value() const { return m_value; }
    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    std::string title() const;
    // The explanation; dates in the medium style of `dates` (the user's by default), byte counts as
    // ByteText words them.
    std::string detail(DeviceCore::Date now, const DateText& dates = DateText::current()) const;
    // How long ago a release was: "a month" under 60 days (the future too), then whole 30-day months,
    // "a year" up to 729 days, then whole 365-day years.
    static std::string ageText(DeviceCore::Date lastRelease, DeviceCore::Date now);

    bool operator==(const InsightSignal&) const = default;

private:
    template <typename T, typename... Args>
    explicit InsightSignal(std::in_place_type_t<T> type, Args&&... args) : m_value(type, std::forward<Args>(args)...)
    {
    }
    Value m_value;
};

} // namespace Sorrelby
