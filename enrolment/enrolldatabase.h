#pragma once

// The local copy of a terminal's enrolment data: SQLite table tblEnroll, one row per enrolled item
// (a user with two fingerprints and a card has three rows). The program creates the file and the table
// when they are missing, so a first "Get All Enroll Data" needs no preparation.
//
// Bulk passes write thousands of rows; they go in transactions (begin/commit around a batch), never one
// commit per row.

#include "seams/checked.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace kelvara::enrolment {

struct EnrollRow
{
    qint64 id = 0; // rowid: the order in which rows were added
    qint32 eMachineNumber = 0;
    qint32 enrollNumber = 0;
    qint32 fingerNumber = 0;
    qint32 privilege = 0;
    qint32 password = 0;
    QByteArray fpData; // encoded template for fingerprint rows; empty otherwise (and in key-only reads)
};

class EnrollDatabase
{
public:
    static constexpr const char *kFileName = "datEnrollDat.sqlite";

    // Beside the program when its folder is writable, else in the per-user data folder.
    static QString defaultPath();
    static QString pathFor(const QString &programDir, const QString &userDataDir);

    explicit EnrollDatabase(QString path);
    ~EnrollDatabase();
    EnrollDatabase(const EnrollDatabase &) = delete;
    EnrollDatabase &operator=(const EnrollDatabase &) = delete;

    QString path() const { return m_path; }
    // Opens the file, creating it and the table when missing; empty text on success.
    QString open();
    bool isOpen() const;
    QString lastError() const { return m_error; }

    bool begin();
    bool commit();
    void rollback();

    qint64 count();
    bool contains(qint32 eMachineNumber, qint32 enrollNumber, qint32 fingerNumber);
    // The new row's id, or 0 when the database refused it (lastError says why).
    qint64 insert(const EnrollRow &row);
    bool deleteAll();

    // Every row without its template, in the order added; for the list and the navigation bar.
    QList<EnrollRow> keys();
    // One row with its template.
    seams::Checked<EnrollRow> row(qint64 id);

    // Walks every row with its template, in the order added, without holding them all in memory.
    class Cursor
    {
    public:
        bool next(EnrollRow &row);
        QString error() const;

    private:
        friend class EnrollDatabase;
        explicit Cursor(QSqlQuery query) : m_query(std::move(query)) {}
        QSqlQuery m_query;
    };
    Cursor rows();

private:
    bool fail(const QSqlQuery &query);
    QSqlQuery prepared(const QString &sql);

    QString m_path;
    QString m_connection;
    QString m_error;
};

} // namespace kelvara::enrolment
