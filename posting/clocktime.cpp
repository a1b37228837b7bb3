/*
 * Reads and builds strict "HH:MM" clock texts. Every parse goes through the two-digit reader,
 * which takes only ASCII digits, so a value that passes can be written into a statement as it is.
 */
#include "posting/clocktime.h"

namespace kelvara::posting {

namespace {
std::optional<int> twoDigits(QStringView text)
{
    if (text.size() != 2 || !text[0].isDigit() || !text[1].isDigit())
        return std::nullopt;
    // isDigit() admits other scripts' digits; only ASCII ones may reach a statement.
    if (text[0].unicode() > '9' || text[1].unicode() > '9')
        return std::nullopt;
    // "07" gives 0 * 10 + 7 = 7.
    return (text[0].unicode() - '0') * 10 + (text[1].unicode() - '0');
}
} // namespace

bool isClockHour(int hour)
{
    return hour >= 0 && hour <= 23;
}

bool isClockMinute(int minute)
{
    return minute >= 0 && minute <= 59;
}

std::optional<int> clockMinutes(const QString &text)
{
    // "7:05" fails here on its length alone.
    if (text.size() != 5 || text[2] != u':')
        return std::nullopt;
    const auto hour = twoDigits(QStringView(text).left(2));
    const auto minute = twoDigits(QStringView(text).right(2));
    if (!hour || !minute || !isClockHour(*hour) || !isClockMinute(*minute))
        return std::nullopt;
    // "07:30" gives 7 * 60 + 30 = 450.
    return *hour * 60 + *minute;
}

QString clockText(int hour, int minute)
{
    if (!isClockHour(hour) || !isClockMinute(minute))
        return {};
    // The range check above keeps each digit between 0 and 9; 7 and 5 give "07:05".
    const char16_t text[5] = {char16_t(u'0' + hour / 10), char16_t(u'0' + hour % 10), u':',
                              char16_t(u'0' + minute / 10), char16_t(u'0' + minute % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 5);
}

std::optional<int> leadingTwoDigits(const QString &text)
{
    // A text shorter than two characters gives nothing, not a one-digit number.
    return text.size() < 2 ? std::nullopt : twoDigits(QStringView(text).left(2));
}

std::optional<int> trailingTwoDigits(const QString &text)
{
    return text.size() < 2 ? std::nullopt : twoDigits(QStringView(text).right(2));
}

} // namespace kelvara::posting
