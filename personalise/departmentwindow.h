#pragma once

// frmDepartment ("Depart Management") and frmDaigong ("Daigong Depart"): the same window over the
// terminal's department names and its work-type names. The 20 names are a local copy; only "Read" and
// "Write" exchange them with the terminal, and "Write" sends all 20, so writing names that were never read
// would empty the terminal's table: the window asks first.

#include "frame/toolwindow.h"
#include "personalise/nametable.h"

#include <QStringList>

class QLineEdit;
class QListView;
class QStringListModel;

namespace kelvara::personalise {

class DepartmentWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    DepartmentWindow(const frame::ToolContext &context, NameKind kind, QWidget *parent = nullptr);

    QStringList names() const { return m_names; }

private:
    void fillList();
    int selectedSlot() const;
    void read();
    void write();
    void update();

    const NameWindowSpec &m_spec;
    QStringList m_names;
    QStringListModel *m_model;
    QListView *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    bool m_matchesTerminal = false;
};

} // namespace kelvara::personalise
