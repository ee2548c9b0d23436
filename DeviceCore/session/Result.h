#pragma once
#include "DeviceCore/lockdown/DeviceError.h"

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace DeviceCore {

// The outcome of an asynchronous session operation: a value or the DeviceError it failed with.
template <typename T> class Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(DeviceError error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; throws the error when there is none.
    T& value()
    {
        if (!ok())
            throw std::get<1>(m_value);
        return std::get<0>(m_value);
    }
    const T& value() const
    {
        if (!ok())
            throw std::get<1>(m_value);
        return std::get<0>(m_value);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const DeviceError& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, DeviceError> m_value;
};

template <> class Result<void> {
public:
    Result() = default;
    Result(DeviceError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const
    {
        if (m_error)
            throw *m_error;
    }
    const DeviceError& error() const { return *m_error; }

private:
    std::optional<DeviceError> m_error;
};

// Called exactly once, on the session's thread.
template <typename T> using Completion = std::function<void(Result<T>)>;

} // namespace DeviceCore
