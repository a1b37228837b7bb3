#pragma once

// How every window reads a number the operator typed. One rule for all of them, so a field never
// accepts in one window what another refuses:
//
//   the whole text, blanks around it allowed, is a decimal number: an optional sign, digits, and at most
//   one decimal point ("12", "-5", "2.5", ".5"); no letters, no exponent, no group separators;
//   it must lie within the field's range as typed, before rounding;
//   it is rounded to the nearest whole number, halves to the even neighbour, as the terminal's own
//   tools always rounded.
//
// A refusal names the field and its range, so the operator sees what to type instead; the window then
// sends nothing. The tool windows speak English, and so do these texts. No widgets: the widget-free cores
// use it too.

#include <QString>
#include <limits>
#include <optional>

namespace kelvara::frame {

struct NumberRange
{
    qint32 min = std::numeric_limits<qint32>::min();
    qint32 max = std::numeric_limits<qint32>::max();
};

// The number of a field, or the text that says why there is none.
struct FieldNumber
{
    std::optional<qint32> value;
    QString refusal;

    explicit operator bool() const { return value.has_value(); }
    qint32 operator*() const { return *value; }
};

FieldNumber readNumberField(const QString &text, const QString &field, NumberRange range = {});

// "Enroll Number must be a number from 1 to 99999999, not "-5"."
QString numberRefusal(const QString &text, const QString &field, NumberRange range);

// A text field the terminal keeps in `limit` characters (UTF-16 units, as the terminal counts them): empty
// when the text fits, else "Company Name holds at most 128 characters, not 130; nothing was sent."
QString lengthRefusal(const QString &text, const QString &field, qsizetype limit);

} // namespace kelvara::frame
