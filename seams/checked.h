#pragma once

// The result type for new code: a value, or the text that says why there is none (a field an operator
// typed, a row of a database, a reply of the terminal).

#include <QString>
#include <optional>

namespace kelvara::seams {

template <typename T> struct Checked
{
    std::optional<T> value;
    QString error;

    static Checked ok(T v) { return {std::move(v), {}}; }
    static Checked refused(QString why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
};

} // namespace kelvara::seams
