#pragma once

#include "posting/sqlstatement.h"

#include <QList>
#include <QString>
#include <QVariant>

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

// One `column = value` of a day row update. The record path sends it as SQL; the batch path works out
// in memory what the server would store (evaluateColumnSet), so both follow one list of rules.
struct ColumnSet
{
    enum class Kind
    {
        Text,        // the text as a quoted value ('' for an empty one)
        Number,      // a number the posting produced
        NullIfEmpty, // NULLIF(text, ''): NULL for an empty text
        KeepStored,  // COALESCE(NULLIF(column, ''), text): only an empty column takes the text
        Late,        // lateness of `text` (a time) against the context's schedule
        Early,       // early leave of `text` against the context's schedule
    };
    QString column;
    Kind kind = Kind::Text;
    QString text;
    qint64 number = 0;
};

// The one update a record makes on its day row.
struct DayRowUpdate
{
    QString stage;         // the stage marker when the statement runs, or where planning failed
    QString error;         // non-empty: the row holds a time that cannot be compared; nothing runs
    QList<ColumnSet> sets; // in statement order; no column twice
    // A repeat ends with its own result text and without the common ending; every other update ends
    // through the common ending with "Sukses".
    bool repeat = false;
    QString repeatResult;
};

DayRowUpdate planDayRowUpdate(const DayRowContext &context);

// The sets as one UPDATE of the context's row.
SqlStatement updateStatement(const DayRowUpdate &update, const DayRowContext &context);

// What the server stores for `set` on a row whose column held `stored` (NULL: a null QVariant). Texts
// that are empty or only spaces count as empty, as the server's comparison with '' treats them.
QVariant evaluateColumnSet(const ColumnSet &set, const DayRowContext &context, const QVariant &stored);
// Empty in the server's sense: NULL, or a text of nothing but spaces (equal to '').
bool isEmptyForServer(const QVariant &value);

// Shift codes whose stored arrival and departure are never exchanged, even when the departure is the
// earlier clock time.
bool isExchangeExemptShift(const QString &shift);

} // namespace kelvara::posting
