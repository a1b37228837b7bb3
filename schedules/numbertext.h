#pragma once

// Numbers typed into the schedule windows' text fields.

#include <QString>
#include <optional>

namespace kelvara::schedules {

// The whole text (spaces around it allowed) as a decimal number; nothing for empty text, letters, a
// number followed by letters, or a value beyond any integer field.
std::optional<double> numberFromText(const QString &text);

// A number from `min` to `max`, rounded to the nearest integer with halves going to the even neighbour;
// nothing when the text is no number or the number lies outside the range before rounding.
std::optional<qint32> roundedInRange(const QString &text, qint32 min, qint32 max);

} // namespace kelvara::schedules
