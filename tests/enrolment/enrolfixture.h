#pragma once

// A frmEnroll on an emulated terminal with its own local database, and the ways the tests drive it.

#include "tests/support/connectedterminal.h"
#include "enrolment/enrollwindow.h"
#include "frame/toolcontext.h"

#include <QTemporaryDir>
#include <functional>

namespace kelvara::test {

// One enrolled item as the terminal reports it (GetAllUserID and GetEnrollData).
struct TerminalItem
{
    qint32 enroll = 0;
    qint32 backup = 0;
    qint32 privilege = 0;
    qint32 value = 0;
    QList<qint32> fingerprint;
    bool operator==(const TerminalItem &) const = default;
};

struct EnrolStation
{
    testsupport::ConnectedTerminal terminal;
    std::unique_ptr<frame::ToolContext> context;
    std::unique_ptr<enrolment::EnrollWindow> window;
    // Answers of the window's message boxes, taken in order; when none is left the default button.
    QList<QMessageBox::StandardButton> answers;
    struct Asked
    {
        QString title;
        QString text;
    };
    QList<Asked> asked;
    // Runs when a message box is asked, before it is answered.
    std::function<void()> onAsk;

    bool start(const QString &databasePath, QString *error);
    // A new window on the same terminal and context (after a test changed the context).
    void reopenWindow(const QString &databasePath);
    terminal::TermCtl &control() { return terminal.access().control(); }
    QList<quint16> sent() { return terminal.requests().takeOps(); }

    QString message();
    void click(const QString &button);
    void setText(const QString &field, const QString &text);
    void setCombo(const QString &combo, const QString &text);
    QString text(const QString &field);

    // The terminal's items, straight from the control (not through the window).
    QList<TerminalItem> items();
    bool enrol(qint32 enroll, qint32 backup, qint32 privilege, qint32 value,
               const QList<qint32> &fingerprint = {});
};

terminal::EnrollTemplate sampleTemplate(qint32 seed);

} // namespace kelvara::test
