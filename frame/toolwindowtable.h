#pragma once

// The program's tool windows by the name of the button that opens them. Each is made by its factory from
// the context on first use, exists once, and lives until the table goes (with the main window). Opening
// one hides the home window; hiding or closing it shows the home window again.

#include "frame/toolcontext.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace kelvara::frame {

class ToolWindowTable : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget *(const ToolContext &)>;

    // `home` is the window that steps aside while a tool window is open.
    ToolWindowTable(const ToolContext &context, QWidget *home, QObject *parent = nullptr);
    ~ToolWindowTable() override;

    void add(const QString &buttonName, Factory factory);
    bool contains(const QString &buttonName) const { return m_factories.contains(buttonName); }

    // The window, made (hidden) when it does not exist yet; null for a name without a factory.
    QWidget *window(const QString &buttonName);
    QWidget *existingWindow(const QString &buttonName) const { return m_windows.value(buttonName); }
    // Shows the window and hides home; false for a name without a factory.
    bool open(const QString &buttonName);
    // Closes every window for good, without bringing home back (the program is ending).
    void closeAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolContext m_context;
    QPointer<QWidget> m_home;
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
    bool m_closing = false;
};

} // namespace kelvara::frame
