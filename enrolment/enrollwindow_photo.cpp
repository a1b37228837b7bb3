// The "User Photo Related" frame of frmEnroll.

#include "enrolment/enrollwindow.h"

#include "enrolment/enrolpacking.h"
#include "enrolment/userphoto.h"
#include "seams/dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSaveFile>

namespace kelvara::enrolment {

using terminal::CommandOutcome;
using terminal::TermCtl;

void EnrollWindow::clearPhoto()
{
    // Only the picture is cleared; the name and size fields are left to each caller.
    m_photo->clear();
}

void EnrollWindow::browsePhoto()
{
    const QString name = seams::Dialogs::openFileName(this, QStringLiteral("User Photo"),
                                                      QStringLiteral("JPEG (*.jpg *.jpeg);;All files (*)"));
    // The name field is set even when empty, so a later Set User Photo sees no file.
    m_photoFileName->setText(name);
    if (name.isEmpty()) {
        clearPhoto();
        return;
    }
    const QFileInfo file(name);
    // For a missing file or a directory the size is cleared as well, so no earlier size is paired
    // with this name.
    if (!file.isFile()) {
        m_photoFileSize->clear();
        clearPhoto();
        return;
    }
    // setUserPhoto judges the photo from this size text together with the name.
    m_photoFileSize->setText(QString::number(file.size()));
    const QPixmap picture(name);
    if (!picture.isNull())
        m_photo->setPixmap(picture.scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void EnrollWindow::getUserPhoto()
{
    const seams::Checked<qint32> enroll =
        readNumber(m_enrollNumber->text(), QStringLiteral("Enroll Number"), kEnrollNumbers);
    if (!enroll) {
        showMessage(enroll.error);
        return;
    }
    // written stays false whenever runCommand does not reach the file write, which keeps the
    // picture below from loading an older file.
    bool written = false;
    const bool ok = runCommand({.operation = [this, enroll = *enroll, &written](TermCtl &ctl,
                                                                                qint32 terminal) {
        QString xml = userPhotoRequest(ctl, QStringLiteral("GetUserPhotoData"), terminal, enroll);
        if (xml.isEmpty() || !ctl.ExecuteXmlCommand(xml))
            return CommandOutcome::failure();
        showMessage(QStringLiteral("GetUserPhotoData OK"));
        // The parse fills a zeroed buffer of kPhotoBufferSize bytes, and the whole buffer is
        // written out.
        QByteArray buffer(kPhotoBufferSize, '\0');
        if (!ctl.XmlParseBinary(xml, QStringLiteral("PhotoData"),
                                std::span(reinterpret_cast<quint8 *>(buffer.data()), size_t(buffer.size())),
                                kPhotoBufferSize))
            return CommandOutcome::failure(QStringLiteral("GetUserPhotoData - XML Parse Error!"));
        // The whole buffer, as the photo file has always held: the JPEG data, then zeros up to 8192 bytes.
        QSaveFile file(m_photoFile);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier photo file whole; an empty path is refused before opening.
        written = !m_photoFile.isEmpty() && file.open(QIODevice::WriteOnly) &&
                  file.write(buffer) == buffer.size() && file.commit();
        if (!written)
            return CommandOutcome::failure(QStringLiteral("Cannot write the photo file %1").arg(m_photoFile));
        return CommandOutcome::success(QStringLiteral("GetUserPhotoData OK"));
    }});
    // After "No Device" or a failed request the picture is emptied rather than showing an older photo.
    const QPixmap picture = ok && written ? QPixmap(m_photoFile) : QPixmap();
    // A file that does not decode as a picture is handled like a failed request.
    if (picture.isNull()) {
        clearPhoto();
        m_photoFileName->clear();
        return;
    }
    m_photo->setPixmap(picture.scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_photoFileName->setText(m_photoFile);
}

void EnrollWindow::setUserPhoto()
{
    // photoToSend decides from the name and size texts whether there is anything to send and
    // whether it fits.
    const PhotoToSend photo = photoToSend(m_photoFileName->text(), m_photoFileSize->text());
    switch (photo.verdict) {
    case PhotoToSend::Verdict::Nothing:
        return;
    case PhotoToSend::Verdict::TooBig:
        messageBox(QMessageBox::Warning, QStringLiteral("Image file is too big!"));
        return;
    case PhotoToSend::Verdict::Refused:
        showMessage(photo.error);
        return;
    case PhotoToSend::Verdict::Ready:
        break;
    }
    // The enroll number is checked only after the photo is accepted, so photo problems are
    // reported first.
    const seams::Checked<qint32> enroll =
        readNumber(m_enrollNumber->text(), QStringLiteral("Enroll Number"), kEnrollNumbers);
    if (!enroll) {
        showMessage(enroll.error);
        return;
    }
    runCommand({.operation = [enroll = *enroll, bytes = photo.bytes](TermCtl &ctl, qint32 terminal) {
        QString xml = userPhotoRequest(ctl, QStringLiteral("SetUserPhotoData"), terminal, enroll, bytes);
        return CommandOutcome::of(!xml.isEmpty() && ctl.ExecuteXmlCommand(xml),
                                  QStringLiteral("SetUserPhotoData OK"));
    }});
}

void EnrollWindow::deleteUserPhoto()
{
    const seams::Checked<qint32> enroll =
        readNumber(m_enrollNumber->text(), QStringLiteral("Enroll Number"), kEnrollNumbers);
    if (!enroll) {
        showMessage(enroll.error);
        return;
    }
    runCommand({.operation = [enroll = *enroll](TermCtl &ctl, qint32 terminal) {
        // Deleting sends the same SetUserPhotoData request without photo bytes; only the success
        // text differs from setUserPhoto.
        QString xml = userPhotoRequest(ctl, QStringLiteral("SetUserPhotoData"), terminal, enroll);
        return CommandOutcome::of(!xml.isEmpty() && ctl.ExecuteXmlCommand(xml),
                                  QStringLiteral("DeleteUserPhotoData OK"));
    }});
}

} // namespace kelvara::enrolment
