/*
 * Checks the operator's location and work-unit list against the site's column widths before a pull
 * writes anything. InputLimits::read takes the four widths from information_schema and folds them
 * into two rooms, each the narrower of the pair of columns that take the same text.
 * InputLimits::refusal measures texts with storedLength and names the first one too long.
 * InputCheck keeps the limits together with the host, port and database they were read from, and
 * reads them again when that database changes, when none were known, or before it hands back a
 * refusal.
 */
#include "posting/inputlimits.h"

#include "posting/sqlstatement.h"
#include "posting/workunitlist.h"

#include <QHash>
#include <QSqlDatabase>

namespace kelvara::posting {

namespace {

// A code of the list quoted in a refusal: enough to find it in the field, not a screenful.
constexpr qsizetype kQuotedCodeCharacters = 40;

// The narrower of two columns that take the same text; when both are as wide, the name they share.
std::optional<ColumnRoom> narrower(const std::optional<ColumnRoom> &a, const std::optional<ColumnRoom> &b,
                                   const QString &sharedName)
{
    // A width known for only one of the pair is used alone; with neither known the room stays
    // empty and nothing is refused for it.
    if (!a || !b)
        return a ? a : b;
    // Equal widths name the shared column: lokasi 50 and lokasi_keluar 50 give a room named
    // "lokasi" of 50.
    if (a->characters == b->characters)
        return ColumnRoom{sharedName, a->characters};
    return a->characters < b->characters ? a : b;
}

QString quotedCode(const QString &code)
{
    if (code.size() <= kQuotedCodeCharacters)
        return code;
    QString start = code.left(kQuotedCodeCharacters);
    if (start.back().isHighSurrogate())
        start.chop(1); // half a character would print as garbage
    return start + QStringLiteral("...");
}

// Only character columns have a width in characters; TEXT's is in bytes, and holds far more than a
// location anyway.
const QString kWidthsQuery = QStringLiteral(
    "SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = DATABASE() AND DATA_TYPE IN ('varchar', 'char') "
    "AND ((TABLE_NAME = 'tbRwKehadiran' AND COLUMN_NAME IN ('lokasi', 'lokasi_keluar', 'skpd')) "
    "OR (TABLE_NAME = 'tbPegawai' AND COLUMN_NAME = 'skpd'))");

QString databaseOf(const QString &connectionName)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    return QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

} // namespace

qsizetype storedLength(const QString &text)
{
    // Example: "ab" then one character outside the basic plane and two spaces is 6 units; end
    // stops at 4, the pair at 2 and 3 counts once, giving 3.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    // Each character outside the basic plane is two UTF-16 units and one character to the server.
    qsizetype length = end;
    // The bound keeps both halves of a pair inside the trimmed text.
    for (qsizetype i = 0; i + 1 < end; ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --length;
            ++i;
        }
    }
    return length;
}

InputLimits InputLimits::read(const QString &connectionName)
{
    const SqlOutcome found =
        PostingConnection(connectionName).run(SqlStatement(kWidthsQuery), PostingConnection::Rows::All);
    InputLimits limits;
    if (!found.ok())
        return limits;
    QHash<QString, ColumnRoom> rooms;
    for (const SqlRow &row : found.rows) {
        bool ok = false;
        const qsizetype characters = row.value(2).toLongLong(&ok);
        // A width that does not read as a positive number stays unknown, as if the column were
        // absent.
        if (!ok || characters < 1)
            continue;
        const QString table = row.value(0).toString();
        const QString column = row.value(1).toString().toLower();
        // tbRwKehadiran columns are keyed by their lower-case name alone and tbPegawai's skpd as
        // "tbPegawai.skpd", so the two skpd widths stay apart; the bare "skpd" is named
        // "tbRwKehadiran.skpd" in refusals.
        const QString key = table.compare(QLatin1String("tbPegawai"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("tbPegawai.") + column
                                : column;
        rooms.insert(key,
                     ColumnRoom{key == u"skpd" ? QStringLiteral("tbRwKehadiran.skpd") : key, characters});
    }
    const auto room = [&](const char *key) -> std::optional<ColumnRoom> {
        const auto it = rooms.constFind(QLatin1String(key));
        return it == rooms.cend() ? std::nullopt : std::optional<ColumnRoom>(*it);
    };
    limits.location = narrower(room("lokasi"), room("lokasi_keluar"), QStringLiteral("lokasi"));
    limits.workUnit = narrower(room("skpd"), room("tbPegawai.skpd"), QStringLiteral("skpd"));
    return limits;
}

QString InputLimits::refusal(const QString &locationText, const QString &workUnits) const
{
    if (location) {
        const qsizetype length = storedLength(locationText);
        if (length > location->characters)
            return QStringLiteral("Lokasi terlalu panjang: %1 karakter, kolom %2 menampung %3.")
                .arg(QString::number(length), location->column, QString::number(location->characters));
    }

    const qsizetype listLength = storedLength(workUnits);
    // The list's total length is checked even when the skpd width is unknown.
    if (listLength > kMaxWorkUnitListCharacters)
        return QStringLiteral("Daftar ID Satuan Kerja terlalu panjang: %1 karakter, paling banyak %2.")
            .arg(listLength)
            .arg(kMaxWorkUnitListCharacters);
    if (!workUnit)
        return {};
    const WorkUnitList units = WorkUnitList::parse(workUnits);
    for (const QVariant &item : units.texts()) {
        const QString code = item.toString();
        const qsizetype length = storedLength(code);
        if (length > workUnit->characters)
            // In one pass: a code may itself hold "%2".
            return QStringLiteral("ID Satuan Kerja terlalu panjang: kode \"%1\" %2 karakter, kolom %3 "
                                  "menampung %4.")
                .arg(quotedCode(code), QString::number(length), workUnit->column,
                     QString::number(workUnit->characters));
    }
    return {};
}

void InputCheck::readLimits(const QString &database)
{
    m_limits = InputLimits::read(m_connectionName);
    // Leaving m_database empty when neither width was read makes the next refusal() see the
    // database as unknown and read again.
    m_database = m_limits.location || m_limits.workUnit ? database : QString();
}

QString InputCheck::refusal(const QString &location, const QString &workUnits)
{
    const QString database = databaseOf(m_connectionName);
    const bool known = !m_database.isEmpty() && m_database == database;
    if (!known)
        readLimits(database);
    QString why = m_limits.refusal(location, workUnits);
    // Only a refusal made from remembered widths is checked once more against freshly read ones,
    // so a column widened since the last read lets the input through; a refusal from fresh widths
    // is returned as it is.
    if (!why.isEmpty() && known) {
        readLimits(database);
        why = m_limits.refusal(location, workUnits);
    }
    return why;
}

} // namespace kelvara::posting
