#pragma once

#include "sqlstatement.h"

#include <QString>

namespace kelvara::posting {

// Everything the arrival, repeat and departure rules need about one record and its day row.
struct DayRowContext
{
    QString verification; // "Jari" or "Kartu"
    QString time;         // the record's "HH:MM"
    int hour = 0;
    int minute = 0;
    QString scheduledArrival, scheduledDeparture; // JM, JK as written to the row
    int arrivalHour = -1, arrivalMinute = -1;     // -1: no schedule
    int departureHour = -1, departureMinute = -1; // -1 also on a day with an arrival time only
    bool night = false;
    QString status; // "TK" already cleared
    QString employeeKey;
    QString shift;
    QString location;
    qint64 rowId = 0;
    bool rowCreatedByRecord = false; // this record's own insert wrote the row
    // The row as read: NULL and empty are alike.
    QString masuk, keluar, lokasi, lokasiKeluar;
};

// The one update a record makes on its day row.
struct DayRowUpdate
{
    QString stage; // the stage marker when the statement runs, or where planning failed
    QString error; // non-empty: the row holds a time that cannot be compared; nothing runs
    SqlStatement statement;
    // A repeat ends with its own result text and without the common ending; every other update ends
    // through the common ending with "Sukses".
    bool repeat = false;
    QString repeatResult;
};

DayRowUpdate planDayRowUpdate(const DayRowContext &context);

// Shift codes whose stored arrival and departure are never exchanged, even when the departure is the
// earlier clock time.
bool isExchangeExemptShift(const QString &shift);

} // namespace kelvara::posting
