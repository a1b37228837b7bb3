/*
 * Writes a pull's journal batches, either at once through the caller's journal or, once
 * writeBehind has started a thread, on that thread through its own connection to the same file.
 * Until then, write and writeRead write directly. After it, they queue batches that the thread
 * takes oldest first under m_mutex and writes outside the lock. m_firstError keeps the earliest
 * failure from either path. finish, which the destructor also calls, lets the queue drain, joins
 * the thread and returns that error.
 */
#include "pull/journalwriter.h"

#include <future>

namespace kelvara::pull {

JournalWriter::JournalWriter(journal::PunchJournal &journal, QString terminal)
    : m_journal(journal), m_terminal(std::move(terminal))
{
}

JournalWriter::~JournalWriter()
{
    finish();
}

QString JournalWriter::writeBatch(journal::PunchJournal &journal, const QString &terminal, const Batch &batch)
{
    QString error;
    // Results are recorded only when the read records went in without error. Rejections are always
    // attempted, but their error is kept only if nothing failed before them.
    if (!batch.read.isEmpty())
        error = journal.recordRead(terminal, batch.read).error;
    if (!batch.results.isEmpty() && error.isEmpty())
        error = journal.recordResults(terminal, batch.results);
    if (!batch.rejections.isEmpty()) {
        if (const QString rejected = journal.rejectRecords(terminal, batch.rejections); error.isEmpty())
            error = rejected;
    }
    return error;
}

bool JournalWriter::writeBehind()
{
    if (m_thread.joinable())
        return true;
    if (!m_journal.isOpen())
        return false;
    // The second connection is opened on the thread that uses it, as SQLite connections through Qt must
    // be; the caller waits for the outcome. The file was examined when the caller's journal opened it.
    std::promise<bool> opened;
    std::future<bool> outcome = opened.get_future();
    const QString path = m_journal.path();
    const journal::PunchJournal::Clock clock = m_journal.clock();
    m_stopping = false;
    // The thread holds a reference to the local promise; the caller blocks on outcome.get() until
    // set_value, so the promise is not used after this function returns.
    m_thread = std::thread([this, path, clock, &opened] {
        auto own = std::make_shared<journal::PunchJournal>(path, journal::JournalFileOwner::User);
        if (clock)
            own->setClock(clock);
        const bool open = own->openAlongside().state == journal::JournalState::Open;
        opened.set_value(open);
        if (open)
            run(std::move(own));
    });
    if (outcome.get())
        return true;
    // The thread has already returned without running; joining it leaves m_thread not joinable, so
    // later writes go straight to the caller's journal.
    m_thread.join();
    return false;
}

void JournalWriter::run(std::shared_ptr<journal::PunchJournal> journal)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // The queue is always drained before a stop is honoured, so finish never drops a queued
        // batch.
        if (m_queue.empty())
            return; // stopping, and everything written
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released during the write so that enqueue and finish are not held up by
        // database work.
        lock.unlock();
        const QString error = writeBatch(*journal, m_terminal, batch);
        lock.lock();
        if (!error.isEmpty() && m_firstError.isEmpty())
            m_firstError = error;
        m_changed.notify_all();
    }
}

QString JournalWriter::write(QList<journal::PunchResult> results, QList<journal::PunchResult> rejections)
{
    Batch batch{std::move(results), std::move(rejections), {}};
    if (batch.results.isEmpty() && batch.rejections.isEmpty())
        return {};
    if (!m_thread.joinable()) {
        const QString error = writeBatch(m_journal, m_terminal, batch);
        if (!error.isEmpty() && m_firstError.isEmpty())
            m_firstError = error;
        // A queued batch returns empty here; its failure shows only through finish.
        return error;
    }
    enqueue(std::move(batch));
    return {};
}

void JournalWriter::writeRead(QList<posting::PunchRecord> records)
{
    Batch batch{{}, {}, std::move(records)};
    if (batch.read.isEmpty())
        return;
    if (!m_thread.joinable()) {
        if (const QString error = writeBatch(m_journal, m_terminal, batch); !error.isEmpty() && m_firstError.isEmpty())
            m_firstError = error;
        return;
    }
    enqueue(std::move(batch));
}

void JournalWriter::enqueue(Batch batch)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

QString JournalWriter::finish()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return m_firstError;
}

} // namespace kelvara::pull
