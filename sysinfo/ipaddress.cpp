#include "sysinfo/ipaddress.h"

#include <QStringList>

namespace kelvara::sysinfo {

qint32 IPToLong(const QString &text)
{
    // Split at the first three dots only: anything after the third dot belongs to the last part, so
    // "1.2.3.4.5" fails as a part that is not a number.
    QStringList parts;
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = text.indexOf(u'.', from);
        if (dot < 0)
            return 0;
        parts.append(text.mid(from, dot - from));
        from = dot + 1;
    }
    parts.append(text.mid(from));

    quint32 value = 0;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        uint byte = 0;
        if (!trimmed.isEmpty()) { // an empty part reads as 0
            bool ok = false;
            byte = trimmed.toUInt(&ok, 10);
            if (!ok || byte > 255)
                return 0;
        }
        value = value * 256 + byte;
    }
    return qint32(value); // two's complement: above 2147483647 wraps to the negative form
}

QString LongToIP(qint32 value)
{
    const quint32 v = quint32(value);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xff)
        .arg((v >> 8) & 0xff)
        .arg(v & 0xff);
}

} // namespace kelvara::sysinfo
