/*
 * Converts between the terminal's 72-byte bell table and per-point values. decodeBells picks each
 * point's flag, hour and minute bytes by offset. encodeBells parses the window's text into a table
 * and stops at the first field it cannot read.
 */
#include "schedules/belltable.h"

#include "frame/numberfield.h"

#include <limits>

namespace kelvara::schedules {

namespace {
constexpr int kHourBytes = 24;
constexpr int kMinuteBytes = 48;
} // namespace

BellSchedule decodeBells(qint32 count, const terminal::BellTable &table)
{
    BellSchedule schedule;
    schedule.count = count;
    for (int k = 0; k < kBellPoints; ++k) {
        // Only a flag of exactly 1 marks the point as used.
        schedule.points[k].used = table[k] == 1;
        schedule.points[k].hour = table[kHourBytes + k];
        schedule.points[k].minute = table[kMinuteBytes + k];
    }
    return schedule;
}

std::variant<BellTableToSend, QString> encodeBells(const QString &countText,
                                                   const std::array<BellPointText, kBellPoints> &points)
{
    BellTableToSend out;
    const auto count = frame::readNumberField(
        countText, QStringLiteral("Bell Count"),
        {std::numeric_limits<qint32>::min() + 1, std::numeric_limits<qint32>::max() - 1});
    if (!count)
        return count.refusal;
    out.count = *count;
    for (int k = 0; k < kBellPoints; ++k) {
        const struct
        {
            const QString &text;
            const char *what;
            int byte;
        } fields[] = {{points[k].hour, "hour", kHourBytes + k},
                      {points[k].minute, "minute", kMinuteBytes + k}};
        for (const auto &f : fields) {
            // The label numbers points from 1, so k = 2 gives "Point 3 minute".
            const auto value = frame::readNumberField(
                f.text, QStringLiteral("Point %1 %2").arg(k + 1).arg(QLatin1StringView(f.what)), {0, 255});
            if (!value)
                return value.refusal;
            // Point k's hour goes to byte 24 + k and its minute to byte 48 + k; for example, point
            // 0 uses bytes 0, 24 and 48.
            out.table[f.byte] = quint8(*value);
        }
        out.table[k] = points[k].used ? 1 : 0;
    }
    return out;
}

} // namespace kelvara::schedules
