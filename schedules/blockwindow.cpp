/*
 * Builds each schedule window for kinds 3 to 7 from a BlockWindowSpec: the list, and the editors
 * bound to one or two fields of the kind's layout. Picking a list row calls showEntry, which
 * copies that entry's fields into the editors. Update copies the editors back through
 * BlockModel::setValue and then calls showEntry again. Read and Write move the whole block through
 * runCommand. m_matchesTerminal records whether the table came from or went to the terminal, and
 * Write checks it before sending.
 */
#include "schedules/blockwindow.h"

#include "schedules/blockmodel.h"
#include "frame/numberfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimeEdit>

namespace kelvara::schedules {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {

// The field names must be fields of the kind's layout. The constructor binds each editor to
// layout.field(name), and showEntry and update use those pointers directly.
constexpr BlockEditor kAccessEditors[] = {
    {EditorKind::Time, "dtpStart", "lblStart", "Start :", {"sh", "sm"}, nullptr},
    {EditorKind::Time, "dtpEnd", "lblEnd", "End :", {"eh", "em"}, nullptr},
    {EditorKind::CodeList, "cboVerifyMode", "lblVerifyMode", "Verify Mode :", {"code", nullptr}, nullptr},
};
constexpr BlockEditor kModeEditors[] = {
    {EditorKind::Time, "dtpStart", "lblStart", "Start :", {"sh", "sm"}, nullptr},
    {EditorKind::Time, "dtpEnd", "lblEnd", "End :", {"eh", "em"}, nullptr},
    {EditorKind::CodeList, "cmbDoorMode", "lblDoorMode", "Door Mode :", {"code", nullptr}, nullptr},
};
constexpr BlockEditor kLogEditors[] = {
    {EditorKind::Time, "dtpStart", "lblStart", "Start :", {"sh", "sm"}, nullptr},
    {EditorKind::Time, "dtpEnd", "lblEnd", "End :", {"eh", "em"}, nullptr},
    {EditorKind::CodeList, "cmbTrState", "lblTrState", "In/Out State :", {"code", nullptr}, nullptr},
};
// Each box is bound to one field, g1 to g5. showEntry checks a box only for the value 1, and
// Update stores 1 or 0.
constexpr BlockEditor kUnlockEditors[] = {
    {EditorKind::Flag, "chkUse(0)", "lblG1", "G1", {"g1", nullptr}, nullptr},
    {EditorKind::Flag, "chkUse(1)", "lblG2", "G2", {"g2", nullptr}, nullptr},
    {EditorKind::Flag, "chkUse(2)", "lblG3", "G3", {"g3", nullptr}, nullptr},
    {EditorKind::Flag, "chkUse(3)", "lblG4", "G4", {"g4", nullptr}, nullptr},
    {EditorKind::Flag, "chkUse(4)", "lblG5", "G5", {"g5", nullptr}, nullptr},
};
// The date editor has no label name, so no label is placed for it. The Number editor's refusal is
// shown when the period text is not a number or is outside the field's range.
constexpr BlockEditor kHolidayEditors[] = {
    {EditorKind::MonthDay, "dtpHoliday", nullptr, nullptr, {"month", "day"}, nullptr},
    {EditorKind::Number,
     "txtDays",
     "LabelDays",
     "Period",
     {"period", nullptr},
     "Duration must be from 0 to 7days !"},
};

// There is one spec per kind from 3 to 7. The mode and log windows set selectFirstCode, so their
// code lists start on item 0; the access window's list starts with no selection.
const BlockWindowSpec kSpecs[] = {
    {"frmTzone", "Tzone", "lstTzone", BlockKind::AccessTimeZones, kAccessEditors, false},
    {"frmTmode", "Tmode", "lstTmode", BlockKind::ModeTimeZones, kModeEditors, true},
    {"frmTzLog", "TzLog", "lstTzLog", BlockKind::LogTimeZones, kLogEditors, true},
    {"frmUnlockGroup", "Unlock Group", "lstUnlockGroup", BlockKind::UnlockGroups, kUnlockEditors, false},
    {"frmHoliday", "Holiday", "lstHoliday", BlockKind::Holidays, kHolidayEditors, false},
};

// A leap year, so that 29 February can be shown.
constexpr int kHolidayYear = 2000;

// Both ends count: with min 0 and max 7, both 0 and 7 are held and 8 is not.
bool inRange(const BlockField &field, qint32 value)
{
    return value >= field.min && value <= field.max;
}

} // namespace

// Ties one editor spec to its widget and its fields. second is null for single-field editors.
struct BlockWindow::Editor
{
    const BlockEditor *spec;
    QWidget *widget;
    const BlockField *first;
    const BlockField *second;
};

// Only kinds that have a spec may be passed. For kinds 1 and 2, or any other kind, the end of the
// loop is marked unreachable.
const BlockWindowSpec &blockWindowSpec(BlockKind kind)
{
    for (const BlockWindowSpec &spec : kSpecs) {
        if (spec.kind == kind)
            return spec;
    }
    Q_UNREACHABLE();
}

QString BlockWindow::unreadWarning(const BlockLayout &layout)
{
    return QStringLiteral(
               "The terminal's %1 has not been read in this window. Writing now replaces the "
               "terminal's whole table with this window's, which holds the defaults except for the "
               "entries you updated.\n\nWrite anyway?")
        .arg(QLatin1StringView(layout.title));
}

// m_spec refers to an entry of the static kSpecs table, so it stays valid for the window's life.
// The model is a child of the window.
BlockWindow::BlockWindow(const frame::ToolContext &context, BlockKind kind, QWidget *parent)
    : ToolWindow(context, QString::fromLatin1(blockWindowSpec(kind).objectName),
                 QString::fromLatin1(blockWindowSpec(kind).caption), parent),
      m_spec(blockWindowSpec(kind)), m_model(new BlockModel(blockLayout(kind), this))
{
    // Exit unloads the window: opened again, it starts with the defaults and unread.
    const BlockLayout &layout = blockLayout(kind);
    auto *grid = new QGridLayout(this);

    m_list = named<QListView>(this, m_spec.listName);
    m_list->setModel(m_model);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // the lines align in columns
    m_list->setUniformItemSizes(true);
    // The lines cannot be edited in place; changes go through the editors and Update.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMinimumWidth(440);
    grid->addWidget(m_list, 0, 0, 1, 4);
    // showEntry runs whenever the current row changes, whether by click or by keyboard. An invalid
    // index is ignored, so the editors keep their values.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    showEntry(current.row());
            });

    // Row 0 holds the list, so editor rows start at 1.
    int row = 1;
    for (const BlockEditor &e : m_spec.editors) {
        // A null second name means the editor uses one field, and second stays null.
        Editor editor{&e, nullptr, layout.field(e.fields[0]),
                      e.fields[1] ? layout.field(e.fields[1]) : nullptr};
        switch (e.kind) {
        case EditorKind::Time: {
            auto *time = named<QTimeEdit>(this, e.objectName);
            time->setDisplayFormat(QStringLiteral("HH:mm"));
            editor.widget = time;
            break;
        }
        case EditorKind::CodeList: {
            auto *list = named<QComboBox>(this, e.objectName);
            // Items are added in codeTexts order, so an item's index equals the stored code.
            // showEntry and update rely on this.
            for (const char *text : layout.codeTexts)
                list->addItem(QString::fromLatin1(text));
            // An index of -1 leaves the list with no selection.
            list->setCurrentIndex(m_spec.selectFirstCode ? 0 : -1);
            editor.widget = list;
            break;
        }
        case EditorKind::Flag:
            editor.widget = named<QCheckBox>(this, e.objectName, QString());
            break;
        case EditorKind::MonthDay: {
            auto *date = named<QDateEdit>(this, e.objectName);
            date->setDisplayFormat(QStringLiteral("dd/MM"));
            date->setDate(QDate(kHolidayYear, 1, 1));
            editor.widget = date;
            break;
        }
        case EditorKind::Number:
            editor.widget = named<QLineEdit>(this, e.objectName, QStringLiteral("0"));
            break;
        }
        // With no label name, the editor still goes in column 1 and column 0 stays empty.
        if (e.labelName)
            grid->addWidget(named<QLabel>(this, e.labelName, QString::fromLatin1(e.caption)), row, 0);
        grid->addWidget(editor.widget, row, 1);
        m_editors.push_back(editor);
        ++row;
    }

    const struct
    {
        const char *name;
        const char *caption;
        void (BlockWindow::*handler)();
    } buttons[] = {
        {"cmdRead", "Read", &BlockWindow::read},
        {"cmdWrite", "Write", &BlockWindow::write},
        {"cmdUpdate", "Update", &BlockWindow::update},
        {"cmdExit", "Exit", nullptr},
    };
    // The buttons sit on the row after the last editor, one per column. The message label goes on
    // the row below them.
    int column = 0;
    for (const auto &b : buttons)
        grid->addWidget(button(b.name, QString::fromLatin1(b.caption), b.handler), row, column++);
    auto *message = named<QLabel>(this, "lblMessage", QString());
    message->setWordWrap(true);
    grid->addWidget(message, row + 1, 0, 1, 4);
    setMessageLabel(message);
}

