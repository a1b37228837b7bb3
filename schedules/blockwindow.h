#pragma once

// The one window of every long-information table: frmTzone, frmTmode, frmTzLog, frmUnlockGroup and
// frmHoliday are this window over a table of editors bound to the fields of their block layout.
//
// The list shows the block; a click shows that entry in the editors; "Update" stores the editors into the
// entry (the terminal is not touched); "Read" and "Write" transfer the whole block. The block starts with
// the defaults, so writing a table that was never read would replace the terminal's real one with
// defaults: the window asks first.
//
// Values the editors cannot hold (read from a terminal that stores more): a code outside the list shows as
// no selection with the text "Unknown (n)", and "Update" keeps that code unless one is chosen; a time,
// month or day outside the picker leaves the picker as it was and the message label names what could not
// be shown; "Update" then stores what the picker shows.

#include "frame/toolwindow.h"
#include "schedules/blocklayout.h"

#include <span>

class QListView;

namespace kelvara::schedules {

class BlockModel;

enum class EditorKind
{
    Time,     // a time picker for an hour and a minute field
    CodeList, // a list of the layout's code texts for its code field
    Flag,     // a check box: checked = 1
    MonthDay, // a date picker for a month and a day field (the month first)
    Number,   // a text field read as a number within the field's range
};

struct BlockEditor
{
    EditorKind kind;
    const char *objectName;
    const char *labelName; // may be null
    const char *caption;   // the label's text
    const char *fields[2]; // field names: hour and minute, month and day, or one field
    const char *refusal;   // Number: the message box text for a number out of range
};

struct BlockWindowSpec
{
    const char *objectName;
    const char *caption;
    const char *listName;
    BlockKind kind;
    std::span<const BlockEditor> editors;
    bool selectFirstCode; // the code list starts on its first item
};

// The windows of kinds 3 to 7.
const BlockWindowSpec &blockWindowSpec(BlockKind kind);

class BlockWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    BlockWindow(const frame::ToolContext &context, BlockKind kind, QWidget *parent = nullptr);
    ~BlockWindow() override;

    const BlockModel &model() const { return *m_model; }
    static QString unreadWarning(const BlockLayout &layout);

private:
    struct Editor;

    int selectedEntry() const;
    void showEntry(int entry);
    void update();
    void read();
    void write();

    const BlockWindowSpec &m_spec;
    BlockModel *m_model;
    QListView *m_list = nullptr;
    std::vector<Editor> m_editors;
    bool m_matchesTerminal = false; // read from or written to the terminal since the window was made
};

} // namespace kelvara::schedules
