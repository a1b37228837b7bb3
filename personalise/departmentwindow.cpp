/*
 * Edits twenty names in a local list and exchanges them with the terminal. The list view shows one
 * nameLine per slot of m_names, and making a row current copies its name into the edit box.
 * "Update" copies the edited name back into m_names and its row, while "Read" and "Write" run one
 * terminal command that walks every slot in order. m_matchesTerminal starts false, is set by a
 * read or write that covers every slot, and decides whether writing asks first.
 */
#include "personalise/departmentwindow.h"

#include "frame/numberfield.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

namespace kelvara::personalise {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {

QString slotNumber(NameKind kind, int slot)
{
    // Example: work-type slot 0 gives "01", and department slot 0 gives "00".
    return QStringLiteral("%1").arg(terminalIndex(kind, slot), 2, 10, QChar(u'0'));
}

// "Slots 00 to 04 were written; slot 05 was refused (ERR_INVALID_PARAM), and it and the later slots keep
// the terminal's names."
QString partialWriteText(NameKind kind, int failedSlot, const QString &error)
{
    // failedSlot is the index of the refused slot, so only the slots before it were written. For
    // departments, 0 gives "No slot was written" and 3 gives "Slots 00 to 02 were written".
    const QString written = failedSlot == 0 ? QStringLiteral("No slot was written")
                            : failedSlot == 1
                                ? QStringLiteral("Slot %1 was written").arg(slotNumber(kind, 0))
                                : QStringLiteral("Slots %1 to %2 were written")
                                      .arg(slotNumber(kind, 0), slotNumber(kind, failedSlot - 1));
    return QStringLiteral(
               "%1; slot %2 was refused (%3), and it and the later slots keep the terminal's names.")
        .arg(written, slotNumber(kind, failedSlot), error);
}

} // namespace

DepartmentWindow::DepartmentWindow(const frame::ToolContext &context, NameKind kind, QWidget *parent)
    : ToolWindow(context, QString::fromLatin1(nameWindowSpec(kind).objectName),
                 QString::fromLatin1(nameWindowSpec(kind).caption), parent),
      m_spec(nameWindowSpec(kind)), m_names(kNameSlots), m_model(new QStringListModel(this))
{
    auto *grid = new QGridLayout(this);
    m_list = named<QListView>(this, "lstDepart");
    m_list->setModel(m_model);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(m_list, 0, 0, 1, 4);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The row is the slot, since fillList writes one line per slot in slot order.
                if (current.isValid())
                    m_name->setText(m_names.at(current.row()));
            });

    grid->addWidget(named<QLabel>(this, "Label1", QStringLiteral("Department Name")), 1, 0);
    m_name = named<QLineEdit>(this, "txtDepart", QString());
    grid->addWidget(m_name, 1, 1, 1, 3);

    const struct
    {
        const char *name;
        const char *caption;
        void (DepartmentWindow::*handler)();
    } buttons[] = {
        {"cmdUpdate", "Update", &DepartmentWindow::update},
        {"cmdRead", "Read", &DepartmentWindow::read},
        {"cmdWrite", "Write", &DepartmentWindow::write},
        {"cmdExit", "Exit", nullptr},
    };
    int column = 0;
    for (const auto &b : buttons)
        grid->addWidget(button(b.name, QString::fromLatin1(b.caption), b.handler), 2, column++);
    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    grid->addWidget(message, 3, 0, 1, 4);
    setMessageLabel(message);
    // Shows twenty numbered empty lines until a read fills them.
    fillList();
}

void DepartmentWindow::fillList()
{
    QStringList lines;
    for (int slot = 0; slot < kNameSlots; ++slot)
        lines << nameLine(m_spec.kind, slot, m_names.at(slot));
    m_model->setStringList(lines);
}

int DepartmentWindow::selectedSlot() const
{
    const QModelIndex current = m_list->currentIndex();
    // A row can be current without being selected. In that case there is no slot, and Update does
    // nothing.
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void DepartmentWindow::update()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    m_names[slot] = m_name->text();
    // Only the edited row is replaced. Calling setStringList through fillList would reset the
    // model and drop the current row and the selection.
    m_model->setData(m_model->index(slot), nameLine(m_spec.kind, slot, m_names.at(slot)));
}

void DepartmentWindow::read()
{
    const NameKind kind = m_spec.kind;
    runCommand(
        {.busyText = QStringLiteral("Waiting..."), .operation = [this, kind](TermCtl &ctl, qint32 terminal) {
             // A slot that cannot be read is emptied and the others are still read. The error shown is
             // the failed slot's: the terminal's last error belongs to the slots read after it.
             std::optional<QString> failure;
             for (int slot = 0; slot < kNameSlots; ++slot) {
                 QString name;
                 // The kind goes both into the index, through terminalIndex, and as the table
                 // argument.
                 if (ctl.GetDepartName(terminal, terminalIndex(kind, slot), qint32(kind), name)) {
                     m_names[slot] = name;
                 } else {
                     m_names[slot].clear();
                     if (!failure)
                         failure = terminal::CommandRunner::lastErrorText(ctl);
                 }
             }
             fillList();
             // A slot emptied for want of its name would empty the terminal's too when written.
             m_matchesTerminal = !failure;
             return failure ? CommandOutcome::failure(*failure)
                            : CommandOutcome::success(QStringLiteral("Success!"));
         }});
}

void DepartmentWindow::write()
{
    // Every name is checked before the first is sent: a name the terminal refuses half-way would leave its
    // table part new, part old.
    for (int slot = 0; slot < kNameSlots; ++slot) {
        // lengthRefusal gives an empty string when the name fits kMaxNameLength. The first name
        // that is too long stops the write, and the message names its slot.
        const QString refusal = frame::lengthRefusal(
            m_names.at(slot), QStringLiteral("The name of slot %1").arg(slotNumber(m_spec.kind, slot)),
            kMaxNameLength);
        if (!refusal.isEmpty()) {
            showMessage(refusal);
            return;
        }
    }
    // The question comes only while the names were not last read or written whole. Any answer but
    // Yes writes nothing.
    if (!m_matchesTerminal &&
        messageBox(
            QMessageBox::Warning,
            QStringLiteral("The terminal's %1 have not been read in this window. Writing now replaces all "
                           "%2 of them with this window's names, empty ones included.\n\nWrite anyway?")
                .arg(QLatin1StringView(m_spec.tableName))
                .arg(kNameSlots),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        showMessage(QStringLiteral("Nothing was written."));
        return;
    }
    const NameKind kind = m_spec.kind;
    runCommand(
        {.busyText = QStringLiteral("Waiting..."), .operation = [this, kind](TermCtl &ctl, qint32 terminal) {
             // The first slot the terminal refuses stops the write; later slots keep their old names, and
             // the message says which were written.
             for (int slot = 0; slot < kNameSlots; ++slot) {
                 // Slots are written in order from slot 0. partialWriteText relies on this when it
                 // says the slots before the refused one were written.
                 if (!ctl.SetDepartName(terminal, terminalIndex(kind, slot), qint32(kind), m_names.at(slot)))
                     return CommandOutcome::failure(
                         partialWriteText(kind, slot, terminal::CommandRunner::lastErrorText(ctl)));
             }
             fillList();
             // After a full write the terminal holds exactly these names, so a later write needs
             // no question.
             m_matchesTerminal = true;
             return CommandOutcome::success(QStringLiteral("Success!"));
         }});
}

} // namespace kelvara::personalise
