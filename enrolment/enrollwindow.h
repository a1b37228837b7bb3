#pragma once

// frmEnroll, "Manage Enroll Data": the users enrolled on the terminal and the local copy of their data.
// The bulk passes, the single-item buttons and the user photos each live in a file of their own
// (enrollwindow_bulk.cpp, enrollwindow_user.cpp, enrollwindow_photo.cpp).

#include "enrolment/bulktransfer.h"
#include "enrolment/enrolldatabase.h"
#include "enrolment/enrolltablemodel.h"
#include "frame/toolwindow.h"

#include <QTemporaryDir>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTableView;

namespace kelvara::enrolment {

class EnrollWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    // The local database the context names, else the one beside the program or in the per-user data
    // folder.
    explicit EnrollWindow(const frame::ToolContext &context, QWidget *parent = nullptr);
    ~EnrollWindow() override;

    // True while a bulk pass runs; the row display is then suppressed.
    bool gGetState() const { return m_getState; }
    QString photoFilePath() const { return m_photoFile; }

private:
    void buildControls();
    QWidget *buildNavigationBar();
    QWidget *buildPhotoFrame();
    void openDatabase();

    // Row display.
    void reloadRows(bool showLast);
    void moveTo(int row);
    void showRow(int row);

    // Bulk passes (enrollwindow_bulk.cpp).
    void getAllEnrollData();
    void setAllEnrollData(BulkSend mode);
    void deleteDatabase();
    BulkHooks bulkHooks(BulkSend *mode);
    void setBulkRunning(bool running);
    // A bulk pass repaints its item texts at most this often (see bulkHooks).
    static constexpr int kBulkRepaintMs = 50;

    // Single items (enrollwindow_user.cpp).
    struct ItemFields
    {
        qint32 enroll = 0;
        qint32 backup = 0;
        qint32 privilege = 0;
    };
    std::optional<ItemFields> readItemFields(bool withPrivilege);
    void getEnrollData();
    void setEnrollData();
    void deleteEnrollData();
    void enableUser();
    void modifyPrivilege();
    void modifyDuress();
    void getName();
    void setName();
    void setCompany(bool set);
    void emptyEnrollData();
    void clearAllData();
    void getEnrollInfo();
    bool confirm(const QString &title, const QString &text);

    // Photos (enrollwindow_photo.cpp).
    void browsePhoto();
    void getUserPhoto();
    void setUserPhoto();
    void deleteUserPhoto();
    void clearPhoto();

    QLineEdit *m_enrollNumber = nullptr;
    QComboBox *m_backupNumber = nullptr;
    QComboBox *m_privilege = nullptr;
    QLineEdit *m_cardNumber = nullptr;
    QComboBox *m_duress = nullptr;
    std::array<QLineEdit *, kTimeZoneCount> m_timeZones{};
    QLineEdit *m_department = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_enable = nullptr;
    QCheckBox *m_dupCheck = nullptr;
    QLabel *m_enrollDataLabel = nullptr;
    QListView *m_enrollDataList = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_navigation = nullptr;
    QLabel *m_navigationCaption = nullptr;
    QTableView *m_rowsView = nullptr;
    QLabel *m_photo = nullptr;
    QLineEdit *m_photoFileName = nullptr;
    QLineEdit *m_photoFileSize = nullptr;
    QList<QWidget *> m_busyDisabled;

    LineListModel m_lines;
    EnrollTableModel m_rows;
    EnrollDatabase m_database;
    QString m_databaseError;
    int m_current = -1;
    bool m_getState = false;
    EnrollBuffers m_buffers;
    std::function<void()> m_showLastItem = [] {}; // the bulk pass's last item, when not shown yet
    QTemporaryDir m_photoDir;
    QString m_photoFile;
};

} // namespace kelvara::enrolment
