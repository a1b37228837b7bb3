#pragma once

// Two copies of the program beside two terminals of the same work units write the same attendance
// table. The site owns the schema, so no unique key on (id_contact, tgl) can be assumed: without
// something in between, both find no day row for an employee and both insert one. This is a named lock
// of the database server, taken on the program's one connection around the absence marking and around
// every batch of postings, so that only one program at a time looks for and writes day rows of a
// database. The server drops it by itself when the connection ends (a crash, a killed program).

#include "posting/postinghost.h"
#include "posting/sqlstatement.h"

#include <QString>
#include <functional>

namespace kelvara::posting {

enum class LockOutcome
{
    Held,     // this connection holds the lock
    TimedOut, // another connection kept it for the whole timeout
    Failed,   // the server did not answer (failure() tells; a lost connection is one)
};

class AttendanceTableLock
{
public:
    static constexpr int kDefaultTimeoutSeconds = 60;

    explicit AttendanceTableLock(QString connectionName);
    ~AttendanceTableLock();
    AttendanceTableLock(const AttendanceTableLock &) = delete;
    AttendanceTableLock &operator=(const AttendanceTableLock &) = delete;

    // "kelvara.tbRwKehadiran.<database>"; a database name too long for the server's 64 characters is
    // replaced by its MD5 in hex.
    static QString lockName(const QString &databaseName);
    // The name for the database the connection is open on now.
    QString name() const;

    // Waits up to `timeoutSeconds` for the lock, in steps of at most a second with `between` called after
    // each, so that a window keeps repainting meanwhile. Given a host, a lost connection is closed and
    // the host asked once to open it again; when that cures it the lock is asked for again.
    LockOutcome acquire(int timeoutSeconds, const std::function<void()> &between = {},
                        PostingHost *reconnectVia = nullptr);
    // Gives the lock back; harmless when it is not held (also when the connection that held it is gone:
    // the server gave it back then).
    void release();
    bool held() const { return m_held; }
    bool connectionOpen() const { return m_db.isOpen(); }
    const SqlFailure &failure() const { return m_failure; }

private:
    LockOutcome waitFor(int timeoutSeconds, const std::function<void()> &between);

    PostingConnection m_db;
    QString m_connectionName;
    bool m_held = false;
    SqlFailure m_failure;
};

// "Database sedang dipakai program lain: kunci "<name>" tidak didapat dalam <n> detik."
QString lockRefusedText(const QString &lockName, int timeoutSeconds);

} // namespace kelvara::posting
