#pragma once

// The XML requests of the log window, built with the terminal control's own XML operations, and the
// photo file a record's photo is written to.

#include <QDate>
#include <QString>

namespace kelvara::terminal {
class TermCtl;
}

namespace kelvara::logs {

// SetGLogSearchRange: the start and end dates only when the range is used; times of day are not sent.
QString searchRangeRequest(terminal::TermCtl &control, qint32 terminal, bool useRange, QDate start,
                           QDate end);
// GetGLogPhotoData for the photo at `position`.
QString photoRequest(terminal::TermCtl &control, qint32 terminal, qint32 position);

inline constexpr qint32 kPhotoBufferSize = 8192;

enum class PhotoOutcome
{
    Written,
    ParseError, // the reply has no usable "PhotoData"
    WriteError, // the file could not be written
};

// Copies "PhotoData" of the reply into the photo buffer and writes the whole buffer to `path`.
PhotoOutcome writePhotoFile(terminal::TermCtl &control, const QString &reply, const QString &path);

} // namespace kelvara::logs
