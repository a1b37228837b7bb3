/*
 * Turns a list of texts into one CSV record: fields joined by commas, each wrapped in quotes only
 * when needsQuotes finds something that would split or trim it.
 */
#include "journal/csv.h"

namespace kelvara::journal {

namespace {

bool needsQuotes(const QString &field)
{
    // An empty field stays bare, so it appears as two adjacent commas.
    if (field.isEmpty())
        return false;
    if (field.front().isSpace() || field.back().isSpace())
        return true;
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

QByteArray csvLine(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const QString &field = fields.at(i);
        if (needsQuotes(field)) {
            QString quoted = field;
            // Example: say "hi" becomes say ""hi"", then gains its outer quotes below.
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += '"' + quoted.toUtf8() + '"';
        } else {
            line += field.toUtf8();
        }
    }
    line += "\r\n";
    return line;
}

} // namespace kelvara::journal
