/*
 * Keeps typed settings in a JSON file and answers reads from memory. Construction parses the
 * launch arguments and loads the file; after that, reads look at the arguments first and then at
 * the stored values, while set() and remove() change the map and rewrite the file under the same
 * lock. Each value is stored as an object whose one member names its type, which lets integers,
 * reals and dates, or strings and data, come back as what they were. Content that cannot be read
 * raises a flag at load, and the next write moves the old file aside first.
 */
#include "SorrelbyApp/model/core/UserDefaults.h"

#include "SorrelbyApp/model/core/AppFolders.h"

#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/files/RegularFile.h"
#include "DeviceCore/models/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Sorrelby {

namespace fs = std::filesystem;
using DeviceCore::JSONDecodingError;

namespace {

// Indexed by DefaultsValue::Type, whose order in turn follows the alternatives of m_value; the
// three must change together. fromJSON() compares with the same words, so renaming one makes
// entries already on disk unreadable.
constexpr const char* typeNames[] = {"bool", "integer", "real", "string", "data", "date", "array", "dictionary"};

std::string base64(const DeviceCore::Bytes& bytes)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return raw.toBase64().toStdString();
}

DeviceCore::Bytes fromBase64(const std::string& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw JSONDecodingError("defaults: data is not base64");
    return DeviceCore::Bytes(decoded.decoded.begin(), decoded.decoded.end());
}

std::string lowercased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "-key value" pairs: a single dash, a key, and a value that is no switch itself.
std::map<std::string, std::string> argumentDomain(const std::vector<std::string>& arguments)
{
    std::map<std::string, std::string> domain;
    auto isKey = [](const std::string& argument) {
        return argument.size() > 1 && argument[0] == '-' && argument[1] != '-';
    };
    // Starts at 1 to pass over the program's name. With "app -theme dark -v -size 5", theme
    // becomes "dark", -v is passed over because a switch follows it, and size becomes "5". A
    // negative number starts with a dash and so is not taken as a value; a repeated key keeps its
    // last value.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (isKey(arguments[i]) && !(arguments[i + 1].size() > 0 && arguments[i + 1][0] == '-')) {
            domain[arguments[i].substr(1)] = arguments[i + 1];
            ++i;
        }
    }
    return domain;
}

} // namespace

DefaultsValue DefaultsValue::strings(const std::vector<std::string>& values)
{
    Array array;
    array.reserve(values.size());
    for (const auto& value : values)
        array.emplace_back(value);
    return array;
}

nlohmann::json DefaultsValue::toJSON() const
{
    nlohmann::json payload;
    switch (type()) {
    case Type::boolean:
        payload = *boolean();
        break;
    case Type::integer:
        payload = *integer();
        break;
    case Type::real:
        // JSON has no infinities or NaN; they are kept as text.
        if (std::isfinite(*real()))
            payload = *real();
        else
            payload = std::isnan(*real()) ? "nan" : (*real() > 0 ? "inf" : "-inf");
        break;
    case Type::string:
        payload = *string();
        break;
    case Type::data:
        payload = base64(*data());
        break;
    case Type::date:
        payload = date()->secondsSince2001;
        break;
    case Type::array:
        payload = nlohmann::json::array();
        for (const auto& element : *array())
            payload.push_back(element.toJSON());
        break;
    case Type::dictionary:
        payload = nlohmann::json::object();
        for (const auto& [key, element] : *dictionary())
            payload[key] = element.toJSON();
        break;
    }
    // The inner braces form a key and value pair, which makes the outer list an object: the
    // integer 5 becomes {"integer": 5}. Elements of arrays and dictionaries were wrapped the same
    // way by the recursive calls above.
    return nlohmann::json{{typeNames[static_cast<int>(type())], std::move(payload)}};
}

DefaultsValue DefaultsValue::fromJSON(const nlohmann::json& json)
{
    // The single member is what lets begin() below stand for the whole value: its key is the type,
    // its value the payload.
    if (!json.is_object() || json.size() != 1)
        throw JSONDecodingError("defaults: a value is an object with one member");
    const std::string& name = json.begin().key();
    const nlohmann::json& payload = json.begin().value();
    namespace Coding = DeviceCore::JSONCoding;
    if (name == "bool")
        return Coding::boolean(payload, name);
    if (name == "integer")
        return Coding::integer(payload, name);
    if (name == "real") {
        if (payload.is_string()) {
            const std::string text = payload.get<std::string>();
            if (text == "nan")
                return std::nan("");
            if (text == "inf" || text == "-inf")
                return text == "inf" ? HUGE_VAL : -HUGE_VAL;
        }
        return Coding::number(payload, name);
    }
    if (name == "string")
        return Coding::string(payload, name);
    if (name == "data")
        return fromBase64(Coding::string(payload, name));
    if (name == "date")
        return DeviceCore::Date{Coding::number(payload, name)};
    if (name == "array") {
        if (!payload.is_array())
            throw JSONDecodingError("defaults: array expected");
        Array array;
        for (const auto& element : payload)
            array.push_back(fromJSON(element));
        return array;
    }
    if (name == "dictionary") {
        if (!payload.is_object())
            throw JSONDecodingError("defaults: object expected");
        Dictionary dictionary;
        for (const auto& [key, element] : payload.items())
            dictionary.emplace(key, fromJSON(element));
        return dictionary;
    }
    throw JSONDecodingError("defaults: unknown type " + name);
}

