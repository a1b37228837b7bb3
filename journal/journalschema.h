#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace kelvara::journal {

// The journal's file format. The application id marks a file as a punch journal (SQLite keeps it in the
// file header, so another program's database is told apart without guessing from table names); the
// user version is the schema version. A later version that changes the schema raises kSchemaVersion
// and upgrades older files in prepareJournal().
inline constexpr qint32 kApplicationId = 0x4B4A524E; // "KJRN"
inline constexpr int kSchemaVersion = 2;

// What a database file says about itself.
struct SchemaFacts
{
    qint32 applicationId = 0;
    int version = 0;
    bool hasObjects = false;    // any table, index, view or trigger at all
    bool hasPunchTable = false; // the punch table with every column this version uses
    QString error;              // empty when the facts could be read
    bool damaged = false;       // the error says the file is corrupt or not a database at all

    bool isBlank() const { return applicationId == 0 && version == 0 && !hasObjects; }
    bool isOurs() const { return applicationId == kApplicationId; }
};

SchemaFacts readSchemaFacts(const QSqlDatabase &db);

// SQLite's own verdict on the file's structure; empty when it is sound, else what is wrong. Sets
// damaged when the check could not even run because the file is corrupt.
QString quickCheck(const QSqlDatabase &db, bool &damaged);

// On the read-write connection of a file judged blank or ours: sets the write-ahead log and durability,
// then creates the schema when the file is blank. Empty on success, else the error text.
QString prepareJournal(const QSqlDatabase &db);

// SQLITE_CORRUPT and SQLITE_NOTADB: the file itself is bad. Anything else (busy, locked, I/O, no
// permission) may pass, so it never leads to setting a file aside.
bool isDamage(const QSqlError &error);

} // namespace kelvara::journal
