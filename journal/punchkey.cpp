/*
 * Turns a punch record's date and time fields into the fixed-width text "YYYY-MM-DDThh:mm:ss" and
 * builds the in-memory lookup key from enrolment, verify mode and that text. PunchTimeBytes writes
 * the same bytes into its own buffer without making a QString.
 */
#include "journal/punchkey.h"

#include <algorithm>
#include <cstdio>

namespace kelvara::journal {

QString punchTimeText(const posting::PunchRecord &r)
{
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                             r.second);
}

PunchTimeBytes::PunchTimeBytes(const posting::PunchRecord &r)
{
    const auto inRange = [](int value, int top) { return value >= 0 && value <= top; };
    // Only values that are not negative and fit their field widths take the hand-written path.
    // Anything else, such as a negative month, falls through to snprintf, so the bytes still match
    // punchTimeText().
    if (inRange(r.year, 9999) && inRange(r.month, 99) && inRange(r.day, 99) && inRange(r.hour, 99) &&
        inRange(r.minute, 99) && inRange(r.second, 99)) {
        char *out = m_text;
        const auto put = [&out](int value, int digits) {
            // Digits are written right to left: put(7, 2) stores '7' at out[1], then '0' at
            // out[0], giving "07".
            for (int d = digits - 1; d >= 0; --d, value /= 10)
                out[d] = char('0' + value % 10);
            out += digits;
        };
        put(r.year, 4);
        *out++ = '-';
        put(r.month, 2);
        *out++ = '-';
        put(r.day, 2);
        *out++ = 'T';
        put(r.hour, 2);
        *out++ = ':';
        put(r.minute, 2);
        *out++ = ':';
        put(r.second, 2);
        m_size = out - m_text;
        return;
    }
    // A terminal with its clock set wrong: printf's widths, as punchTimeText() writes them.
    const int written = std::snprintf(m_text, sizeof m_text, "%04d-%02d-%02dT%02d:%02d:%02d", r.year, r.month,
                                      r.day, r.hour, r.minute, r.second);
    // snprintf returns the length it would have written, or a negative number on error; clamping
    // keeps m_size within the buffer, short of its terminating NUL.
    m_size = std::clamp<qsizetype>(written, 0, qsizetype(sizeof m_text) - 1);
}

PunchKey punchKey(const posting::PunchRecord &record)
{
    return {record.enrolment, record.verifyMode, punchTimeText(record)};
}

} // namespace kelvara::journal
