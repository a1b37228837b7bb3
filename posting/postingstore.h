#pragma once

// Where the posting rules read employees and day rows and write what a record changes. The record path
// asks the database one statement at a time; the batch path reads a batch's employees and day rows
// first, decides every record against them in memory and writes the outcome together. Both run the same
// rules (AttendancePosting), so both give the same rows and the same result texts.

#include "posting/dayrowupdate.h"
#include "posting/punchrecord.h"
#include "posting/sqlstatement.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kelvara::posting {

class WorkUnitList;

// What one record's posting came to: the result text and what the main window is told about it.
struct PostingRun
{
    QString stage;
    std::optional<SqlFailure> error;
    QString rowId = QStringLiteral("0");
    QString result = QStringLiteral("Sukses");
    bool endedAsRepeat = false;

    bool fail(const SqlFailure &failure)
    {
        error = failure;
        return false;
    }
    bool fail(const QString &description)
    {
        return fail(SqlFailure{description, QStringLiteral("0"), false});
    }
};

// The day row a record creates when its day has none yet.
struct NewDayRow
{
    QString enrolment;
    QDate day;
    QString time, verification, location;
    bool employeeFound = false; // only a known employee's row gets a shift
    QString shift, unit, scheduledArrival, scheduledDeparture, employeeKey;
};

class PostingStore
{
public:
    virtual ~PostingStore() = default;

    // The employee of the record's enrolment number among the active ones of the units, first row:
    // idtbPegawai, skpd, shift, m1..m7, k1..k7.
    virtual SqlOutcome employee(const PunchRecord &record, const WorkUnitList &units) = 0;
    // The day row of the day and enrolment number in the units, first row: id, id_shift, masuk, keluar,
    // jadwal_masuk, jadwal_keluar, status, skpd, idtbPegawai, lokasi, lokasi_keluar.
    virtual SqlOutcome dayRow(QDate day, const QString &enrolment, const WorkUnitList &units) = 0;
    virtual std::optional<SqlFailure> insertDayRow(const NewDayRow &row) = 0;
    virtual std::optional<SqlFailure> updateDayRow(const DayRowUpdate &update,
                                                   const DayRowContext &context) = 0;
};

} // namespace kelvara::posting
