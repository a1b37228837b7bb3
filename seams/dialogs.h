#pragma once

// Every message box and file dialog of the program goes through here, so that a test can answer them
// in advance instead of blocking on a modal window.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace kelvara::seams {

class Dialogs
{
public:
    // Shows a message box; returns the button pressed.
    static QMessageBox::StandardButton
    show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QString openFileName(QWidget *parent, const QString &caption, const QString &filter = {});
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &filter = {});

    // For tests: queue answers; while answers are queued, no dialog is shown and each call takes the next
    // one (for file dialogs, the queued file name). Every call is recorded.
    struct Shown
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    static void setTestMode(bool on); // in test mode an unanswered dialog returns its default
    static void queueAnswer(QMessageBox::StandardButton answer);
    static void queueFileName(const QString &fileName);
    static QList<Shown> takeShown(); // what was asked since the last call
};

} // namespace kelvara::seams
