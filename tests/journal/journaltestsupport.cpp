/*
 * Turns readable punch strings into PunchRecords, reads the journal's CSV back into rows and loads
 * whole files as bytes for the journal tests. punch splits on '/' into enrolment, verify mode and
 * a timestamp, and qFatal ends the whole run on malformed text rather than letting a test go on
 * with a wrong record. parseCsv accepts only CRLF-terminated rows and reports any other shape
 * through ok, together with an empty result.
 */
#include "tests/journal/journaltestsupport.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

namespace kelvara::journal::test {

posting::PunchRecord punch(const QString &text)
{
    // There are exactly three parts because the date uses '-' and the time ':', so neither adds a
    // split.
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3) {
        qFatal("bad punch text %s", qPrintable(text));
    }
    const QDateTime time = QDateTime::fromString(parts.at(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        qFatal("bad punch time %s", qPrintable(text));
    // The fields are passed in this order: enrolment, verify mode, year, month, day, hour, minute,
    // second.
    return {parts.at(0),       parts.at(1),        time.date().year(),   time.date().month(),
            time.date().day(), time.time().hour(), time.time().minute(), time.time().second()};
}

QList<posting::PunchRecord> punches(const QStringList &texts)
{
    QList<posting::PunchRecord> records;
    for (const QString &text : texts)
        records << punch(text);
    return records;
}

QList<QStringList> parseCsv(const QByteArray &bytes, bool *ok)
{
    *ok = true;
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false; // inside a quoted field
    // Whether the current line has any content yet; the end check uses it to catch a last line
    // with no CRLF.
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote, and the second one is
                // skipped.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!field.isEmpty()) { // a quote inside an unquoted field
                *ok = false;
                return {};
            }
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            *ok = false; // a bare line break outside quotes: the writer did not quote it
            return {};
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        *ok = false;
        return {};
    }
    if (fieldStarted || !row.isEmpty()) { // a last line without its CRLF
        *ok = false;
        return {};
    }
    // An empty text gives no rows while ok stays true.
    return rows;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace kelvara::journal::test
