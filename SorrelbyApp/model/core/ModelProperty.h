#pragma once
#include <QObject>

#include <utility>

namespace Sorrelby {

// The setter rule: store an unequal value and report that it changed; an equal one is left alone.
template <typename T, typename U> bool assignIfChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace Sorrelby

// One observable property of a QObject: a private field, a getter, a setter that follows the setter
// rule and emits <name>Changed() only on a real change, and that signal. The type comes last so that it
// may hold commas; an initial value may follow the macro ("= 0;"). Leaves the class in private access.
#define SORRELBY_PROPERTY(name, Name, ...)                                                                   \
public:                                                                                                      \
    const __VA_ARGS__& name() const { return m_##name; }                                                     \
    void set##Name(__VA_ARGS__ value)                                                                        \
    {                                                                                                        \
        if (::Sorrelby::assignIfChanged(m_##name, std::move(value)))                                         \
            Q_EMIT name##Changed();                                                                          \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    __VA_ARGS__ m_##name

// The same for a property whose setter also runs an after-set step on every assignment: the class
// defines set<Name> itself (assign with the setter rule, emit on a change, then the step).
#define SORRELBY_PROPERTY_WITH_STEP(name, Name, ...)                                                         \
public:                                                                                                      \
    const __VA_ARGS__& name() const { return m_##name; }                                                     \
    void set##Name(__VA_ARGS__ value);                                                                       \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    __VA_ARGS__ m_##name
