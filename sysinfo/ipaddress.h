#pragma once

#include <QString>

namespace kelvara::sysinfo {

// Dotted IPv4 text to the signed 32-bit form the terminal keeps in its settings (192.168.1.200 is
// -1062731320). Text that is not an address gives 0.
qint32 IPToLong(const QString &text);

// The signed 32-bit form back to dotted text, most significant byte first.
QString LongToIP(qint32 value);

} // namespace kelvara::sysinfo
