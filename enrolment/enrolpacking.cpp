/*
 * Turns the operator's text fields into the packed 32-bit values that enrolled items are sent in,
 * unpacks them again, and formats the lines the enrolment window shows. readNumber wraps the
 * shared number-field rule in a Checked result, so each packer can return a refusal text in place
 * of a value. The packers build from the last field back to the first, so the first field lands in
 * the lowest bits. The unpackers peel off the lowest field first, using the same field width.
 */
#include "enrolment/enrolpacking.h"

namespace kelvara::enrolment {

qint32 terminalBackup(qint32 backup)
{
    // Only the alias 10 is remapped. Every other backup number, 15 included, passes through, so
    // both 10 and 15 reach the terminal as 15.
    return backup == kBackupPasswordAlias ? kBackupPassword : backup;
}

qint32 bulkSendBackup(qint32 fingerNumber, BulkSend mode, bool duplicateCheck)
{
    // Send All adds the offset to every row. Set All adds it only below 10, that is to
    // fingerprints, and only when the duplicate check is off. For example, Set All with the check
    // off turns finger 3 into 23, while card 11 stays 11.
    if (mode == BulkSend::SendAll || (!duplicateCheck && fingerNumber < kBackupPasswordAlias))
        return fingerNumber + kNoDuplicateCheckOffset;
    return fingerNumber;
}

seams::Checked<qint32> readNumber(const QString &text, const QString &field, frame::NumberRange range)
{
    const frame::FieldNumber number = frame::readNumberField(text, field, range);
    // The field reader's refusal text is passed on unchanged, so it still names the field and its
    // range.
    return number ? seams::Checked<qint32>::ok(*number) : seams::Checked<qint32>::refused(number.refusal);
}

seams::Checked<qint32> packPassword(const QString &digits)
{
    const QString text = digits.trimmed();
    if (text.isEmpty())
        return seams::Checked<qint32>::refused(
            QStringLiteral("Enter the password digits in Card or Password Number"));
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return seams::Checked<qint32>::refused(
                QStringLiteral("A password is digits only, not \"%1\"").arg(digits));
    }
    // Digits past the sixth are dropped without a refusal. Six digits of four bits each use 24
    // bits, so the value never reaches the sign bit.
    const QString sent = text.left(kPasswordDigits);
    quint32 value = 0;
    // Walking from the last digit back puts the first digit in the lowest four bits. Coding d as d
    // + 1 keeps a 0 digit from vanishing as a zero nibble. For "12": 0*16+2+1 = 3, then 3*16+1+1 =
    // 50.
    for (qsizetype i = sent.size() - 1; i >= 0; --i)
        value = value * 16 + quint32(sent.at(i).unicode() - u'0') + 1;
    return seams::Checked<qint32>::ok(qint32(value));
}

QString unpackPassword(qint32 value)
{
    QString digits;
    while (value > 0) {
        // Each nibble holds the digit plus one, so 50 gives 2-1 = '1' and then 3-1 = '2', back to
        // "12".
        digits += QChar(u'0' + (value % 16) - 1);
        value /= 16;
    }
    return digits;
}

seams::Checked<qint32> packTimeZones(const std::array<QString, kTimeZoneCount> &fields)
{
    qint64 value = 0;
    for (int i = kTimeZoneCount - 1; i >= 0; --i) {
        const QString field = QStringLiteral("UserTZ%1").arg(i + 1);
        // Each zone is checked against 0 to 63 before packing, so it cannot carry into the next
        // zone's six bits. The first bad field stops the whole pack.
        const seams::Checked<qint32> zone = readNumber(fields[i], field, {0, kMaxTimeZone});
        if (!zone)
            return seams::Checked<qint32>::refused(zone.error);
        // Five fields of six bits fill at most 30 bits, so the cast to qint32 keeps the value.
        value = value * 64 + *zone;
    }
    return seams::Checked<qint32>::ok(qint32(value));
}

std::array<qint32, kTimeZoneCount> unpackTimeZones(qint32 value)
{
    std::array<qint32, kTimeZoneCount> zones{};
    // Unsigned, so the remainder and division take off six bits at a time.
    quint32 rest = quint32(value);
    for (qint32 &zone : zones) {
        zone = qint32(rest % 64);
        rest /= 64;
    }
    return zones;
}

QString padded(qint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
}

QString userListingHeader()
{
    return QStringLiteral("No.    EnNo   EMNo   Fp   Priv  Enable Duress");
}

QString userListingLine(qint32 counter, qint32 enroll, qint32 eMachine, qint32 backup, qint32 privilege,
                        qint32 enable)
{
    return padded(counter, 3) + QStringLiteral("   ") + padded(enroll, 5) + QStringLiteral("    ") +
           padded(eMachine, 3) + QStringLiteral("      ") + padded(backup, 2) + QStringLiteral("    ") +
           QString::number(privilege) + QStringLiteral("        ") + QString::number(enable % 256) +
           QStringLiteral("        ") + QString::number(enable / 256);
}

QString getAllProgress(qint32 eMachine, qint32 enroll, qint32 backup)
{
    return padded(eMachine, 3) + u'-' + padded(enroll, 5) + u'-' + QString::number(backup);
}

QString setAllProgress(qint32 eMachine, qint32 enroll, qint32 fingerNumber, qint64 position)
{
    return QStringLiteral("EMachine = %1, ID = %2, FpNo = %3, Count = %4")
        .arg(padded(eMachine, 3), padded(enroll, 4))
        .arg(fingerNumber)
        .arg(position);
}

} // namespace kelvara::enrolment
