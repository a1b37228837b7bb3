/*
 * Builds the "Manage Enroll Data" tool window: the field grid, the list of template values, the
 * table of stored rows with its navigation bar, the single-item and bulk buttons, and the photo
 * frame. The table is backed by an EnrollTableModel holding key-only rows from EnrollDatabase.
 * Moving to a row loads that row's password or template into the shared buffers and shows it in
 * the fields and the value list. The database is opened only once the controls exist, and every
 * action button is collected in m_busyDisabled along with the table and the navigation bar.
 */
#include "enrolment/enrollwindow.h"

#include "enrolment/templatecodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvara::enrolment {

namespace {

// One button description: its object name, caption, an optional tooltip (null for none) and the
// handler run on click.
struct Button
{
    const char *name;
    const char *caption;
    const char *tip;
    std::function<void()> handler;
};

QComboBox *fillCombo(QComboBox *combo, const QStringList &items)
{
    combo->addItems(items);
    // The row display and the passes show numbers the list does not offer (fingerprint 3, privilege 3).
    combo->setEditable(true);
    // NoInsert keeps typed values out of the item list, so the list holds only the fixed choices;
    // setCurrentIndex(0) starts each combo on its first item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCurrentIndex(0);
    return combo;
}

} // namespace

// An empty database path in the context falls back to EnrollDatabase::defaultPath.
EnrollWindow::EnrollWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmEnroll"), QStringLiteral("Manage Enroll Data"), parent),
      m_database(context.enrolmentDatabase.isEmpty() ? EnrollDatabase::defaultPath() : context.enrolmentDatabase)
{
    // The photo read from the terminal goes to the program's own temporary folder, which only this user
    // can read and which goes away with the program.
    m_photoFile = m_photoDir.isValid() ? m_photoDir.filePath(QStringLiteral("TempPhoto.jpg")) : QString();
    // The controls are built first, because openDatabase fills the table and the navigation
    // caption through reloadRows, and those must already exist.
    buildControls();
    openDatabase();
}

EnrollWindow::~EnrollWindow() = default;