BlockWindow::~BlockWindow() = default;

// A current index alone is not enough; it must also be selected. Otherwise -1 is returned, and
// update then does nothing.
int BlockWindow::selectedEntry() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

// Each editor reads its one or two fields from the entry. A value the control cannot hold leaves
// the control as it was and is named in one message.
void BlockWindow::showEntry(int entry)
{
    const Block &block = m_model->block();
    QStringList notShown;
    for (const Editor &e : m_editors) {
        const qint32 first = block.value(entry, *e.first);
        // Single-field editors have no second field, so 0 fills in for it.
        const qint32 second = e.second ? block.value(entry, *e.second) : 0;
        switch (e.spec->kind) {
        case EditorKind::Time:
            // The hour and the minute are each checked against their own field's range. If either
            // is out of range, the picker keeps its time and the message names both, as in "time
            // 25:00".
            if (inRange(*e.first, first) && inRange(*e.second, second))
                static_cast<QTimeEdit *>(e.widget)->setTime(QTime(first, second));
            else
                notShown << QStringLiteral("time %1:%2").arg(padded(first, 2), padded(second, 2));
            break;
        case EditorKind::CodeList: {
            auto *list = static_cast<QComboBox *>(e.widget);
            // An entry with a fixed code selects the item whose text matches. If no item matches,
            // findText gives -1 and the list shows no selection.
            if (block.hasFixedCode(entry)) {
                list->setCurrentIndex(list->findText(block.codeText(entry)));
            } else if (inRange(*e.first, first) && first < list->count()) {
                list->setCurrentIndex(first);
            } else {
                // The placeholder shows while the index is -1, so the list reads "Unknown (n)" for
                // that entry.
                list->setPlaceholderText(unknownCodeText(first));
                list->setCurrentIndex(-1);
            }
            break;
        }
        case EditorKind::Flag:
            // Only the value 1 checks the box; 0 or any other value shows it unchecked.
            static_cast<QCheckBox *>(e.widget)->setChecked(first == 1);
            break;
        case EditorKind::MonthDay: {
            auto *picker = static_cast<QDateEdit *>(e.widget);
            // Building starts from the date the picker already shows. A month that cannot be shown
            // therefore keeps the picker's month.
            QDate date = picker->date();
            // The old day is clamped to the new month's length first, which keeps the date valid.
            // For example, 31/01 with month 4 becomes 30/04.
            if (inRange(*e.first, first))
                date =
                    QDate(date.year(), first, qMin(date.day(), QDate(date.year(), first, 1).daysInMonth()));
            else
                notShown << QStringLiteral("month %1").arg(first);
            // The day is checked against the length of the month just chosen, in the leap year.
            // Continuing the example, a stored day 31 is named in the message and the picker stays
            // at 30/04.
            if (second >= 1 && second <= date.daysInMonth())
                date = QDate(date.year(), date.month(), second);
            else
                notShown << QStringLiteral("day %1").arg(second);
            picker->setDate(date);
            break;
        }
        case EditorKind::Number:
            static_cast<QLineEdit *>(e.widget)->setText(QString::number(first));
            break;
        }
    }
    // Entries are numbered from 1 in the message.
    if (!notShown.isEmpty())
        showMessage(
            QStringLiteral("Entry %1 holds %2, which the controls cannot show; Update stores what they "
                           "show.")
                .arg(entry + 1)
                .arg(notShown.join(QStringLiteral(", "))));
}

