#pragma once

// What the attendance tables can hold of the operator's own inputs. The location goes into every day row
// a punch or the absence marking writes, and the first work-unit code into the row of an employee the
// database does not know. A text longer than its column fails every one of those statements the same
// way ("Data too long"), pull after pull, so a pull refuses it before it reads the terminal or writes.
//
// The widths are the site's own, read from the server: a site's columns need not be the widths the
// program's test schema has.

#include <QString>
#include <optional>

namespace kelvara::posting {

// The room of one column, or of the narrower of two columns that take the same text.
struct ColumnRoom
{
    QString column; // as a refusal names it: "lokasi", "lokasi_keluar", "skpd", "tbPegawai.skpd"
    qsizetype characters = 0;
};

struct InputLimits
{
    // Every statement of a posting binds each code of the list as a value of its own, beside a batch
    // of up to 20000 enrolment numbers. A list of at most this many characters has at most 5000 codes
    // and stays far inside the server's 65535 values per statement and any packet size a site runs
    // with; no real list comes near it.
    static constexpr qsizetype kMaxWorkUnitListCharacters = 10000;

    std::optional<ColumnRoom> location; // tbRwKehadiran.lokasi and lokasi_keluar
    std::optional<ColumnRoom> workUnit; // tbRwKehadiran.skpd and tbPegawai.skpd

    // The widths as the server on the open connection `connectionName` has them. A width that cannot
    // be read (no open connection, no such column, a column without a character width such as TEXT or
    // a number) stays unknown, and nothing is refused for it: the posting then goes on as it would
    // without this check.
    static InputLimits read(const QString &connectionName);

    // Why `location` or the work-unit list `workUnits` cannot be posted, naming the field and its
    // limit; empty when both can. A list that does not parse is left to WorkUnitList's own refusal.
    QString refusal(const QString &location, const QString &workUnits) const;
};

// The check a pull makes before it starts. The widths change only when a site alters its tables, so they
// are read once per database the connection is opened on (its host, port and name), and read again
// before a refusal: a column widened after a refusal takes the corrected input at the next pull. Widths
// that could not be read are read again at the next check.
class InputCheck
{
public:
    explicit InputCheck(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    // As InputLimits::refusal, with the widths of the database the connection is open on.
    QString refusal(const QString &location, const QString &workUnits);

private:
    void readLimits(const QString &database);

    QString m_connectionName;
    QString m_database; // where m_limits were read; empty while none are known
    InputLimits m_limits;
};

// The length the server measures a text by against a column's width: characters, not bytes or UTF-16
// units, and without the trailing spaces, which the server cuts off a text too long for its column
// instead of refusing it.
qsizetype storedLength(const QString &text);

} // namespace kelvara::posting
