// The buttons of frmEnroll that act on one item, one user, or the terminal's whole store of users.

#include "enrolment/enrollwindow.h"

#include "pull/terminallogguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kelvara::enrolment {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {

// getEnrollInfo hands its listing lines to the list model in batches of this many.
constexpr int kListingBatch = 500;

} // namespace

std::optional<EnrollWindow::ItemFields> EnrollWindow::readItemFields(bool withPrivilege)
{
    // All three fields are read before any is checked, and the first refused one, in the order
    // enroll, backup, privilege, is the one reported.
    const Checked<qint32> enroll = readNumber(m_enrollNumber->text(), QStringLiteral("Enroll Number"));
    const Checked<qint32> backup = readNumber(m_backupNumber->currentText(), QStringLiteral("Backup Number"));
    const Checked<qint32> privilege =
        withPrivilege ? readNumber(m_privilege->currentText(), QStringLiteral("Privilege"))
                      : Checked<qint32>::ok(0);
    for (const Checked<qint32> *field : {&enroll, &backup, &privilege}) {
        if (!*field) {
            showMessage(field->error);
            return std::nullopt;
        }
    }
    return ItemFields{*enroll, *backup, *privilege};
}

void EnrollWindow::getEnrollData()
{
    // The list and total are emptied before the fields are checked, so a refused entry also leaves
    // them blank.
    m_lines.clear();
    m_total->clear();
    const auto item = readItemFields(false);
    if (!item)
        return;
    // The value sent to the terminal and chosen on below is terminalBackup's result, not the
    // number in the form.
    const qint32 backup = terminalBackup(item->backup);
    runCommand({.operation = [this, enroll = item->enroll, backup](TermCtl &ctl, qint32 terminal) {
        qint32 privilege = 0;
        if (!ctl.GetEnrollData(terminal, enroll, terminal, backup, privilege, m_buffers.enrollData,
                               m_buffers.password))
            return CommandOutcome::failure();
        m_privilege->setCurrentText(QString::number(privilege));
        // The password buffer carries the card, password, time zones or department, depending on
        // the backup kind.
        const qint32 value = m_buffers.password;
        switch (backup) {
        case kBackupPassword:
            m_cardNumber->setText(unpackPassword(value));
            break;
        case kBackupCard:
            m_cardNumber->setText(QString::number(value));
            // A card number is also put in the list, while password, time-zone and department
            // values only fill their fields.
            m_lines.append({QString::number(value)});
            break;
        case kBackupTimeZones: {
            const auto zones = unpackTimeZones(value);
            for (int i = 0; i < kTimeZoneCount; ++i)
                m_timeZones[i]->setText(QString::number(zones[i]));
            break;
        }
        case kBackupDepartment:
            m_department->setText(QString::number(value));
            break;
        // Any other backup kind lists every value of the template buffer, one per line.
        default: {
            QStringList lines;
            for (qint32 v : m_buffers.enrollData)
                lines << QString::number(v);
            m_lines.append(lines);
        }
        }
        return CommandOutcome::success(QStringLiteral("GetEnrollData OK"));
    }});
}

