#pragma once

// frmLog, "Manage Log Data": the terminal's attendance log (GLog) and management log (SLog) read into
// three stacked grids, the attendance search range, a record's photo, and emptying either log.
//
// Emptying the attendance log ("Empty GLogData", or a read with "and Delete") loses the terminal's only
// copy of punches the pull may not have posted yet, so it first reads the whole log into the punch
// journal and names the punches not yet in the database before going on. What "Read All GLogData" reads
// goes into the journal as well: it is the same data the pull posts.

#include "frame/toolwindow.h"
#include "logs/gridplan.h"
#include "logs/logfetch.h"

#include <QTemporaryDir>
#include <array>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QTableView;

namespace kelvara::logs {

class LogGridModel;

class LogWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit LogWindow(const frame::ToolContext &context, QWidget *parent = nullptr);
    ~LogWindow() override;

    // Where a record's photo is written: in a folder of this window's own, readable by this user alone.
    QString photoFilePath() const;
    LogGridModel *gridModel(int grid) const { return m_models[size_t(grid)]; }

private:
    void buildControls();
    bool run(const terminal::TerminalCommand &command);
    void exitWindow();
    void readAttendance(AttendanceRead read);
    void readManagement(LogKind kind);
    void emptyAttendanceLog();
    void emptyManagementLog();
    void setSearchRange();
    void showPhoto(const QModelIndex &index);
    void setReadMark(bool checked);

    void prepareAttendanceGrids(AttendanceRead read);
    void prepareManagementGrids();
    void showGrids(int count);
    void setGridsDrawing(bool on);
    // Reads the whole attendance log into the journal and, when punches would be lost, asks whether to
    // go on. False: keep the log.
    bool confirmEmptying(terminal::TermCtl &control, qint32 terminal);
    terminal::TerminalRoute terminalRoute() const;
    QString journalIdentity(terminal::TermCtl &control, qint32 terminal);
    void setTotal(qint64 shown);

    std::array<QTableView *, kGridCount> m_grids{};
    std::array<LogGridModel *, kGridCount> m_models{};
    QWidget *m_gridArea = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_photo = nullptr;
    QCheckBox *m_readMark = nullptr;
    QCheckBox *m_andDelete = nullptr;
    QCheckBox *m_showPhoto = nullptr;
    QCheckBox *m_useRange = nullptr;
    QDateTimeEdit *m_rangeStart = nullptr;
    QDateTimeEdit *m_rangeEnd = nullptr;

    bool m_attendanceShown = false;
    int m_lastPhotoRow = -1;
    int m_running = 0; // commands under way (a read lets events run, Exit among them)
    bool m_unloadWhenIdle = false;
    QTemporaryDir m_photoDir;
};

} // namespace kelvara::logs
