#pragma once

// A value read from an operator's field or the local database, or the text that says why there is none.

#include <QString>
#include <optional>

namespace kelvara::enrolment {

template <typename T> struct Checked
{
    std::optional<T> value;
    QString error;

    static Checked ok(T v) { return {std::move(v), {}}; }
    static Checked refused(QString why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
};

} // namespace kelvara::enrolment