void EnrollWindow::buildControls()
{
    auto *fields = new QGridLayout;
    int row = 0;
    // Each call puts a label and its field on the next grid row and advances row.
    auto addField = [&](const char *labelName, const QString &caption, QWidget *field) {
        fields->addWidget(named<QLabel>(this, labelName, caption), row, 0);
        fields->addWidget(field, row++, 1);
    };
    m_enrollNumber = named<QLineEdit>(this, "txtEnrollNumber", QStringLiteral("1"));
    addField("lblEnrollNum", QStringLiteral("Enroll Number :"), m_enrollNumber);
    m_backupNumber =
        fillCombo(named<QComboBox>(this, "cmbBackupNumber"),
                  {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10"),
                   QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"),
                   QStringLiteral("15"), QStringLiteral("16")});
    addField("lblBackupNumber", QStringLiteral("Backup Number :"), m_backupNumber);
    m_privilege = fillCombo(named<QComboBox>(this, "cmbPrivilege"),
                            {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    addField("Label1", QStringLiteral("Privilege :"), m_privilege);
    m_cardNumber = named<QLineEdit>(this, "txtCardNumber", QStringLiteral("0"));
    addField("lblCardNum", QStringLiteral("Card or Password Number :"), m_cardNumber);
    m_duress = fillCombo(named<QComboBox>(this, "cmbDuress"), {QStringLiteral("0"), QStringLiteral("1")});
    addField("Label4", QStringLiteral("Duress :"), m_duress);
    // There are five labels, so kTimeZoneCount must not exceed five for zoneLabels[i] to stay in
    // range; the fields are named txtUserTZ1 onward.
    const char *const zoneLabels[] = {"Label5", "Label6", "Label8", "Label9", "Label10"};
    for (int i = 0; i < kTimeZoneCount; ++i) {
        const QByteArray name = "txtUserTZ" + QByteArray::number(i + 1);
        m_timeZones[i] = named<QLineEdit>(this, name.constData(), QStringLiteral("0"));
        addField(zoneLabels[i], QStringLiteral("UserTZ%1 :").arg(i + 1), m_timeZones[i]);
    }
    m_department = named<QLineEdit>(this, "txtUserDepart", QStringLiteral("0"));
    addField("Label7", QStringLiteral("User Depart"), m_department);
    // Names in any script show in Qt's fonts, which fall back per character to one that has the glyphs.
    m_name = named<QLineEdit>(this, "txtName", QString());
    addField("lbName", QStringLiteral("Name :"), m_name);
    m_enable = named<QCheckBox>(this, "chkEnable", QStringLiteral("Disable User"));
    // The caption follows the check state: checked reads "Enable User", unchecked reads "Disable
    // User".
    connect(m_enable, &QCheckBox::toggled, this, [this](bool checked) {
        m_enable->setText(checked ? QStringLiteral("Enable User") : QStringLiteral("Disable User"));
    });
    // The check boxes span both grid columns.
    fields->addWidget(m_enable, row++, 0, 1, 2);
    m_dupCheck = named<QCheckBox>(this, "chkDupCheck", QStringLiteral("Fingerprint Duplication Check"));
    fields->addWidget(m_dupCheck, row++, 0, 1, 2);

    auto *listColumn = new QVBoxLayout;
    m_enrollDataLabel = named<QLabel>(this, "lblEnrollData", QStringLiteral("Enrolled Data :"));
    listColumn->addWidget(m_enrollDataLabel);
    m_enrollDataList = named<QListView>(this, "lstEnrollData");
    m_enrollDataList->setModel(&m_lines);
    // Uniform item sizes let the view skip measuring each of thousands of lines.
    m_enrollDataList->setUniformItemSizes(true);
    m_enrollDataList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listColumn->addWidget(m_enrollDataList, 1);
    m_total = named<QLabel>(this, "Label2", QStringLiteral("Total :"));
    listColumn->addWidget(m_total);

    // Each entry becomes one button in the single-item column, with a tooltip only where one is
    // given.
    const Button single[] = {
        {"cmdGetEnrollData", "Get Enroll Data", nullptr, [this] { getEnrollData(); }},
        {"cmdSetEnrollData", "Set Enroll Data", nullptr, [this] { setEnrollData(); }},
        {"cmdDeleteEnrollData", "Delete Enroll Data", nullptr, [this] { deleteEnrollData(); }},
        {"cmdGetEnrollInfo", "Get Enroll Info", nullptr, [this] { getEnrollInfo(); }},
        {"cmdEnableUser", "EnableUser", nullptr, [this] { enableUser(); }},
        {"cmdModifyPrivilege", "ModifyPrivilege", nullptr, [this] { modifyPrivilege(); }},
        {"cmdDuress", "ModifyDuressFP", nullptr, [this] { modifyDuress(); }},
        {"cmdGetName", "Get Name Data", nullptr, [this] { getName(); }},
        {"cmdSetName", "Set Name Data", nullptr, [this] { setName(); }},
        {"cmdSetCompany", "Set Company Name", nullptr, [this] { setCompany(true); }},
        {"cmdDeleteCompany", "Delete Company Name", nullptr, [this] { setCompany(false); }},
        {"cmdEmptyEnrollData", "Empty Enroll Data", nullptr, [this] { emptyEnrollData(); }},
        {"cmdClearData", "Clear All Data(E,GL,SL)", "Clear EnrollData and LogDat Into Device",
         [this] { clearAllData(); }},
    };
    // Set All and Send All share one handler and differ only in the BulkSend mode they pass.
    const Button bulk[] = {
        {"cmdGetAllEnrollData", "Get All Enroll Data", "Get All Enroll Data From Device And Save To DataBase",
         [this] { getAllEnrollData(); }},
        {"cmdSetAllEnrollData", "Set All Enroll Data", "Load All Enroll Data From DataBase And Set To Device",
         [this] { setAllEnrollData(BulkSend::SetAll); }},
        {"cmdSendAllEnrollData", "Send All Enroll Data",
         "Load All Enroll Data From DataBase And Set To Device",
         [this] { setAllEnrollData(BulkSend::SendAll); }},
        {"cmdDel", "Delete DB", "Delete All Saved Data From DataBase", [this] { deleteDatabase(); }},
    };
    // Generic, so it takes both button arrays whatever their length; each button it makes is also
    // recorded in m_busyDisabled.
    auto makeButtons = [this](const auto &buttons, QBoxLayout *into) {
        for (const Button &b : buttons) {
            auto *button = named<QPushButton>(this, b.name, QString::fromLatin1(b.caption));
            if (b.tip)
                button->setToolTip(QString::fromLatin1(b.tip));
            connect(button, &QPushButton::clicked, this, b.handler);
            into->addWidget(button);
            m_busyDisabled.append(button);
        }
    };
    auto *singleColumn = new QVBoxLayout;
    makeButtons(single, singleColumn);
    singleColumn->addStretch(1);

    auto *database = new QVBoxLayout;
    database->addWidget(buildNavigationBar());
    m_rowsView = named<QTableView>(this, "grdEnroll");
    m_rowsView->setModel(&m_rows);
    m_rowsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rowsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rowsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row height is the font height plus 4 pixels.
    m_rowsView->verticalHeader()->setDefaultSectionSize(m_rowsView->fontMetrics().height() + 4);
    // No column narrower than its caption ("EMachineNumber"); the operator may still widen any.
    for (int column = 0; column < m_rows.columnCount(); ++column)
        m_rowsView->setColumnWidth(column, std::max(m_rowsView->horizontalHeader()->defaultSectionSize(),
                                                    m_rowsView->horizontalHeader()->sectionSizeHint(column)));
    // Clicking any cell moves to its row, which updates the caption and the fields just as the
    // navigation buttons do.
    connect(m_rowsView, &QTableView::clicked, this,
            [this](const QModelIndex &index) { moveTo(index.row()); });
    database->addWidget(m_rowsView, 1);
    auto *bulkRow = new QHBoxLayout;
    makeButtons(bulk, bulkRow);
    database->addLayout(bulkRow);

    // The top row holds the fields, the value list and the single buttons; below them sit the
    // database block and the photo frame, and the message label and Exit sit at the bottom.
    auto *grid = new QGridLayout(this);
    grid->addLayout(fields, 0, 0);
    grid->addLayout(listColumn, 0, 1);
    grid->addLayout(singleColumn, 0, 2);
    grid->addLayout(database, 1, 0, 1, 2);
    grid->addWidget(buildPhotoFrame(), 1, 2);
    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setMinimumHeight(40);
    grid->addWidget(message, 2, 0, 1, 2);
    setMessageLabel(message);
    auto *exit = named<QPushButton>(this, "cmdExit", QStringLiteral("Exit"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    grid->addWidget(exit, 2, 2);
    // The table and the navigation bar join the buttons in m_busyDisabled.
    m_busyDisabled << m_rowsView << m_navigation;
}

QWidget *EnrollWindow::buildNavigationBar()
{
    m_navigation = named<QWidget>(this, "datEnroll");
    auto *bar = new QHBoxLayout(m_navigation);
    bar->setContentsMargins(0, 0, 0, 0);
    struct Step
    {
        const char *name;
        const char *text;
        std::function<int()> target;
    };
    // Previous and Next clamp to the table. On an empty table, Next and Last give -1 and Previous
    // gives 0, and moveTo ignores both.
    const Step steps[] = {
        {"datEnrollFirst", "|<", [] { return 0; }},
        {"datEnrollPrevious", "<", [this] { return std::max(0, m_current - 1); }},
        {"datEnrollNext", ">", [this] { return std::min(m_rows.rowCount() - 1, m_current + 1); }},
        {"datEnrollLast", ">|", [this] { return m_rows.rowCount() - 1; }},
    };
    m_navigationCaption = named<QLabel>(m_navigation, "datEnrollCaption", QString());
    m_navigationCaption->setAlignment(Qt::AlignCenter);
    for (size_t i = 0; i < std::size(steps); ++i) {
        auto *button = named<QToolButton>(m_navigation, steps[i].name, QString::fromLatin1(steps[i].text));
        // The target function is captured by value, because the steps array ends with this
        // function.
        connect(button, &QToolButton::clicked, this, [this, target = steps[i].target] { moveTo(target()); });
        // The caption goes before the third button, which gives the order |<, <, caption, >, >|.
        if (i == 2)
            bar->addWidget(m_navigationCaption, 1);
        bar->addWidget(button);
    }
    return m_navigation;
}

void EnrollWindow::openDatabase()
{
    // On failure the error is shown and the table stays empty; m_databaseError keeps the text.
    m_databaseError = m_database.open();
    if (!m_databaseError.isEmpty()) {
        showMessage(m_databaseError);
        return;
    }
    // As the window has always opened: at the last row and back to the first, so the count is known and
    // the first row is shown.
    reloadRows(false);
}

void EnrollWindow::reloadRows(bool showLast)
{
    // Only keys are loaded here; each template is read from the database when its row is shown.
    m_rows.reset(m_database.keys());
    // -1 means there is no current row until moveTo sets one.
    m_current = -1;
    const int count = m_rows.rowCount();
    if (count == 0) {
        // An empty table shows "0/0" and leaves the fields and buffers alone.
        m_navigationCaption->setText(QStringLiteral("0/0"));
        return;
    }
    // With a count of 1, both moves go to row 0.
    moveTo(count - 1);
    if (!showLast)
        moveTo(0);
}

void EnrollWindow::moveTo(int row)
{
    if (row < 0 || row >= m_rows.rowCount())
        return;
    m_current = row;
    m_rowsView->selectRow(row);
    // While m_getState is set, only the selection moves; the caption and the fields are left
    // alone.
    if (m_getState)
        return;
    // Row index 2 of 10 shows "3/10".
    m_navigationCaption->setText(QStringLiteral("%1/%2").arg(row + 1).arg(m_rows.rowCount()));
    // A table of one row shows its position only, as it always has.
    if (m_rows.rowCount() > 1)
        showRow(row);
}

void EnrollWindow::showRow(int row)
{
    const EnrollRow &key = m_rows.at(row);
    // A row with no positive enroll number leaves the fields, the list and the buffers as they
    // were.
    if (key.enrollNumber <= 0)
        return;
    m_enrollNumber->setText(QString::number(key.enrollNumber));
    m_backupNumber->setCurrentText(QString::number(key.fingerNumber));
    // The list is cleared for every row shown, so a backup number above the password alias shows
    // an empty list and leaves both buffers untouched.
    m_lines.clear();
    // A password row puts its value in the password buffer and makes it the list's only line.
    if (key.fingerNumber == kBackupPasswordAlias) {
        m_buffers.password = key.password;
        m_lines.append({QString::number(key.password)});
    } else if (key.fingerNumber < kBackupPasswordAlias) {
        // The row from keys carries no template, so the full row is read by id before decoding,
        // and a read error becomes the decode refusal.
        const seams::Checked<EnrollRow> full = m_database.row(key.id);
        const seams::Checked<terminal::EnrollTemplate> decoded =
            full ? decodeTemplate((*full).fpData) : seams::Checked<terminal::EnrollTemplate>::refused(full.error);
        if (!decoded) {
            // The buffer keeps what it held: a damaged row must not become the template Set Enroll Data
            // sends.
            showMessage(QStringLiteral("Row %1: %2").arg(row + 1).arg(decoded.error));
            return;
        }
        m_buffers.enrollData = *decoded;
        // One line per template value, with space reserved to the template's size.
        QStringList lines;
        lines.reserve(qsizetype(m_buffers.enrollData.size()));
        for (qint32 v : m_buffers.enrollData)
            lines << QString::number(v);
        m_lines.append(lines);
    }
}

// The frame holds the photo preview, the file name with its browse button, the size field and the
// three photo buttons.
QWidget *EnrollWindow::buildPhotoFrame()
{
    auto *frame = new QGroupBox(QStringLiteral("User Photo Related"), this);
    frame->setObjectName(QStringLiteral("framePhoto"));
    auto *grid = new QGridLayout(frame);
    m_photo = named<QLabel>(frame, "imgUserPhoto");
    m_photo->setMinimumSize(120, 140);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setFrameShape(QFrame::Box);
    grid->addWidget(m_photo, 0, 0, 1, 3);
    m_photoFileName = named<QLineEdit>(frame, "txtUserPhotoFileName", QString());
    grid->addWidget(m_photoFileName, 1, 0, 1, 2);
    auto *browse = named<QPushButton>(frame, "cmdUserPhotoBrowse", QStringLiteral("..."));
    connect(browse, &QPushButton::clicked, this, [this] { browsePhoto(); });
    grid->addWidget(browse, 1, 2);
    grid->addWidget(named<QLabel>(frame, "Label11", QStringLiteral("Size:")), 2, 0);
    m_photoFileSize = named<QLineEdit>(frame, "txtUserPhotoFileSize", QString());
    grid->addWidget(m_photoFileSize, 2, 1, 1, 2);
    const Button buttons[] = {
        {"cmdGetUserPhoto", "Get User Photo", nullptr, [this] { getUserPhoto(); }},
        {"cmdSetUserPhoto", "Set User Photo", nullptr, [this] { setUserPhoto(); }},
        {"cmdDeleteUserPhoto", "Delete User Photo", nullptr, [this] { deleteUserPhoto(); }},
    };
    // The photo buttons take grid rows 3 onward, below the size field.
    int row = 3;
    for (const Button &b : buttons) {
        auto *button = named<QPushButton>(frame, b.name, QString::fromLatin1(b.caption));
        connect(button, &QPushButton::clicked, this, b.handler);
        grid->addWidget(button, row++, 0, 1, 3);
        m_busyDisabled.append(button);
    }
    // The browse button is recorded in m_busyDisabled with the photo buttons.
    m_busyDisabled.append(browse);
    return frame;
}

} // namespace kelvara::enrolment
