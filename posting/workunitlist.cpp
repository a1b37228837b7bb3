/*
 * Parses the work-unit field into bound values: comma-separated items, each a run of ASCII digits
 * or a single-quoted code, with spaces allowed around items and commas, and the two kinds may be
 * mixed, as in 1021,'A01'. A number goes into values() as a 64-bit integer but keeps its typed
 * text in texts(); a code is the same text in both. Any fault throws away the items read so far,
 * leaving only the error, so a refused list has no values and no first unit.
 */
#include "posting/workunitlist.h"

namespace kelvara::posting {

namespace {
// Past 18 digits a unit number would no longer fit the 64-bit value it is bound as.
constexpr int kMaxNumberDigits = 18;

bool isAsciiDigit(QChar c)
{
    // Only '0' to '9' count, so digits from other scripts never reach toLongLong as part of a
    // number.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

void skipSpaces(const QString &text, qsizetype &pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
}
} // namespace

WorkUnitList WorkUnitList::parse(const QString &text)
{
    WorkUnitList list;
    // Resets the list before setting the error, so the items already appended do not survive. For
    // "1021,x", 1021 is appended, then 'x' at index 5 gives "expected a number or a quoted code at
    // position 6".
    const auto refuse = [&](const QString &why) {
        list = WorkUnitList();
        list.m_error = QStringLiteral("Work-unit list \"%1\" refused: %2").arg(text, why);
        return list;
    };

    qsizetype pos = 0;
    skipSpaces(text, pos);
    if (pos == text.size())
        return refuse(
            QStringLiteral("empty; expected numbers like 1021,1022 or quoted codes like 'A01','A02'"));
    while (true) {
        QString item;
        QVariant value;
        if (text[pos] == u'\'') {
            // The code ends at the next quote; there is no escape, so a code cannot contain a
            // quote, and spaces inside the quotes are kept.
            const qsizetype close = text.indexOf(u'\'', pos + 1);
            if (close < 0)
                return refuse(QStringLiteral("a quoted code is not closed"));
            item = text.mid(pos + 1, close - pos - 1);
            if (item.isEmpty())
                return refuse(QStringLiteral("an empty code ''"));
            value = item;
            pos = close + 1;
        } else {
            const qsizetype start = pos;
            while (pos < text.size() && isAsciiDigit(text[pos]))
                ++pos;
            item = text.mid(start, pos - start);
            if (item.isEmpty())
                return refuse(
                    QStringLiteral("expected a number or a quoted code at position %1").arg(start + 1));
            // Leading zeros count towards the limit; eighteen nines still fit in a qint64.
            if (item.size() > kMaxNumberDigits)
                return refuse(QStringLiteral("the number %1 is too long").arg(item));
            value = item.toLongLong();
        }
        if (list.m_values.isEmpty())
            list.m_firstUnit = item;
        list.m_values.append(value);
        list.m_texts.append(item);

        skipSpaces(text, pos);
        if (pos == text.size())
            return list;
        // For "1021 1022", the space is skipped and '1' at index 5 is refused as position 6.
        if (text[pos] != u',')
            return refuse(QStringLiteral("expected \",\" at position %1").arg(pos + 1));
        ++pos;
        skipSpaces(text, pos);
        // A trailing comma, as in "1021, ", is refused rather than read as an empty last item.
        if (pos == text.size())
            return refuse(QStringLiteral("the list ends with \",\""));
    }
}

} // namespace kelvara::posting
