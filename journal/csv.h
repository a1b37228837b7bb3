#pragma once

#include <QByteArray>
#include <QStringList>

namespace kelvara::journal {

// One CSV line (RFC 4180, CRLF-terminated, UTF-8). A field is quoted when it holds a comma, a quote, a
// line break or leading/trailing blanks, with quotes doubled, so that result texts such as
// "Gagal: Duplicate entry '12, 2024' ..." come back whole in any spreadsheet or CSV reader.
QByteArray csvLine(const QStringList &fields);

} // namespace kelvara::journal