void EnrollWindow::setEnrollData()
{
    const auto item = readItemFields(true);
    if (!item)
        return;
    const qint32 backup = terminalBackup(item->backup);
    // Every field is checked before the shared password value changes, so a refused entry leaves it (and
    // the terminal) as they were.
    std::optional<Checked<qint32>> value;
    // Only these four kinds set value; fingerprints leave it empty and the password buffer
    // untouched.
    switch (backup) {
    case kBackupCard: {
        value = readNumber(m_cardNumber->text(), QStringLiteral("Card or Password Number"));
        // A card number of 0 used to send whatever value the last operation left behind: another user's
        // card or a password code, enrolled as this user's card.
        if (*value && **value == 0)
            value = Checked<qint32>::refused(QStringLiteral("Enter the card number (0 is no card)"));
        break;
    }
    case kBackupTimeZones: {
        std::array<QString, kTimeZoneCount> zones;
        for (int i = 0; i < kTimeZoneCount; ++i)
            zones[i] = m_timeZones[i]->text();
        value = packTimeZones(zones);
        break;
    }
    case kBackupPassword:
        value = packPassword(m_cardNumber->text());
        break;
    case kBackupDepartment:
        value = readNumber(m_department->text(), QStringLiteral("User Depart"));
        break;
    default:
        break; // fingerprints send the template buffer as it is
    }
    // A parsed value replaces the shared password buffer only once it has been accepted.
    if (value) {
        if (!*value) {
            showMessage(value->error);
            return;
        }
        m_buffers.password = **value;
    }
    // The fields are copied when the button is pressed, but the buffers are read when the command
    // runs.
    runCommand({.operation = [this, item = *item, backup](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.SetEnrollData(terminal, item.enroll, terminal, backup, item.privilege,
                                                    m_buffers.enrollData, m_buffers.password),
                                  QStringLiteral("SetEnrollData OK"));
    }});
}

void EnrollWindow::deleteEnrollData()
{
    const auto item = readItemFields(false);
    if (!item)
        return;
    runCommand({.operation = [item = *item](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.DeleteEnrollData(terminal, item.enroll, terminal, item.backup),
                                  QStringLiteral("DeleteEnrollData OK"));
    }});
}

void EnrollWindow::enableUser()
{
    const auto item = readItemFields(false);
    if (!item)
        return;
    // The checkbox is sent as 1 for enabled and 0 for disabled.
    const qint32 enable = m_enable->isChecked() ? 1 : 0;
    runCommand({.operation = [item = *item, enable](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.EnableUser(terminal, item.enroll, terminal, item.backup, enable),
                                  QStringLiteral("Success!"));
    }});
}

void EnrollWindow::modifyPrivilege()
{
    const auto item = readItemFields(true);
    if (!item)
        return;
    runCommand({.operation = [item = *item](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(
            ctl.ModifyPrivilege(terminal, item.enroll, terminal, item.backup, item.privilege),
            QStringLiteral("Success!"));
    }});
}

void EnrollWindow::modifyDuress()
{
    const auto item = readItemFields(false);
    if (!item)
        return;
    // Duress is read only after the item fields are accepted, so their errors are reported first.
    const Checked<qint32> duress = readNumber(m_duress->currentText(), QStringLiteral("Duress"));
    if (!duress) {
        showMessage(duress.error);
        return;
    }
    runCommand({.operation = [item = *item, duress = *duress](TermCtl &ctl, qint32 terminal) {
        // This call gets the terminal number once, where the other item calls get it twice.
        return CommandOutcome::of(ctl.ModifyDuressFP(terminal, item.enroll, item.backup, duress),
                                  QStringLiteral("Success!"));
    }});
}

void EnrollWindow::getName()
{
    const auto item = readItemFields(false);
    if (!item)
        return;
    runCommand({.operation = [this, enroll = item->enroll](TermCtl &ctl, qint32 terminal) {
        QString name;
        if (!ctl.GetUserName(terminal, enroll, name))
            return CommandOutcome::failure();
        m_name->setText(name);
        return CommandOutcome::success(QStringLiteral("GetUserName OK"));
    }});
}

void EnrollWindow::setName()
{
    const auto item = readItemFields(false);
    if (!item)
        return;
    // The name is taken from the field when the button is pressed, not when the command runs.
    runCommand({.operation = [enroll = item->enroll, name = m_name->text()](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.SetUserName(terminal, enroll, name), QStringLiteral("SetUserName OK"));
    }});
}

void EnrollWindow::setCompany(bool set)
{
    // The company name shares the name field.
    const QString name = set ? m_name->text() : QString();
    const QString done =
        set ? QStringLiteral("Set Company Name OK") : QStringLiteral("Delete Company Name OK");
    runCommand({.operation = [set, name, done](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.SetCompany(terminal, set ? 1 : 0, name), done);
    }});
}