// Every editor is stored into the selected entry one field at a time. Each setValue refreshes that
// entry's line.
void BlockWindow::update()
{
    const int entry = selectedEntry();
    if (entry < 0)
        return;
    const Block &block = m_model->block();
    for (const Editor &e : m_editors) {
        switch (e.spec->kind) {
        case EditorKind::Time: {
            const QTime time = static_cast<QTimeEdit *>(e.widget)->time();
            // The time picker only gives hours 0 to 23 and minutes 0 to 59.
            m_model->setValue(entry, *e.first, time.hour());
            m_model->setValue(entry, *e.second, time.minute());
            break;
        }
        case EditorKind::CodeList: {
            const int index = static_cast<QComboBox *>(e.widget)->currentIndex();
            // An entry with a fixed code always stores the layout's fixed value, whatever the list
            // shows.
            if (block.hasFixedCode(entry))
                m_model->setValue(entry, *e.first, block.layout().fixedCode->value);
            else if (index >= 0) // no selection: a code the list does not know stays as it is
                m_model->setValue(entry, *e.first, index);
            break;
        }
        case EditorKind::Flag:
            m_model->setValue(entry, *e.first, static_cast<QCheckBox *>(e.widget)->isChecked() ? 1 : 0);
            break;
        case EditorKind::MonthDay: {
            const QDate date = static_cast<QDateEdit *>(e.widget)->date();
            m_model->setValue(entry, *e.first, date.month());
            m_model->setValue(entry, *e.second, date.day());
            break;
        }
        case EditorKind::Number: {
            // Text that is no number is refused like one out of range; the fields stored before stay stored.
            const auto value = frame::readNumberField(static_cast<QLineEdit *>(e.widget)->text(), QString(),
                                                      {e.first->min, e.first->max});
            if (!value) {
                // Returning here skips showEntry, so the editors keep the refused text.
                messageBox(QMessageBox::Information, QString::fromLatin1(e.spec->refusal));
                return;
            }
            m_model->setValue(entry, *e.first, *value);
            break;
        }
        }
    }
    // Showing the entry again brings the editors in line with what was stored, such as the fixed
    // code's list item.
    showEntry(entry);
}

