/*
 * Builds the XML request that reads, writes or deletes one user's photo on the terminal. It also
 * decides, from the photo file and the typed size, what to send. photoToSend reports a verdict,
 * the bytes when Ready, and an error text when Refused.
 */
#include "enrolment/userphoto.h"

#include "enrolment/enrolpacking.h"

#include <QFile>
#include <limits>

namespace kelvara::enrolment {

QString userPhotoRequest(terminal::TermCtl &control, const QString &command, qint32 terminal, qint32 enroll,
                         const std::optional<QByteArray> &photo)
{
    QString xml;
    // The && chain stops at the first element the control refuses, and any refusal turns the whole
    // request into empty text.
    bool ok = kelvara::terminal::startXmlRequest(control, xml, command, terminal) &&
              control.XmlAddLong(xml, QStringLiteral("UserID"), enroll);
    if (ok && photo) {
        const std::span<const quint8> bytes(reinterpret_cast<const quint8 *>(photo->constData()),
                                            size_t(photo->size()));
        // The photo bytes are passed together with their count as a qint32.
        ok = control.XmlAddBytes(xml, QStringLiteral("PhotoData"), bytes, qint32(photo->size()));
    }
    return ok ? xml : QString();
}

PhotoToSend photoToSend(const QString &path, const QString &sizeField)
{
    PhotoToSend out;
    const seams::Checked<qint32> size =
        readNumber(sizeField, QStringLiteral("Size:"), {0, std::numeric_limits<qint32>::max()});
    if (!size) {
        out.verdict = PhotoToSend::Verdict::Refused;
        out.error = size.error;
        return out;
    }
    // A size of 0 keeps the default Nothing verdict and never opens the file.
    if (*size == 0)
        return out;
    // TooBig carries no error text; wording it is left to the caller.
    if (*size > kPhotoBufferSize) {
        out.verdict = PhotoToSend::Verdict::TooBig;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.verdict = PhotoToSend::Verdict::Refused;
        out.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return out;
    }
    // Reads at most the typed size, so a longer file sends only its leading bytes.
    out.bytes = file.read(*size);
    if (out.bytes.size() < *size) {
        out.verdict = PhotoToSend::Verdict::Refused;
        out.error =
            QStringLiteral("%1 holds only %2 bytes, not %3").arg(path).arg(out.bytes.size()).arg(*size);
        // Cleared so that a refused photo never carries a partial read. Typing 100 for a 60-byte
        // file gives "holds only 60 bytes, not 100".
        out.bytes.clear();
        return out;
    }
    out.verdict = PhotoToSend::Verdict::Ready;
    return out;
}

} // namespace kelvara::enrolment
