#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// A kind of app whose loss would hurt, with the texts that go with it.
class SensitiveKind {
public:
    enum Case { authenticator, passwordManager, wallet, carrier, messaging, finance };
    // How bad losing such an app is; ordered note < caution < serious.
    enum class Severity { note = 0, caution = 1, serious = 2 };

    constexpr SensitiveKind(Case value) : m_value(value) {}

    static const std::vector<SensitiveKind>& allCases();
    // None for anything but the six case names (letter case included).
    static std::optional<SensitiveKind> fromRawValue(std::string_view rawValue);
    // 0, 1 and 2 only.
    static std::optional<Severity> severity(int rawValue);

    constexpr Case value() const { return m_value; }
    std::string rawValue() const;
    std::string title() const;
    Severity severity() const;
    // What deleting the app can cost.
    std::string warning() const;
    // What to do before removing it or changing phones.
    std::string reminder() const;
    // The task phrase that ends the first sentence of a question for an AI assistant.
    std::string aiTask() const;

    constexpr bool operator==(const SensitiveKind&) const = default;

private:
    Case m_value;
};

// Why an app was taken for a sensitive one.
struct SensitiveMatch {
    SensitiveKind kind;
    std::string reason;
    bool operator==(const SensitiveMatch&) const = default;
};

namespace SensitiveApps {

// The verdict for one app: a known bundle identifier first, then a keyword in the lower-cased name, then
// the genre Finance; none for every other app. Pure; safe on any thread.
std::optional<SensitiveMatch> classify(std::string_view bundleID, std::string_view name,
                                       const std::optional<std::string>& genre);

// The same for a name that is already lower-cased (full Unicode lower-casing), so that a caller that
// has it does not lower-case it twice.
std::optional<SensitiveMatch> classifyLowercased(std::string_view bundleID, std::string_view lowercasedName,
                                                 const std::optional<std::string>& genre);

// The last rule alone: the match of a genre of "Finance" (any letter case), none for any other.
std::optional<SensitiveMatch> genreMatch(const std::optional<std::string>& genre);

} // namespace SensitiveApps
} // namespace Sorrelby

template <> struct std::hash<Sorrelby::SensitiveKind> {
    std::size_t operator()(Sorrelby::SensitiveKind kind) const noexcept;
};
template <> struct std::hash<Sorrelby::SensitiveMatch> {
    std::size_t operator()(const Sorrelby::SensitiveMatch& match) const noexcept;
};
