#pragma once

// Writes a pull's posting results into the punch journal. Where the attendance database keeps its own
// record of what is posted, the journal's posted flag only follows that record, and nothing the posting
// decides waits for it: the results of a batch are then written on a thread of their own, through a
// connection of their own to the same file, while the next batch is posted. Where the journal alone
// decides, a batch's results are written before the next batch is decided, on the caller's thread, as
// the posting needs to know at once when the journal could not take them.
//
// Either way every batch is written in the order given, each in its own transaction, and finish() waits
// for all of them: when the pull ends, or stops on a signal, the journal holds every result the posting
// reported.
//
// Behind, the records a pull reads go the same way (writeRead()): the database's records say what is
// posted, so the posting need not wait for the journal to take the read first. A punch read is not lost
// meanwhile: until the pull has ended the terminal still holds it, and its log is only emptied after a
// pull that finished, once the journal has everything (pull/terminallogguard.h).

#include "journal/punchjournal.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvara::pull {

class JournalWriter
{
public:
    // Writes on `journal`'s own connection, on the caller's thread.
    JournalWriter(journal::PunchJournal &journal, QString terminal);
    // Waits for what was given (finish()).
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // From now on writes on a thread of its own. False, and writing stays on the caller's thread, when
    // the journal's file cannot be opened a second time (then the caller's connection carries on).
    bool writeBehind();

    // One batch's results and rejections. On the caller's thread: written now, and the error, if any,
    // returned. Behind: queued, and an empty text returned; errors come from finish().
    QString write(QList<journal::PunchResult> results, QList<journal::PunchResult> rejections);
    // Records just read, journaled as PunchJournal::recordRead does; errors come from finish().
    void writeRead(QList<posting::PunchRecord> records);
    bool writingBehind() const { return m_thread.joinable(); }
    // Waits until everything given is written; the first error, if any (also one write() returned).
    QString finish();

private:
    struct Batch
    {
        QList<journal::PunchResult> results;
        QList<journal::PunchResult> rejections;
        QList<posting::PunchRecord> read;
    };
    static QString writeBatch(journal::PunchJournal &journal, const QString &terminal, const Batch &batch);
    void enqueue(Batch batch);
    void run(std::shared_ptr<journal::PunchJournal> journal);

    journal::PunchJournal &m_journal;
    const QString m_terminal;
    QString m_firstError;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    bool m_stopping = false; // the thread ends once the queue is empty
};

} // namespace kelvara::pull