bool EnrollWindow::confirm(const QString &title, const QString &text)
{
    // No is the default button, and any answer but Yes counts as a refusal.
    return context().messageBox(this, QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void EnrollWindow::emptyEnrollData()
{
    if (!confirm(QStringLiteral("Empty Enroll Data"),
                 QStringLiteral("Empty Enroll Data removes every user from the terminal, with all their "
                                "fingerprints, passwords, cards, names and photos.\n\nRemove every user from "
                                "the terminal?")))
        return;
    // Nothing is sent when the operator refuses the question above.
    runCommand({.operation = [](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.EmptyEnrollData(terminal), QStringLiteral("Success!"));
    }});
}

void EnrollWindow::clearAllData()
{
    if (!confirm(QStringLiteral("Clear All Data(E,GL,SL)"),
                 QStringLiteral("Clear All Data erases everything the terminal holds: every user with all "
                                "fingerprints, passwords, cards, names and photos, every attendance record "
                                "(punch) and the management log.\n\nErase all data on the terminal?")))
        return;
    runCommand({.operation = [this](TermCtl &ctl, qint32 terminal) {
        // The same rule as emptying the attendance log: every punch is read and checked against the journal
        // first, and the operator is told what clearing would lose before it is lost.
        switch (pull::checkBeforeEmptying(ctl, context().journal, terminal, context().terminal.route(),
                                          [this](const QString &warning) {
                                              return context().messageBox(
                                                         this, QMessageBox::Warning,
                                                         QStringLiteral("Clear All Data(E,GL,SL)"), warning,
                                                         QMessageBox::Yes | QMessageBox::No,
                                                         QMessageBox::No) == QMessageBox::Yes;
                                          })) {
        // The terminal could not be reached while checking, so nothing was erased.
        case pull::EmptyingCheck::NoDevice:
            return CommandOutcome::failure(QStringLiteral("No Device"));
        // The operator chose to keep the data; this is reported as a success because nothing went
        // wrong.
        case pull::EmptyingCheck::Kept:
            return CommandOutcome::success(QStringLiteral("Nothing was cleared"));
        case pull::EmptyingCheck::Proceed:
            break;
        }
        // ClearKeeperData runs only after the check allowed it.
        return CommandOutcome::of(ctl.ClearKeeperData(terminal), QStringLiteral("ClearKeeperData OK"));
    }});
}

void EnrollWindow::getEnrollInfo()
{
    // The label is changed before the command runs, so it reads "User IDs" even when the terminal
    // is not reached.
    m_enrollDataLabel->setText(QStringLiteral("User IDs"));
    m_lines.clear();
    runCommand({.operation = [this](TermCtl &ctl, qint32 terminal) {
        if (!ctl.ReadAllUserID(terminal))
            return CommandOutcome::failure();
        showMessage(QStringLiteral("ReadAllUserID OK"));
        QStringList lines{userListingHeader()};
        qint32 counter = 0;
        qint32 enroll = 0, eMachine = 0, backup = 0, privilege = 0, enable = 0;
        // GetAllUserID fills the same variables each time and returns false when no user is left,
        // which ends the listing.
        while (ctl.GetAllUserID(terminal, enroll, eMachine, backup, privilege, enable)) {
            lines << userListingLine(counter, enroll, eMachine, backup, privilege, enable);
            ++counter;
            // With 1234 users, the list receives 500, then 500, then the last 234 after the loop.
            if (lines.size() >= kListingBatch) {
                m_lines.append(lines);
                lines.clear();
            }
        }
        // The remainder is appended even when it is empty, for example after exactly 1000 users.
        m_lines.append(lines);
        m_total->setText(QStringLiteral("Total : %1").arg(counter));
        // With no users the command still counts as a success, but its message is the terminal's
        // text for code 0.
        return CommandOutcome::success(counter > 0 ? QStringLiteral("GetAllUserID OK")
                                                   : TermCtl::ErrorText(0));
    }});
}

} // namespace kelvara::enrolment
