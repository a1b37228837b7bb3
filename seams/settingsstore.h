#pragma once

// The program's nine stored settings: per user, application "TAVU", one section per executable name
// (so two copies of the program serving two terminals keep their own values). Every value is text and
// a missing key reads as empty text.

#include <QString>

namespace kelvara::seams {

// The keys of the stored settings, written here once for the window and the headless pull.
namespace settingkey {
inline const QString kIp = QStringLiteral("IP");
inline const QString kPort = QStringLiteral("PORT");
inline const QString kSmsInfo = QStringLiteral("SMSINFO");
inline const QString kPassword = QStringLiteral("PWD");
inline const QString kDevice = QStringLiteral("DEVICE"); // the terminal number, 1 to 9
inline const QString kLocation = QStringLiteral("LOKASI");
inline const QString kFirstPull = QStringLiteral("JAM1"); // scheduled pull times, "HH:mm"
inline const QString kSecondPull = QStringLiteral("JAM2");
inline const QString kWorkUnits = QStringLiteral("SKPD");
// Days the attendance database keeps its record of what was posted (an administrator's setting; no
// field in the window).
inline const QString kPostingRetentionDays = QStringLiteral("POSTING_RETENTION_DAYS");
// Days the attendance database keeps the pull log (likewise).
inline const QString kPullLogRetentionDays = QStringLiteral("PULL_LOG_RETENTION_DAYS");
} // namespace settingkey

class SettingsStore
{
public:
    explicit SettingsStore(const QString &section = defaultSection());
    static QString defaultSection(); // the executable's name without extension

    QString section() const { return m_section; }
    static QString filePath(); // the per-user settings file every section lives in
    QString read(const QString &key) const;
    void write(const QString &key, const QString &value);

private:
    QString m_section;
};

} // namespace kelvara::seams
