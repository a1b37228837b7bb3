#pragma once

// User photos on the terminal: the XML requests that read, write and delete them, and the checks on a
// photo file before it is sent.

#include "terminal/termctl.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kelvara::enrolment {

inline constexpr int kPhotoBufferSize = 8192; // the largest photo the terminal keeps

// "GetUserPhotoData" or "SetUserPhotoData" for one user; `photo` adds "PhotoData" (none deletes with Set).
// Empty text when the control refused an element.
QString userPhotoRequest(terminal::TermCtl &control, const QString &command, qint32 terminal, qint32 enroll,
                         const std::optional<QByteArray> &photo = std::nullopt);

struct PhotoToSend
{
    enum class Verdict
    {
        Nothing, // a size of 0: the button does nothing
        TooBig,  // "Image file is too big!"
        Refused, // a size that is not a number, or a file that cannot give that many bytes
        Ready,
    };
    Verdict verdict = Verdict::Nothing;
    QByteArray bytes;
    QString error;
};

// The first `sizeField` bytes of the file. A size edited below the file's size sends that many leading
// bytes; one above what the file holds is refused rather than padded with zeros.
PhotoToSend photoToSend(const QString &path, const QString &sizeField);

} // namespace kelvara::enrolment
