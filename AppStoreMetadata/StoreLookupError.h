#pragma once
#include <cstddef>
#include <exception>
#include <string>

namespace AppStoreMetadata {

// Why a store lookup has no answer. A value with equality (payloads included) that is also thrown.
class StoreLookupError final : public std::exception {
public:
    enum class Kind { offline, rateLimited, httpStatus, malformedResponse, cancelled };

    static StoreLookupError offline(std::string description);
    static StoreLookupError rateLimited();
    static StoreLookupError httpStatus(int status);
    static StoreLookupError malformedResponse(std::string description);
    static StoreLookupError cancelled();

    Kind kind() const { return m_kind; }
    // The transport's or the decoder's description (offline, malformedResponse); empty otherwise.
    const std::string& text() const { return m_text; }
    // The HTTP status of httpStatus; 0 otherwise.
    int status() const { return m_status; }

    // The sentence shown to the user; the payload texts are never part of it.
    std::string guidance() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const StoreLookupError& other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_status == other.m_status;
    }

private:
    StoreLookupError(Kind kind, std::string text, int status);

    Kind m_kind;
    std::string m_text;
    int m_status;
    std::string m_what;
};

// What a cancelled wait throws: the sleep of the limiter or between retries ended early.
class CancellationError final : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace AppStoreMetadata

template <> struct std::hash<AppStoreMetadata::StoreLookupError> {
    std::size_t operator()(const AppStoreMetadata::StoreLookupError& error) const noexcept;
};
