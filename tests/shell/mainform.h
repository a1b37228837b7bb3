#pragma once

// The main window and its progress log as a test sees them: controls found by their object names, the
// way a user finds them by their captions, never through members of the window.

#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kelvara::shell::test {

// The named child of `window`; a missing one ends the test program with its name, since every test
// after it would only crash on the null pointer.
template <typename T> T *named(const QObject &window, const char *name)
{
    T *child = window.findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("%s has no %s", qPrintable(window.objectName()), name);
    return child;
}

struct MainForm
{
    explicit MainForm(const QObject &w)
        : Frame4(named<QGroupBox>(w, "Frame4")), Option1(named<QRadioButton>(w, "Option1")),
          Option2(named<QRadioButton>(w, "Option2")), cmdOpen(named<QPushButton>(w, "cmdOpen")),
          cmdClose(named<QPushButton>(w, "cmdClose")), cmdGetIP(named<QPushButton>(w, "cmdGetIP")),
          Command3(named<QPushButton>(w, "Command3")), lblFinger(named<QLabel>(w, "lblFinger")),
          lblDb(named<QLabel>(w, "lblDb")), lblMessage(named<QLabel>(w, "lblMessage")),
          prgPull(named<QProgressBar>(w, "prgPull")), Frame2(named<QGroupBox>(w, "Frame2")),
          cmbMachineNumber(named<QComboBox>(w, "cmbMachineNumber")),
          txtIPAddress(named<QLineEdit>(w, "txtIPAddress")), txtPortNo(named<QLineEdit>(w, "txtPortNo")),
          txtPassword(named<QLineEdit>(w, "txtPassword")), txtLokasi(named<QLineEdit>(w, "txtLokasi")),
          Label2(named<QLabel>(w, "Label2")), txtDevId(named<QLineEdit>(w, "txtDevId")),
          Label1(named<QLabel>(w, "Label1")), Frame3(named<QGroupBox>(w, "Frame3")),
          Command1(named<QPushButton>(w, "Command1")), Command4(named<QPushButton>(w, "Command4")),
          Command5(named<QPushButton>(w, "Command5")), Text1(named<QLineEdit>(w, "Text1")),
          Text2(named<QLineEdit>(w, "Text2")), txtSkpd(named<QLineEdit>(w, "txtSkpd")),
          Frame1(named<QGroupBox>(w, "Frame1")), txtDBHost(named<QLineEdit>(w, "txtDBHost")),
          txtDBPort(named<QLineEdit>(w, "txtDBPort")), txtDBUser(named<QLineEdit>(w, "txtDBUser")),
          txtDBPwd(named<QLineEdit>(w, "txtDBPwd")), txtDBName(named<QLineEdit>(w, "txtDBName")),
          chkSms(named<QCheckBox>(w, "chkSms")), Command2(named<QPushButton>(w, "Command2")),
          frmMainGroup(named<QGroupBox>(w, "frmMainGroup")), cmdExit(named<QPushButton>(w, "cmdExit")),
          Label12(named<QLabel>(w, "Label12")), Timer1(named<QTimer>(w, "Timer1")),
          TermCtl1(named<terminal::TermCtl>(w, "TermCtl1"))
    {
    }

    QGroupBox *Frame4;
    QRadioButton *Option1;
    QRadioButton *Option2;
    QPushButton *cmdOpen;
    QPushButton *cmdClose;
    QPushButton *cmdGetIP;
    QPushButton *Command3;
    QLabel *lblFinger;
    QLabel *lblDb;
    QLabel *lblMessage;
    QProgressBar *prgPull;
    QGroupBox *Frame2;
    QComboBox *cmbMachineNumber;
    QLineEdit *txtIPAddress;
    QLineEdit *txtPortNo;
    QLineEdit *txtPassword;
    QLineEdit *txtLokasi;
    QLabel *Label2;
    QLineEdit *txtDevId;
    QLabel *Label1;
    QGroupBox *Frame3;
    QPushButton *Command1;
    QPushButton *Command4;
    QPushButton *Command5;
    QLineEdit *Text1;
    QLineEdit *Text2;
    QLineEdit *txtSkpd;
    QGroupBox *Frame1;
    QLineEdit *txtDBHost;
    QLineEdit *txtDBPort;
    QLineEdit *txtDBUser;
    QLineEdit *txtDBPwd;
    QLineEdit *txtDBName;
    QCheckBox *chkSms;
    QPushButton *Command2;
    QGroupBox *frmMainGroup;
    QPushButton *cmdExit;
    QLabel *Label12;
    QTimer *Timer1;            // the scheduler's minute timer
    terminal::TermCtl *TermCtl1; // the terminal owner's control
};

inline MainForm form(const QObject &w)
{
    return MainForm(w);
}
inline MainForm form(const QObject *w)
{
    return MainForm(*w);
}
template <typename T> MainForm form(const std::unique_ptr<T> &w)
{
    return MainForm(*w);
}

struct LogForm
{
    explicit LogForm(const QObject &w)
        : Command1(named<QPushButton>(w, "Command1")), Command2(named<QPushButton>(w, "Command2")),
          dtpRepost(named<QDateEdit>(w, "dtpRepost")), cmdRepost(named<QPushButton>(w, "cmdRepost")),
          List1(named<QListWidget>(w, "List1")), prgPull(named<QProgressBar>(w, "prgPull"))
    {
    }
    QPushButton *Command1;
    QPushButton *Command2;
    QDateEdit *dtpRepost;
    QPushButton *cmdRepost;
    QListWidget *List1;
    QProgressBar *prgPull;
};

inline LogForm logForm(const QObject *w)
{
    return LogForm(*w);
}
inline LogForm logForm(const QObject &w)
{
    return LogForm(w);
}

// The attendance database connection the window keeps is open.
inline bool databaseOpen()
{
    return QSqlDatabase::database(QString::fromLatin1(posting::AttendanceDatabase::kConnectionName), false)
        .isOpen();
}

// The progress log window the program made, shown or not; null when there is none.
inline ProgressLogWindow *existingProgressLog(bool visibleOnly = false)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("FrmLog2") && (!visibleOnly || top->isVisible()))
            return qobject_cast<ProgressLogWindow *>(top);
    }
    return nullptr;
}

// Opens the progress log window with the main window's "Log" button; the window found by its name.
inline ProgressLogWindow *openProgressLog(MainWindow &w)
{
    QTest::mouseClick(named<QPushButton>(w, "Command3"), Qt::LeftButton);
    return existingProgressLog(true);
}

// The window's progress log: the one it made (shown or not), else the one its "Log" button opens.
inline ProgressLogWindow *progressLog(MainWindow &w)
{
    ProgressLogWindow *made = existingProgressLog();
    return made ? made : openProgressLog(w);
}

// A tool window the main window made, by the name of its button; null when it was not made.
inline QWidget *existingToolWindow(MainWindow &w, const QString &buttonName)
{
    auto *table = w.findChild<frame::ToolWindowTable *>(QStringLiteral("toolWindows"));
    return table ? table->existingWindow(buttonName) : nullptr;
}

} // namespace kelvara::shell::test
