/*
 * Builds the XML request strings for setting the attendance search range and for fetching a
 * record's photo. Each request starts from the control's own request header and gets its elements
 * through the control's XML operations. writePhotoFile parses a reply with the same control and
 * writes the photo bytes to a file. The window executes a request with ExecuteXmlCommand and then
 * passes that same string to writePhotoFile as the reply.
 */
#include "logs/logrequests.h"

#include "terminal/termctl.h"

#include <QSaveFile>
#include <array>

namespace kelvara::logs {

namespace {

QString requestHeader(terminal::TermCtl &control, const QString &command, qint32 terminal)
{
    QString xml;
    kelvara::terminal::startXmlRequest(control, xml, command, terminal);
    return xml;
}

} // namespace

QString searchRangeRequest(terminal::TermCtl &control, qint32 terminal, bool useRange, QDate start, QDate end)
{
    QString xml = requestHeader(control, QStringLiteral("SetGLogSearchRange"), terminal);
    control.XmlAddBoolean(xml, QStringLiteral("UseSearchRange"), useRange);
    // Without the range, only UseSearchRange set to false is sent. With it, the dates are taken
    // from the QDate values.
    if (useRange) {
        control.XmlAddLong(xml, QStringLiteral("StartYear"), start.year());
        control.XmlAddLong(xml, QStringLiteral("StartMonth"), start.month());
        control.XmlAddLong(xml, QStringLiteral("StartDate"), start.day());
        control.XmlAddLong(xml, QStringLiteral("EndYear"), end.year());
        control.XmlAddLong(xml, QStringLiteral("EndMonth"), end.month());
        control.XmlAddLong(xml, QStringLiteral("EndDate"), end.day());
    }
    return xml;
}

QString photoRequest(terminal::TermCtl &control, qint32 terminal, qint32 position)
{
    QString xml = requestHeader(control, QStringLiteral("GetGLogPhotoData"), terminal);
    control.XmlAddLong(xml, QStringLiteral("PhotoPos"), position);
    return xml;
}

PhotoOutcome writePhotoFile(terminal::TermCtl &control, const QString &reply, const QString &path)
{
    // Zero-filled, so any bytes past the parsed data are written out as zeros.
    std::array<quint8, kPhotoBufferSize> buffer{};
    if (!control.XmlParseBinary(reply, QStringLiteral("PhotoData"), buffer, kPhotoBufferSize))
        return PhotoOutcome::ParseError;
    // The whole buffer, whatever the photo's length: a JPEG reader stops at the picture's end marker.
    QSaveFile file(path);
    // A short write counts as a failure just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(buffer.data()), qint64(buffer.size())) !=
            qint64(buffer.size()) ||
        !file.commit())
        return PhotoOutcome::WriteError;
    return PhotoOutcome::Written;
}

} // namespace kelvara::logs
