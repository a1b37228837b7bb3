/*
 * Loads users and attendance records into the terminal's memory from a .csv or .json file, all
 * inside one database transaction. Each line or array item is validated and then handed to
 * `addUser` or `addRecord`, which store it through TerminalMemory. Bad items are only noted in
 * `report.problems` while the rest continue. Only file-level failures make `importFile` return
 * false: an unreadable or oversized file, an unknown suffix, or JSON that is not an object with
 * array members.
 */
#include "emulator/importer.h"

#include "emulator/terminalmemory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace kelvara::emulator {

namespace {

constexpr int kMaxPasswordDigits = 6;

// Splits one CSV line; fields may be quoted with "" standing for a quote inside.
std::optional<QStringList> splitCsv(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field.trimmed());
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields.append(field.trimmed());
    return fields;
}

// An empty or missing CSV field yields the default; text that is not a whole number yields
// nullopt.
std::optional<qint32> toInt(const QString &text, qint32 fallback)
{
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint32 v = text.toInt(&ok);
    return ok ? std::optional<qint32>(v) : std::nullopt;
}

// A JSON number that is a whole 32-bit value; `fallback` when the member is missing.
std::optional<qint32> jsonInt(const QJsonObject &object, const char *key, qint32 fallback)
{
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(d);
}

} // namespace

// Each digit becomes one nibble holding digit+1, with the first digit in the lowest nibble.
// Example: "12" is read from the end: '2' gives 3, then '1' gives 3*16+2 = 50. Six digits use 24
// bits, so the value cannot overflow.
std::optional<qint32> packPassword(const QString &digits)
{
    if (digits.isEmpty() || digits.size() > kMaxPasswordDigits)
        return std::nullopt;
    qint32 value = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 16 + (c.unicode() - u'0') + 1;
    }
    return value;
}

// `error` must be non-null. The size is checked before anything is read. The transaction is
// committed on every path after `begin`, so users and records added before a later problem are
// kept.
bool Importer::importFile(const QString &path, ImportReport &report, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        *error = QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxFileSize / (1024 * 1024));
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    m_memory.db().begin();
    bool ok = true;
    if (suffix == u"csv") {
        importCsv(file, report);
    } else if (suffix == u"json") {
        ok = importJson(file.read(kMaxFileSize), report, error);
        if (!ok)
            *error = QStringLiteral("%1: %2").arg(path, *error);
    } else {
        *error = QStringLiteral("%1: unknown import format (use .csv or .json)").arg(path);
        ok = false;
    }
    m_memory.db().commit();
    return ok;
}

// A final line without a newline at the end of the file is accepted whole. Only a chunk cut short
// while more input remains counts as overlong; the rest of that line is skipped and the whole line
// is reported once.
void Importer::importCsv(QIODevice &device, ImportReport &report)
{
    int lineNumber = 0;
    while (!device.atEnd()) {
        QByteArray raw = device.readLine(kMaxLineLength + 1);
        ++lineNumber;
        const auto problem = [&report, lineNumber](const QString &why) {
            report.problems.append(QStringLiteral("line %1: %2").arg(lineNumber).arg(why));
        };
        if (!raw.endsWith('\n') && !device.atEnd()) { // cut at the limit, so longer than it
            while (!device.atEnd() && !raw.endsWith('\n'))
                raw = device.readLine(kMaxLineLength + 1); // drop the rest of the overlong line
            problem(QStringLiteral("longer than %1 bytes").arg(kMaxLineLength));
            continue;
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fields = splitCsv(line);
        if (!fields) {
            problem(QStringLiteral("unterminated quote"));
            continue;
        }
        const QString kind = fields->at(0).toLower();
        if (kind == u"kind")
            continue; // a header line
        QString why;
        // The numbers are parsed before the field count is checked, so an absent optional field
        // simply takes its default.
        const auto enroll = toInt(fields->value(1), 0);
        if (kind == u"user") {
            const auto privilege = toInt(fields->value(3), 0);
            const auto card = toInt(fields->value(4), 0);
            if (fields->size() < 3 || fields->size() > 6)
                why = QStringLiteral("a user line has 3 to 6 fields: user,enroll,name[,privilege,card,password]");
            else if (!enroll || !privilege || !card)
                why = QStringLiteral("enroll, privilege and card must be whole numbers");
            else if (addUser(*enroll, fields->at(2), *privilege, *card, fields->value(5), why))
                ++report.users;
        } else if (kind == u"record") {
            // A record without a verify_mode gets 1.
            const auto verify = toInt(fields->value(3), 1);
            if (fields->size() < 3 || fields->size() > 4)
                why = QStringLiteral("a record line has 3 or 4 fields: record,enroll,datetime[,verify_mode]");
            else if (!enroll || !verify)
                why = QStringLiteral("enroll and verify_mode must be whole numbers");
            else if (addRecord(*enroll, fields->at(2), *verify, why))
                ++report.records;
        } else {
            why = QStringLiteral("unknown kind \"%1\" (use user or record)").arg(fields->at(0).left(32));
        }
        if (!why.isEmpty())
            problem(why);
    }
}

// Missing "users" or "records" members become empty arrays. Any item that is not an object is
// reported as such before its numbers are looked at; its values were read from an empty object.
bool Importer::importJson(const QByteArray &json, ImportReport &report, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("not valid JSON at byte %1: %2").arg(parseError.offset).arg(parseError.errorString())
                     : QStringLiteral("the top level must be an object with \"users\" and/or \"records\"");
        return false;
    }
    const QJsonObject root = doc.object();
    for (const char *member : {"users", "records"}) {
        const QJsonValue v = root.value(QLatin1StringView(member));
        if (!v.isUndefined() && !v.isArray()) {
            *error = QStringLiteral("\"%1\" must be an array").arg(QLatin1StringView(member));
            return false;
        }
    }
    const QJsonArray users = root.value(QStringLiteral("users")).toArray();
    for (qsizetype i = 0; i < users.size(); ++i) {
        const QJsonObject u = users.at(i).toObject();
        const auto enroll = jsonInt(u, "enroll", 0);
        const auto privilege = jsonInt(u, "privilege", 0);
        const auto card = jsonInt(u, "card", 0);
        const QJsonValue password = u.value(QStringLiteral("password"));
        QString why;
        if (!users.at(i).isObject())
            why = QStringLiteral("not an object");
        else if (!enroll || !privilege || !card)
            why = QStringLiteral("enroll, privilege and card must be whole numbers");
        else if (!password.isUndefined() && !password.isString())
            why = QStringLiteral("password must be a text of digits");
        else if (addUser(*enroll, u.value(QStringLiteral("name")).toString(), *privilege, *card, password.toString(),
                         why))
            ++report.users;
        if (!why.isEmpty())
            report.problems.append(QStringLiteral("users[%1]: %2").arg(i).arg(why));
    }
    const QJsonArray records = root.value(QStringLiteral("records")).toArray();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QJsonObject r = records.at(i).toObject();
        const auto enroll = jsonInt(r, "enroll", 0);
        const auto verify = jsonInt(r, "verify_mode", 1);
        QString why;
        if (!records.at(i).isObject())
            why = QStringLiteral("not an object");
        else if (!enroll || !verify)
            why = QStringLiteral("enroll and verify_mode must be whole numbers");
        else if (addRecord(*enroll, r.value(QStringLiteral("time")).toString(), *verify, why))
            ++report.records;
        if (!why.isEmpty())
            report.problems.append(QStringLiteral("records[%1]: %2").arg(i).arg(why));
    }
    return true;
}

