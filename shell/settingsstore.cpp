/*
 * Reads and writes the program's settings as text in one per-user INI file, each value under a
 * group named by the store's section. Each call opens its own QSettings, so no object is kept
 * between calls.
 */
#include "settingsstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace kelvara::shell {

namespace {
// Built fresh on every read and write, always with the same format, scope and names, so every call
// works on the same file.
QSettings store() { return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvara"), QStringLiteral("TAVU")); }
} // namespace

const QStringList &SettingsStore::keys()
{
    static const QStringList k = {QStringLiteral("IP"),     QStringLiteral("PORT"),   QStringLiteral("SMSINFO"),
                                  QStringLiteral("PWD"),    QStringLiteral("DEVICE"), QStringLiteral("LOKASI"),
                                  QStringLiteral("JAM1"),   QStringLiteral("JAM2"),   QStringLiteral("SKPD")};
    return k;
}

SettingsStore::SettingsStore(const QString &section) : m_section(section) {}

QString SettingsStore::defaultSection()
{
    // completeBaseName drops only the last suffix, so "tavu.pull.exe" gives the section
    // "tavu.pull".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString SettingsStore::read(const QString &key) const
{
    QSettings s = store();
    s.beginGroup(m_section);
    // A key that is missing gives an invalid QVariant, and toString turns that into empty text.
    return s.value(key).toString();
}

void SettingsStore::write(const QString &key, const QString &value)
{
    QSettings s = store();
    s.beginGroup(m_section);
    s.setValue(key, value);
}

} // namespace kelvara::shell
