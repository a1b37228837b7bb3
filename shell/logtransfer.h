#pragma once

// One pull: connect the terminal, read its attendance records (at most 30000), keep those of the
// requested range, post each one and count the outcomes, with progress on the way. The main window runs
// it on the UI thread; the headless pull runs it from the command line. Neither needs a widget here.

#include "postinghost.h"

#include <QDate>
#include <QString>

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::posting {
class AttendancePosting;
class DailyAttendance;
} // namespace kelvara::posting
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::shell {

class ProgressLog;

enum class PullRange : qint16
{
    All = 1,   // every record read
    Month = 2, // records of the current month
    Today = 3, // records of today
};

struct TransferParameters
{
    qint32 terminal = 1; // the terminal list's position + 1
    QString deviceId;    // exactly 15 characters: connect through the relay
    QString address;
    qint32 port = 0;
    qint32 password = 0;
    QString workUnits;
    QString location;
};

// What a pull shows and changes outside itself.
class TransferHost : public posting::PostingHost
{
public:
    virtual void setFingerStatus(const QString &text) = 0; // lblFinger
    virtual void setConnected(bool connected) = 0;         // gConnected
    virtual void setMachineNumber(qint32 number) = 0;      // gMachineNumber (relayed connection)
    virtual void setBusy(bool busy) = 0;                   // busy cursor
    virtual void processEvents() = 0;
    virtual void wait(int milliseconds) = 0;
    virtual ProgressLog *visibleLog() = 0; // the progress log window when it is open and visible
    // Records read so far of `total` while the read runs; (0, 0) when no read runs (progress hidden).
    virtual void setProgress(qint32 done, qint32 total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

struct TransferCounts
{
    qint32 read = 0;
    qint32 success = 0;
    qint32 duplicate = 0;
    qint32 other = 0;
    qint32 failed = 0; // of the others, the postings that failed ("Gagal: ..."): not in the database
    qint32 total = 0;
    qint32 terminalCount = 0; // the terminal's own count of its records
    bool connected = false;
    bool refused = false;   // not connected: the terminal refused the password or terminal number
    bool completed = false; // the read ran to its end

    // Fewer records read than the terminal says it holds: some never reached this pull.
    qint32 shortfall() const { return terminalCount >= 1 && read < terminalCount ? terminalCount - read : 0; }
};

class LogTransfer
{
public:
    static constexpr qint32 kRecordLimit = 30000;

    LogTransfer(terminal::TermCtl &control, posting::AttendancePosting &posting,
                posting::DailyAttendance &daily, TransferHost &host);

    // With a journal every record read is kept locally before it is posted, and a record already
    // posted is not posted again.
    void setJournal(journal::PunchJournal *journal) { m_journal = journal; }

    TransferCounts TransferGLogData(PullRange mode, const TransferParameters &parameters, const QDate &today);

    // "ID:  12 ->  [ 2024-03-05 ]  ->  08:07  ->  Sukses"
    static QString logLine(const QString &enrolment, int year, int month, int day, int hour, int minute,
                           const QString &result);
    static QString countsText(const TransferCounts &counts);

private:
    bool keeps(PullRange mode, const QDate &today, int year, int month, int day) const;

    terminal::TermCtl &m_control;
    posting::AttendancePosting &m_posting;
    posting::DailyAttendance &m_daily;
    TransferHost &m_host;
    journal::PunchJournal *m_journal = nullptr;
};

} // namespace kelvara::shell
