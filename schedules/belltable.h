#pragma once

// The terminal's 24 daily bell points as the bell window shows them, and the 72-byte table that carries
// them: use flags in bytes 0-23, hours in 24-47, minutes in 48-71.

#include "terminal/termctl.h"

#include <QString>
#include <array>
#include <variant>

namespace kelvara::schedules {

inline constexpr int kBellPoints = 24;

struct BellPoint
{
    bool used = false;
    qint32 hour = 0;
    qint32 minute = 0;
};

struct BellSchedule
{
    qint32 count = 0;
    std::array<BellPoint, kBellPoints> points{};
};

// A use flag above 1 is taken as "not used".
BellSchedule decodeBells(qint32 count, const terminal::BellTable &table);

// What the window's fields hold for one point.
struct BellPointText
{
    bool used = false;
    QString hour;
    QString minute;
};

struct BellTableToSend
{
    qint32 count = 0;
    terminal::BellTable table{};
};

// The table to send, or the text that says which field holds no byte (a number from 0 to 255; hours and
// minutes are not held to 23 and 59) or no bell count; then nothing may be sent. Numbers are rounded to
// the nearest integer, halves to the even neighbour.
std::variant<BellTableToSend, QString> encodeBells(const QString &countText,
                                                   const std::array<BellPointText, kBellPoints> &points);

} // namespace kelvara::schedules
