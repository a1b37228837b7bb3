#pragma once

// The base of every tool window: it keeps the window's context, runs the window's terminal commands with
// the common pattern (reporting in the window's lblMessage), and lays its controls out in code.
//
// A tool window unloads when it is closed, by Exit or by its close box, so each opening builds it afresh
// and shows what it shows at load (the first parameter selected, empty fields and lists), never what the
// previous visit left. A command lets events run, a click on Exit among them: a window closed during its
// own command is hidden at once and unloaded when the command is over.

#include "terminal/terminalcommand.h"
#include "frame/toolcontext.h"

#include <QPushButton>
#include <QWidget>

class QLabel;

namespace kelvara::frame {

// A control with its object name (and caption, where it has one), child of `parent`: how every window,
// the main window too, makes its controls.
template <typename W> W *namedWidget(QWidget *parent, const char *name, const QString &caption = {})
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    if constexpr (requires { widget->setText(caption); }) {
        if (!caption.isNull())
            widget->setText(caption);
    }
    return widget;
}

class ToolWindow : public QWidget
{
    Q_OBJECT

public:
    // `objectName` and `caption` are the window's own (frmSystemInfo, "Manage System Info").
    ToolWindow(const ToolContext &context, const QString &objectName, const QString &caption,
               QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    const ToolContext &context() const { return m_context; }
    terminal::TermCtl &control() { return m_context.terminal.control(); }

    // The label every command reports in; made by the window, named "lblMessage".
    void setMessageLabel(QLabel *label) { m_message = label; }
    void showMessage(const QString &text);
    bool runCommand(const terminal::TerminalCommand &command);
    // A message box through the context's seam, with this window as its parent.
    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    template <typename W> static W *named(QWidget *parent, const char *name, const QString &caption = {})
    {
        return namedWidget<W>(parent, name, caption);
    }

    // A button with its name and caption; clicked, it runs `handler` of the window, or closes the window
    // when there is none (Exit).
    template <typename Window>
    QPushButton *button(const char *name, const QString &caption, void (Window::*handler)() = nullptr)
    {
        auto *b = named<QPushButton>(this, name, caption);
        if (handler)
            connect(b, &QPushButton::clicked, static_cast<Window *>(this), handler);
        else
            connect(b, &QPushButton::clicked, this, &QWidget::close);
        return b;
    }

private:
    ToolContext m_context;
    terminal::CommandRunner m_runner;
    QLabel *m_message = nullptr;
    int m_commandsRunning = 0;
    bool m_unloadWhenIdle = false;
    QString m_busyNote; // shown at opening while a pull held the terminal
};

} // namespace kelvara::frame
