#pragma once

#include <QDateTime>
#include <QString>

namespace kelvara::journal {

// What is found at the journal's path before it is opened for writing.
enum class FileVerdict
{
    Missing,     // nothing there: a new journal is created
    Blank,       // an empty file or an SQLite database without anything in it: it becomes the journal
    Journal,     // a sound journal of this version
    NotAJournal, // not SQLite at all, or another program's SQLite database
    Damaged,     // a journal (or SQLite file) whose structure is broken
    Newer,       // a journal written by a newer version of the program
    Unusable,    // could not be examined now (no permission, locked, a folder): left alone
};

struct FileInspection
{
    FileVerdict verdict = FileVerdict::Missing;
    QString detail; // for every verdict but Missing, Blank and Journal: what is wrong, as a sentence part
};

// Examines the file without changing a byte of it: only the header is read directly, and SQLite opens
// it read-only, so neither a rollback nor a log replay can touch it. A file in the middle of another
// program's interrupted write (a hot rollback journal beside it) cannot be read that way: it is Unusable
// and stays where it is.
FileInspection inspectJournalFile(const QString &path);

// Whether the verdict means the file can never be the journal, so it is moved aside for a new one.
bool mustSetAside(FileVerdict verdict);

struct SetAsideOutcome
{
    QString path;  // where the file now is; empty on failure
    QString error; // empty on success; on failure every file is back where it was
};

// Renames the file to "<path>.unreadable-<UTC yyyyMMddTHHmmssZ>" (with "-2", "-3"... when that exists)
// and its SQLite companions (-wal, -shm, -journal) to the same name plus their suffix: they belong to it,
// and a log left beside a new journal would be replayed into it.
SetAsideOutcome setJournalFileAside(const QString &path, const QDateTime &nowUtc);

} // namespace kelvara::journal
