#pragma once

// The program's nine stored settings: per user, application "TAVU", one section per executable name
// (so two copies of the program serving two terminals keep their own values). Every value is text and
// a missing key reads as empty text.

#include <QString>
#include <QStringList>

namespace kelvara::shell {

class SettingsStore
{
public:
    // Keys in the order they are written.
    static const QStringList &keys();

    explicit SettingsStore(const QString &section = defaultSection());
    static QString defaultSection(); // the executable's name without extension

    QString section() const { return m_section; }
    static QString filePath(); // the per-user settings file every section lives in
    QString read(const QString &key) const;
    void write(const QString &key, const QString &value);

private:
    QString m_section;
};

} // namespace kelvara::shell
