#pragma once

// The SQLite file behind the terminal's memory. The memory itself lives in TerminalMemory; every change is
// written through here at once, so a killed emulator loses nothing but the change in flight.

#include "emulator/records.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

class QLockFile;

namespace kelvara::emulator {

class StateDb
{
public:
    StateDb();
    ~StateDb();
    StateDb(const StateDb &) = delete;
    StateDb &operator=(const StateDb &) = delete;

    // ":memory:" or an empty path keeps the state in memory only. A file is held for this object alone until
    // close(): a second emulator on it would keep its own copy in memory and write over this one's rows.
    bool open(const QString &path, QString *error);
    void close();
    bool isOpen() const;

    // Bulk changes (import, generation, emptying) go into one transaction; nesting is counted.
    void begin();
    void commit();

    QHash<QString, QVariant> loadValues();
    QList<User> loadUsers();
    QList<GLogRecord> loadGLog();
    QList<SLogRecord> loadSLog();
    QHash<qint32, QByteArray> loadGLogPhotos();

    void setValue(const QString &key, const QVariant &value);
    void saveUser(const User &user); // the user row and all of its items
    void removeUser(qint32 enroll);
    void removeAllUsers();

    bool appendGLog(GLogRecord &record); // assigns the id; false when the record could not be stored
    void markGLogRead(const QList<qint64> &ids);
    void clearGLog();
    void saveGLogPhoto(qint32 position, const QByteArray &photo);

    void appendSLog(SLogRecord &record);
    void markSLogRead(const QList<qint64> &ids);
    void removeSLogUpTo(qint64 id);
    void clearSLog();

private:
    bool exec(const QString &sql, const QVariantList &values = {});
    void createSchema();

    QString m_connection;
    std::unique_ptr<QLockFile> m_lock;
    QHash<QString, QSqlQuery> m_prepared;
    int m_transactionDepth = 0;
    qint64 m_nextGLogId = 1;
    qint64 m_nextSLogId = 1;
};

} // namespace kelvara::emulator
