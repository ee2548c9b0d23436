#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Sorrelby {

// One stored setting, of one of the eight kinds the settings keep apart.
class DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };

    DefaultsValue(bool value) : m_value(value) {}
    DefaultsValue(int value) : m_value(std::int64_t{value}) {}
    DefaultsValue(std::int64_t value) : m_value(value) {}
    DefaultsValue(double value) : m_value(value) {}
    DefaultsValue(const char* value) : m_value(std::string(value)) {}
    DefaultsValue(std::string value) : m_value(std::move(value)) {}
    DefaultsValue(DeviceCore::Bytes value) : m_value(std::move(value)) {}
    DefaultsValue(DeviceCore::Date value) : m_value(value) {}
    DefaultsValue(Array value) : m_value(std::move(value)) {}
    DefaultsValue(Dictionary value) : m_value(std::move(value)) {}

    // An array of strings, as several settings keep their lists.
    static DefaultsValue strings(const std::vector<std::string>& values);

    Type type() const { return static_cast<Type>(m_value.index()); }
    const bool* boolean() const { return std::get_if<bool>(&m_value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_value); }
    const double* real() const { return std::get_if<double>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const DeviceCore::Bytes* data() const { return std::get_if<DeviceCore::Bytes>(&m_value); }
    const DeviceCore::Date* date() const { return std::get_if<DeviceCore::Date>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }

    // The stored form: an object with one member named after the type.
    nlohmann::json toJSON() const;
    // Throws DeviceCore::JSONDecodingError for anything that is not such an object.
    static DefaultsValue fromJSON(const nlohmann::json& json);

    bool operator==(const DefaultsValue&) const = default;

private:
    std::variant<bool, std::int64_t, double, std::string, DeviceCore::Bytes, DeviceCore::Date, Array, Dictionary> m_value;
};

// The user's settings: typed values under short dotted keys, kept in one JSON file that is written
// whole and atomically on each change, with the launch arguments on top (each "-key value" pair sets
// the string `value` for `key` for this run only; they are never written). Thread-safe.
class UserDefaults {
public:
    // A settings file larger than this, or anything at its place that is not a file, reads as unreadable.
    static constexpr std::size_t maximumFileBytes = 16 * 1024 * 1024;

    // $XDG_CONFIG_HOME/com.varnholt.sorrelby/defaults.json
    static std::filesystem::path standardFile();
    // The settings of the application: the standard file with the process's arguments. Made once.
    static std::shared_ptr<UserDefaults> standard();

    // Reads `file` at once (a missing file is an empty one). `arguments` is the whole argument list,
    // the program's own name first.
    UserDefaults(std::filesystem::path file, std::vector<std::string> arguments);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    const std::vector<std::string>& arguments() const { return m_arguments; }

    // The value under `key`: a launch argument's, else the stored one.
    std::optional<DefaultsValue> object(const std::string& key) const;
    bool contains(const std::string& key) const { return object(key).has_value(); }

    // The value when it is of that type; none otherwise.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<DeviceCore::Bytes> data(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;
    std::optional<DeviceCore::Date> date(const std::string& key) const;
    std::optional<DefaultsValue::Array> array(const std::string& key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(const std::string& key) const;
    // A switch: a Bool as it is, a number when it is not 0, a string such as "YES", "true" or "1"
    // (from a launch argument); false otherwise and when absent.
    bool boolValue(const std::string& key) const;

    // Stores the value and writes the file. A file that was there but did not read is first kept
    // beside it as "<name>.unreadable", once.
    void set(const std::string& key, DefaultsValue value);
    void remove(const std::string& key);

private:
    void load();
    void save(); // needs m_lock

    const std::filesystem::path m_file;
    const std::vector<std::string> m_arguments;
    std::map<std::string, std::string> m_argumentDomain;
    mutable std::mutex m_lock;
    std::map<std::string, DefaultsValue> m_values;
    bool m_keepAside = false;
};

} // namespace Sorrelby
