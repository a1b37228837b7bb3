#pragma once

// Merges users and attendance records from a file into the terminal's memory (--import). The formats are
// described in README.md. A bad line or record is reported and skipped; everything else is kept.

#include <QByteArray>
#include <QStringList>
#include <optional>

class QIODevice;

namespace kelvara::emulator {

class TerminalMemory;

struct ImportReport
{
    int users = 0;
    int records = 0;
    QStringList problems; // one per skipped line or record, with its line number or position
};

class Importer
{
public:
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
    static constexpr int kMaxLineLength = 4096;

    explicit Importer(TerminalMemory &memory) : m_memory(memory) {}

    // Picks the format by extension (.csv or .json). False when the file as a whole cannot be used.
    bool importFile(const QString &path, ImportReport &report, QString *error);
    void importCsv(QIODevice &device, ImportReport &report);
    bool importJson(const QByteArray &json, ImportReport &report, QString *error);

private:
    bool addUser(qint32 enroll, const QString &name, qint32 privilege, qint32 card, const QString &password,
                 QString &problem);
    bool addRecord(qint32 enroll, const QString &time, qint32 verifyMode, QString &problem);

    TerminalMemory &m_memory;
};

// "1234" -> the packed password value (first digit in the lowest 4 bits, digit d stored as d + 1).
std::optional<qint32> packPassword(const QString &digits);

} // namespace kelvara::emulator