fs::path UserDefaults::standardFile() { return applicationFolder(UserFolder::preferences, "defaults.json"); }

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    // The first call reads the process's arguments, so the application object must exist by then;
    // later calls return the same settings.
    static const std::shared_ptr<UserDefaults> defaults = [] {
        std::vector<std::string> arguments;
        for (const QString& argument : QCoreApplication::arguments())
            arguments.push_back(argument.toStdString());
        return std::make_shared<UserDefaults>(standardFile(), std::move(arguments));
    }();
    return defaults;
}

// m_argumentDomain is parsed from the member m_arguments, not from the moved-from parameter, which
// relies on m_arguments being declared first.
UserDefaults::UserDefaults(fs::path file, std::vector<std::string> arguments)
    : m_file(std::move(file)), m_arguments(std::move(arguments)), m_argumentDomain(argumentDomain(m_arguments))
{
    load();
}

void UserDefaults::load()
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as present and goes
    // on to the read.
    if (!fs::exists(fs::symlink_status(m_file, error)))
        return;
    const auto bytes = DeviceCore::readRegularFile(m_file, maximumFileBytes, error);
    if (!bytes) {
        m_keepAside = true;
        return;
    }
    // With exceptions off, a syntax error gives a discarded value, which fails the object test
    // just as a top-level array or number does.
    const nlohmann::json json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_object()) {
        m_keepAside = true;
        return;
    }
    for (const auto& [key, value] : json.items()) {
        try {
            m_values.insert_or_assign(key, DefaultsValue::fromJSON(value));
        } catch (const std::exception&) {
            m_keepAside = true; // the next write would lose this entry: keep the file first
        }
    }
}

void UserDefaults::save()
{
    std::error_code ignored;
    fs::create_directories(m_file.parent_path(), ignored);
    // Must come before the write, which puts the new file at the same path. Clearing the flag
    // limits this to the first write after load.
    if (m_keepAside) {
        m_keepAside = false;
        fs::path aside = m_file;
        aside += ".unreadable";
        fs::rename(m_file, aside, ignored);
    }
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : m_values)
        json[key] = value.toJSON();
    DeviceCore::writeFileAtomically(m_file, DeviceCore::JSONCoding::dumpCompact(json));
}

// The argument map does not change after construction, so it is read without the lock. An argument
// hides the stored value for the whole run: set() on such a key changes m_values, yet reads keep
// giving the argument. The result is a copy, so nothing refers into m_values once the lock is
// released.
std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const
{
    if (auto argument = m_argumentDomain.find(key); argument != m_argumentDomain.end())
        return DefaultsValue(argument->second);
    std::lock_guard guard(m_lock);
    if (auto found = m_values.find(key); found != m_values.end())
        return found->second;
    return std::nullopt;
}

namespace {
// `get` is one of DefaultsValue's accessors, which give null for another type; nothing is
// converted. A launch argument is a string, so after "-size 5" string() finds "5" while integer()
// finds none.
template <typename T, typename Get> std::optional<T> typed(const std::optional<DefaultsValue>& value, Get get)
{
    if (!value)
        return std::nullopt;
    const auto* payload = ((*value).*get)();
    return payload ? std::optional<T>(*payload) : std::nullopt;
}
} // namespace

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    return typed<std::string>(object(key), &DefaultsValue::string);
}
std::optional<DeviceCore::Bytes> UserDefaults::data(const std::string& key) const
{
    return typed<DeviceCore::Bytes>(object(key), &DefaultsValue::data);
}
std::optional<bool> UserDefaults::boolean(const std::string& key) const
{
    return typed<bool>(object(key), &DefaultsValue::boolean);
}
std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const
{
    return typed<std::int64_t>(object(key), &DefaultsValue::integer);
}
std::optional<double> UserDefaults::real(const std::string& key) const
{
    return typed<double>(object(key), &DefaultsValue::real);
}
std::optional<DeviceCore::Date> UserDefaults::date(const std::string& key) const
{
    return typed<DeviceCore::Date>(object(key), &DefaultsValue::date);
}
std::optional<DefaultsValue::Array> UserDefaults::array(const std::string& key) const
{
    return typed<DefaultsValue::Array>(object(key), &DefaultsValue::array);
}
std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(const std::string& key) const
{
    return typed<DefaultsValue::Dictionary>(object(key), &DefaultsValue::dictionary);
}

bool UserDefaults::boolValue(const std::string& key) const
{
    const std::optional<DefaultsValue> value = object(key);
    if (!value)
        return false;
    if (const bool* flag = value->boolean())
        return *flag;
    if (const std::int64_t* number = value->integer())
        return *number != 0;
    if (const double* number = value->real())
        return *number != 0;
    if (const std::string* text = value->string()) {
        const std::string word = lowercased(*text);
        if (word == "yes" || word == "true")
            return true;
        // The whole word must be a number that fits 64 bits: "1" and "2" are true, while "0", "1x"
        // and an empty text are false.
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
        return error == std::errc() && end == word.data() + word.size() && number != 0;
    }
    return false;
}

void UserDefaults::set(const std::string& key, DefaultsValue value)
{
    // Held through the write as well, so files are written in the order the values changed.
    std::lock_guard guard(m_lock);
    m_values.insert_or_assign(key, std::move(value));
    save();
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard guard(m_lock);
    // Removing an absent key leaves the file untouched. A launch argument for the key is not
    // affected and still answers.
    if (m_values.erase(key) > 0)
        save();
}

} // namespace Sorrelby
