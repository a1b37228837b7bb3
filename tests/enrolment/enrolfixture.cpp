/*
 * Drives an enrolment window over an emulated terminal for tests. start brings up the terminal and
 * builds a tool context whose message boxes are recorded and answered from a queue, then opens the
 * window. The widget helpers find children by object name and act through QTest. items and enrol
 * use the terminal's control directly, then drain the recorded ops, so sent() reports only what
 * the window itself sent.
 */
#include "tests/enrolment/enrolfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kelvara::test {

terminal::EnrollTemplate sampleTemplate(qint32 seed)
{
    terminal::EnrollTemplate t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = qint32((seed * 7919 + qint32(i) * 104729) % 200000) - 100000; // negative and positive values
    // The first value is pinned to a negative number, so every sample template holds one whatever
    // the seed.
    t[0] = -300;
    return t;
}

bool EnrolStation::start(const QString &databasePath, QString *error)
{
    if (!terminal.start()) {
        *error = terminal.error();
        return false;
    }
    context = std::make_unique<frame::ToolContext>(terminal.access());
    context->messageBox = [this](QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) {
        asked.append({title, text});
        // onAsk runs before the answer is taken, so it can still queue the answer for this same
        // box.
        if (onAsk)
            onAsk();
        return answers.isEmpty() ? defaultButton : answers.takeFirst();
    };
    reopenWindow(databasePath);
    return true;
}

void EnrolStation::reopenWindow(const QString &databasePath)
{
    // The old window is destroyed before the path changes and the new one is built, so two windows
    // never exist at once.
    window.reset();
    context->enrolmentDatabase = databasePath;
    window = std::make_unique<enrolment::EnrollWindow>(*context);
    window->setAttribute(Qt::WA_DeleteOnClose, false); // the station owns it
    window->show();
}

QString EnrolStation::message()
{
    return window->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
}

void EnrolStation::click(const QString &button)
{
    auto *b = window->findChild<QPushButton *>(button);
    // QVERIFY2 fails the test and returns from this helper when no button has that name, naming it
    // in the message.
    QVERIFY2(b, qPrintable(button));
    QTest::mouseClick(b, Qt::LeftButton);
}

void EnrolStation::setText(const QString &field, const QString &text)
{
    auto *edit = window->findChild<QLineEdit *>(field);
    QVERIFY2(edit, qPrintable(field));
    edit->clear();
    QTest::keyClicks(edit, text);
}

void EnrolStation::setCombo(const QString &combo, const QString &text)
{
    auto *box = window->findChild<QComboBox *>(combo);
    QVERIFY2(box, qPrintable(combo));
    box->setCurrentText(text);
}

QString EnrolStation::text(const QString &field)
{
    // Tried as line edit, then combo box, then label. A missing name gives a placeholder that
    // names it, so a failed comparison shows which field was absent.
    if (auto *edit = window->findChild<QLineEdit *>(field))
        return edit->text();
    if (auto *box = window->findChild<QComboBox *>(field))
        return box->currentText();
    if (auto *label = window->findChild<QLabel *>(field))
        return label->text();
    return QStringLiteral("<no %1>").arg(field);
}

QList<TerminalItem> EnrolStation::items()
{
    terminal::TermCtl &ctl = control();
    QList<TerminalItem> out;
    // ReadAllUserID loads the list that GetAllUserID then walks until it returns false. If the
    // load fails, an empty list comes back.
    if (!ctl.ReadAllUserID(1))
        return out;
    qint32 enroll = 0, eMachine = 0, backup = 0, privilege = 0, enable = 0;
    while (ctl.GetAllUserID(1, enroll, eMachine, backup, privilege, enable))
        out.append({enroll, backup, privilege, 0, {}});
    for (TerminalItem &item : out) {
        terminal::EnrollTemplate data{};
        // If GetEnrollData fails, the item keeps value 0 and an empty fingerprint.
        if (!ctl.GetEnrollData(1, item.enroll, 1, item.backup, item.privilege, data, item.value))
            continue;
        // Only backup numbers up to 9 carry a template.
        if (item.backup <= 9)
            item.fingerprint = QList<qint32>(data.cbegin(), data.cend());
    }
    terminal.requests().takeOps();
    return out;
}

bool EnrolStation::enrol(qint32 enroll, qint32 backup, qint32 privilege, qint32 value,
                         const QList<qint32> &fingerprint)
{
    terminal::EnrollTemplate data{};
    // Values past the given fingerprint stay zero.
    std::copy(fingerprint.cbegin(), fingerprint.cend(), data.begin());
    const bool ok = control().SetEnrollData(1, enroll, 1, backup, privilege, data, value);
    terminal.requests().takeOps();
    return ok;
}

} // namespace kelvara::test