void BlockWindow::read()
{
    const qint32 kind = qint32(m_spec.kind);
    runCommand(
        {.busyText = QStringLiteral("Waiting..."), .operation = [this, kind](TermCtl &ctl, qint32 terminal) {
             // The buffer holds exactly one block, so assign's size check passes. If the read
             // fails, the model and m_matchesTerminal are left unchanged.
             QList<qint32> values(m_model->block().layout().size());
             if (!ctl.ReadLongInfo(terminal, kind, values))
                 return CommandOutcome::failure();
             m_model->assign(values);
             // An Update after a Read leaves this set. The flag means the table started from the
             // terminal, not that it still equals it.
             m_matchesTerminal = true;
             return CommandOutcome::success(QStringLiteral("Success!"));
         }});
}

void BlockWindow::write()
{
    // The question is asked only before the first transfer, and No is the default button.
    if (!m_matchesTerminal &&
        messageBox(QMessageBox::Warning, unreadWarning(m_model->block().layout()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        showMessage(QStringLiteral("Nothing was written."));
        return;
    }
    const qint32 kind = qint32(m_spec.kind);
    runCommand(
        {.busyText = QStringLiteral("Waiting..."), .operation = [this, kind](TermCtl &ctl, qint32 terminal) {
             // The whole table is sent, defaults and updated entries alike.
             if (!ctl.WriteLongInfo(terminal, kind, m_model->block().values()))
                 return CommandOutcome::failure();
             m_matchesTerminal = true;
             return CommandOutcome::success(QStringLiteral("Success!"));
         }});
}

} // namespace kelvara::schedules
