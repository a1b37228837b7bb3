/*
 * Routes message boxes and file dialogs either to real modal windows or, in test mode, to a shared
 * record with queued answers. All calls share one static TestState, so answers queued before a
 * call are taken in order by the next calls of any kind. Message boxes take from the answer queue
 * and file dialogs from the file-name queue. The state stays in force until setTestMode runs
 * again.
 */
#include "seams/dialogs.h"

#include <QFileDialog>
#include <QQueue>

namespace kelvara::seams {

namespace {
struct TestState
{
    bool on = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QList<Dialogs::Shown> shown;
};

TestState &state()
{
    static TestState s;
    return s;
}
} // namespace

QMessageBox::StandardButton Dialogs::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                          const QString &text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    TestState &s = state();
    if (s.on) {
        s.shown.append({title, text, icon, buttons, defaultButton});
        if (!s.answers.isEmpty())
            return s.answers.dequeue();
        // With no queued answer, the default button stands in for the press; without one, Ok. So a
        // Yes/No box with default No answers No.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    TestState &s = state();
    if (s.on) {
        // File dialogs are recorded with their caption as the title, no text, no icon and no
        // buttons. An empty queue answers empty text, as a cancelled dialog would.
        s.shown.append({caption, {}, QMessageBox::NoIcon, {}, QMessageBox::NoButton});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getOpenFileName(parent, caption, {}, filter);
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    TestState &s = state();
    if (s.on) {
        s.shown.append({caption, {}, QMessageBox::NoIcon, {}, QMessageBox::NoButton});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getSaveFileName(parent, caption, {}, filter);
}

void Dialogs::setTestMode(bool on)
{
    // Replaces the whole state, so turning test mode on or off also drops queued answers, queued
    // file names and the record.
    state() = TestState{};
    state().on = on;
}

void Dialogs::queueAnswer(QMessageBox::StandardButton answer)
{
    state().answers.enqueue(answer);
}

void Dialogs::queueFileName(const QString &fileName)
{
    state().fileNames.enqueue(fileName);
}

QList<Dialogs::Shown> Dialogs::takeShown()
{
    QList<Shown> shown;
    // Swapping leaves the record empty, so each call returns only what was asked since the
    // previous one.
    shown.swap(state().shown);
    return shown;
}

} // namespace kelvara::seams
