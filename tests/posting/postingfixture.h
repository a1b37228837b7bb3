#pragma once

// What the posting tests share: a host that records what the main window would show, and a private
// attendance database with small helpers to set up employees and day rows and to read them back.

#include "posting/postinghost.h"
#include "tests/support/privatemariadb.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

namespace kelvara::posting::test {

class RecordingHost : public PostingHost
{
public:
    explicit RecordingHost(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    void setMessage(const QString &text) override { messages << text; }
    void setLastError(const QString &text) override { lastErrors << text; }
    // As ConnectDatabase does: open the connection when it is not open.
    void reconnectDatabase() override;

    void reset();

    QStringList messages;
    QStringList lastErrors;
    int reconnects = 0;
    bool connectionOpenBeforeReconnect = false;

private:
    QString m_connectionName;
};

struct Employee
{
    QString key;
    QVariant enrolment; // NULL for an employee without a terminal number
    QString unit = QStringLiteral("1021");
    QVariant shift;  // NULL or text
    QString arrival; // the same schedule on every weekday; empty for none
    QString departure;
    QString status = QStringLiteral("Aktif");
};

class TestDatabase
{
public:
    static constexpr const char *kConnection = "posting-under-test";

    TestDatabase();
    ~TestDatabase();

    // Starts the server and opens the connection the posting uses; false with error() on failure.
    bool start();
    QString error() const { return m_error; }
    testsupport::PrivateMariaDb &server() { return m_server; }
    QSqlDatabase connection() const;
    // Opens the connection (again) with read/write timeouts, so a dead server cannot block a test.
    bool open();

    bool clear();
    bool addEmployee(const Employee &employee);
    // weekday 1 = Monday ... 7 = Sunday
    bool setSchedule(const QString &key, int weekday, const QString &arrival, const QString &departure);
    // A day row with the given columns; returns its id, 0 on failure.
    qint64 addRow(const QVariantMap &columns);
    // The day rows of an enrolment number, oldest first.
    QList<QSqlRecord> rows(const QString &enrolment);
    QSqlRecord row(const QString &enrolment, QDate day);
    int rowCount();
    QDate serverToday();
    // The statements this connection has sent so far (executed or only prepared), as the server counts them.
    qint64 statementsSent();

private:
    bool exec(const QString &sql, const QVariantList &binds = {});

    testsupport::PrivateMariaDb m_server;
    QString m_error;
};

} // namespace kelvara::posting::test
