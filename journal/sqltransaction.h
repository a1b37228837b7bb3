#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kelvara::journal {

// One write transaction, rolled back unless committed. BEGIN IMMEDIATE takes the write lock up front,
// so a second copy of the program writing the same journal (a cron pull next to the window) makes this
// one wait for the busy timeout instead of failing half way through a batch.
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    QString begin();  // empty on success, else the error text
    QString commit(); // empty on success, else the error text (the transaction is then rolled back)

private:
    QString run(const QString &statement);

    QSqlDatabase m_db;
    bool m_active = false;
};

} // namespace kelvara::journal
