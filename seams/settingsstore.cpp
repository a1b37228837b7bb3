#include "seams/settingsstore.h"

#include "journal/privatefiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace kelvara::seams {

namespace {
QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvara"),
                     QStringLiteral("TAVU"));
}
} // namespace

SettingsStore::SettingsStore(const QString &section) : m_section(section) {}

QString SettingsStore::defaultSection()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString SettingsStore::read(const QString &key) const
{
    QSettings s = store();
    s.beginGroup(m_section);
    // A value written by hand with an unquoted comma reads back as a list; the work-unit list is the
    // common case, so join it again rather than lose it.
    const QVariant value = s.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

QString SettingsStore::filePath()
{
    return store().fileName();
}

void SettingsStore::write(const QString &key, const QString &value)
{
    QSettings s = store();
    // The file holds the terminal's password. QSettings would create it (and its folder) readable by
    // every user; once it exists, its rewrites keep the file's mode.
    if (const QString error = journal::makePrivateFile(s.fileName()); !error.isEmpty())
        qWarning("Kelvara settings: %s", qPrintable(error));
    s.beginGroup(m_section);
    s.setValue(key, value);
}

} // namespace kelvara::seams
