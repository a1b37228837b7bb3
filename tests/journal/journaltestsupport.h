#pragma once

// What the journal tests share: records written the way people read them, the journal's CSV read back,
// and whole files as bytes.

#include "posting/punchrecord.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

Q_DECLARE_METATYPE(kelvara::posting::PunchRecord)

namespace kelvara::journal::test {

// "12/1/2024-03-05 08:07:09": enrolment, verify mode, date and time.
posting::PunchRecord punch(const QString &text);
QList<posting::PunchRecord> punches(const QStringList &texts);

// RFC 4180 rows of a CSV text; sets ok to false on a malformed text (an unclosed quote, a stray quote).
QList<QStringList> parseCsv(const QByteArray &text, bool *ok);

// A whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace kelvara::journal::test
