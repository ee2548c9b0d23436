/*
 * Reads settings of the connected device through the session's lockdown client and delivers them
 * in several shapes: a combined overview, flat texts, dictionaries or untouched plists. Each
 * public read wraps its work in a job for submit, together with the caller's completion. The job
 * first checks m_lockdown, then makes its requests, and passes whatever a failed request throws
 * through deviceError. Dictionary reads go through dictionaryOf, which turns a missing or
 * differently typed answer into an empty dictionary, while the raw reads keep that difference.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/session/ChannelStep.h"

#include <algorithm>
#include <charconv>

namespace DeviceCore {

namespace {

// Limits only the key names that flatten lists; the count in front of them stays the full one.
constexpr std::size_t keysShown = 12;

// Takes the value by copy or move so that the dictionary can be moved out of it. No value and a
// value of another type both give an empty dictionary, so a caller that must tell them apart needs
// one of the raw reads.
PlistDictionary dictionaryOf(std::optional<Plist> value)
{
    if (value) {
        if (PlistDictionary* dictionary = value->dictionary())
            return std::move(*dictionary);
    }
    return {};
}

// An empty name becomes an absent domain, not a request that carries an empty string.
std::optional<std::string> domainArgument(std::string_view domain)
{
    return domain.empty() ? std::nullopt : std::optional<std::string>(domain);
}

// to_chars without a precision writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1" and 1.0 gives "1". That fits well within 64 characters, so
// the error code is not looked at. The buffer gets no terminating zero, hence the explicit end
// pointer.
std::string realText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

void DeviceSession::overview(Completion<DeviceOverview> completion)
{
    submit<DeviceOverview>(false, std::move(completion), [this] {
        if (!m_lockdown)
            throw DeviceError::notConnected();
        PlistDictionary root;
        try {
            // This read is the base of the overview: any exception here ends the job, whereas the
            // domains below may come back empty.
            root = dictionaryOf(m_lockdown->getValue());
        } catch (...) {
            throw deviceError(std::current_exception());
        }
        // A domain the device refuses, or answers with something else than a dictionary, gives an
        // overview without those facts. A read that timed out or lost the stream may leave its reply in
        // flight, where it would answer the next domain, so that one fails the overview and drops the
        // connection like a failed read of the global domain.
        const auto domain = [this](std::string_view name) {
            try {
                return dictionaryOf(m_lockdown->getValue(domainArgument(name)));
            } catch (...) {
                if (!ChannelStep::leftInStep(std::current_exception()))
                    throw deviceError(std::current_exception());
                return PlistDictionary{};
            }
        };
        namespace Domain = DeviceKeys::Domain;
        // Separate statements fix the order of the requests; written as arguments of fromDomains
        // they could run in any order. A throw in one leaves the later ones unsent.
        PlistDictionary diskUsage = domain(Domain::diskUsage);
        PlistDictionary battery = domain(Domain::battery);
        PlistDictionary backup = domain(Domain::backup);
        PlistDictionary itunes = domain(Domain::iTunes);
        return DeviceOverview::fromDomains(root, diskUsage, battery, backup, itunes, Date::now());
    });
}

void DeviceSession::lockdownValues(std::optional<std::string> domain,
                                   Completion<std::map<std::string, std::string>> completion)
{
    submit<std::map<std::string, std::string>>(false, std::move(completion), [this, domain = std::move(domain)] {
        if (!m_lockdown)
            throw DeviceError::notConnected();
        PlistDictionary values;
        try {
            values = dictionaryOf(m_lockdown->getValue(domain));
        } catch (...) {
            throw deviceError(std::current_exception());
        }
        std::map<std::string, std::string> texts;
        // The map orders the texts by key, whatever order the device sent. Nested containers
        // arrive as flatten's summaries, so the plist cannot be rebuilt from the result.
        for (const auto& entry : values)
            texts.emplace(entry.key, flatten(entry.value));
        return texts;
    });
}

void DeviceSession::slowLockdownValues(std::string domain, double timeout, Completion<PlistDictionary> completion)
{
    submit<PlistDictionary>(false, std::move(completion), [this, domain = std::move(domain), timeout] {
        // Comes before the connection check, so it runs even when the job then ends with
        // notConnected.
        beginOperation();
        if (!m_lockdown)
            throw DeviceError::notConnected();
        try {
            // Passes on both limits: the caller's own for this slow answer and the session's usual
            // one for lockdown.
            return dictionaryOf(m_lockdown->getSlowValue(domain, timeout, m_timeouts.lockdown));
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

void DeviceSession::rawLockdownDomain(std::string domain, Completion<std::optional<Plist>> completion)
{
    submit<std::optional<Plist>>(false, std::move(completion), [this, domain = std::move(domain)] {
        if (!m_lockdown)
            throw DeviceError::notConnected();
        try {
            // Handed on as received: an absent value stays absent and a value that is no
            // dictionary keeps its type.
            return m_lockdown->getValue(domain);
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

void DeviceSession::rawLockdownValue(std::optional<std::string> domain, std::string key,
                                     Completion<std::optional<Plist>> completion)
{
    submit<std::optional<Plist>>(false, std::move(completion),
                                 [this, domain = std::move(domain), key = std::move(key)] {
                                     if (!m_lockdown)
                                         throw DeviceError::notConnected();
                                     try {
                                         return m_lockdown->getValue(domain, key);
                                     } catch (...) {
                                         throw deviceError(std::current_exception());
                                     }
                                 });
}

// Gives a short text for display, without descending into containers, so its length does not grow
// with nesting. Each dereference relies on type() having named the matching accessor.
std::string DeviceSession::flatten(const Plist& value)
{
    switch (value.type()) {
    case Plist::Type::String:
        return *value.string();
    case Plist::Type::Boolean:
        return *value.boolean() ? "true" : "false";
    case Plist::Type::Integer:
        // When integer() has no value the number is read as unsigned, which has room for values
        // above 9223372036854775807; 0 stands in if that is empty too.
        if (const auto number = value.integer())
            return std::to_string(*number);
        return std::to_string(value.unsignedInteger().value_or(0));
    case Plist::Type::Real:
        return realText(*value.real());
    case Plist::Type::Date:
        return value.date()->iso8601();
    case Plist::Type::Data:
        return "<data " + std::to_string(value.data()->size()) + " bytes>";
    case Plist::Type::Array:
        return "<array " + std::to_string(value.array()->size()) + ">";
    case Plist::Type::Dictionary: {
        const PlistDictionary& dictionary = *value.dictionary();
        std::vector<std::string> keys;
        keys.reserve(dictionary.size());
        for (const auto& entry : dictionary)
            keys.push_back(entry.key);
        // Byte order of UTF-8 text is the order of its code points.
        std::sort(keys.begin(), keys.end());
        std::string joined;
        // Keys "b" and "a" give "<dict 2: a,b>", and an empty dictionary gives "<dict 0: >". With
        // 15 keys the loop stops after the first 12 in sorted order and the ellipsis below marks
        // the rest.
        for (std::size_t index = 0; index < keys.size() && index < keysShown; ++index) {
            if (index > 0)
                joined += ',';
            joined += keys[index];
        }
        if (keys.size() > keysShown)
            joined += ",\u2026";
        return "<dict " + std::to_string(keys.size()) + ": " + joined + ">";
    }
    }
    // Reached only for a type without a case above. The switch has no default, which lets the
    // compiler warn when a new type is added.
    return "<Plist>";
}

} // namespace DeviceCore