// Checks run in order: enroll, privilege, card, then password. Card 0 means no card is stored.
// Card and password are stored as enrol items under the backup slots, tagged with the device id.
// Any `mergeUser` code other than Success or Memory is reported as a name that is too long.
bool Importer::addUser(qint32 enroll, const QString &name, qint32 privilege, qint32 card, const QString &password,
                       QString &problem)
{
    if (!isValidEnroll(enroll)) {
        problem = QStringLiteral("enroll must be 1 to %1").arg(kMaxEnrollNumber);
        return false;
    }
    if (privilege < 0 || privilege > kMaxPrivilege) {
        problem = QStringLiteral("privilege must be 0 to %1").arg(kMaxPrivilege);
        return false;
    }
    if (card < 0) {
        problem = QStringLiteral("card must not be negative");
        return false;
    }
    User user;
    user.enroll = enroll;
    user.privilege = privilege;
    user.name = name;
    if (card != 0)
        user.items[kBackupCard] = EnrollItem{m_memory.deviceId(), card, {}};
    if (!password.isEmpty()) {
        const auto packed = packPassword(password);
        if (!packed) {
            problem = QStringLiteral("password must be 1 to %1 digits").arg(kMaxPasswordDigits);
            return false;
        }
        user.items[kBackupPassword] = EnrollItem{m_memory.deviceId(), *packed, {}};
    }
    switch (m_memory.mergeUser(user)) {
    case terminal::Success:
        return true;
    case terminal::Memory:
        problem = QStringLiteral("the terminal holds no more users");
        return false;
    default:
        problem = QStringLiteral("name is too long");
        return false;
    }
}

bool Importer::addRecord(qint32 enroll, const QString &time, qint32 verifyMode, QString &problem)
{
    // The time must match the exact format; a 'T' separator or missing seconds makes it invalid.
    const QDateTime when = QDateTime::fromString(time.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!isValidEnroll(enroll)) {
        problem = QStringLiteral("enroll must be 1 to %1").arg(kMaxEnrollNumber);
        return false;
    }
    if (!when.isValid()) {
        problem = QStringLiteral("time must be YYYY-MM-DD HH:MM:SS, not \"%1\"").arg(time.left(32));
        return false;
    }
    // Bits 8–15 are the in/out state. Example: 0x0101 passes with state 1, while 0x0601 is
    // rejected with state 6.
    if (verifyMode < 0 || ((verifyMode >> 8) & 0xFF) > 5) {
        problem = QStringLiteral("verify_mode must be a packed verify mode with an in/out state of 0 to 5");
        return false;
    }
    GLogRecord record;
    record.enroll = enroll;
    record.machine = m_memory.deviceId();
    record.verifyMode = verifyMode;
    record.time = Stamp::fromDateTime(when);
    // A false result is reported as a full log, and the record is not counted.
    if (!m_memory.addAttendance(record)) {
        problem = QStringLiteral("the attendance log is full");
        return false;
    }
    return true;
}

} // namespace kelvara::emulator
