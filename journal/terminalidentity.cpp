/*
 * Builds the terminal's journal name: the serial with its padding stripped when anything is left,
 * else the device id, address and port.
 */
#include "journal/terminalidentity.h"

namespace kelvara::journal {

namespace {

// Terminals pad fixed-size text fields with NULs or blanks; neither is part of the serial.
QString trimmedSerial(const QString &serial)
{
    qsizetype begin = 0;
    qsizetype end = serial.size();
    const auto isPadding = [](QChar c) { return c.isNull() || c.isSpace(); };
    while (begin < end && isPadding(serial.at(begin)))
        ++begin;
    while (end > begin && isPadding(serial.at(end - 1)))
        --end;
    return serial.mid(begin, end - begin);
}

} // namespace

QString terminalIdentity(const QString &serialNumber, const QString &deviceId, const QString &address,
                         qint32 port)
{
    const QString serial = trimmedSerial(serialNumber);
    if (!serial.isEmpty())
        return serial;
    QString host = address.trimmed();
    // A bare IPv6 address such as fe80::1 becomes [fe80::1], so device id 7 on port 4370 gives
    // "7@[fe80::1]:4370"; an address already in brackets is kept as it is.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1@%2:%3").arg(deviceId.trimmed(), host).arg(port);
}

} // namespace kelvara::journal
