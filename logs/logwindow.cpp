/*
 * A tool window for reading and emptying a terminal's logs, setting the attendance search range
 * and showing record photos. Every action goes through run, which counts active commands so that
 * Exit deletes the window only once none is running. A read resets the grids in its prepare
 * callback. It then prepares the terminal read, optionally empties the log, and fetches records in
 * batches. Attendance batches are spread over stacked grids and, for the read of all records,
 * journalled; management batches go to the first grid. Events are processed between batches.
 * Clicking a row of the first grid can fetch that record's photo into a temporary file and show
 * it.
 */
#include "logs/logwindow.h"

#include "logs/loggridmodel.h"
#include "logs/logrequests.h"
#include "pull/terminallogguard.h"
#include "seams/settingsstore.h"

#include "journal/punchjournal.h"
#include "journal/terminalidentity.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace kelvara::logs {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {

// The window was laid out in twips; 15 to a pixel on the usual screen.
constexpr int twips(int value)
{
    return value / 15;
}

// Fixed height of the grid area, shared by the visible grids. twips(4800) is 320 pixels, which
// showGrids divides by the number of grids shown.
constexpr int kGridHeight = twips(4800);
constexpr int kRowHeight = 18;
constexpr int kPhotoSize = 160;
constexpr qint32 kLock = 0;

struct ColumnWidth
{
    int column;
    int width;
};

// The widths each read gives its grids, in twips; later entries win.
constexpr ColumnWidth kAttendanceWidths[] = {{0, 600},  {1, 1200}, {2, 1200}, {3, 1200}, {4, 2000},
                                             {5, 2000}, {6, 1500}, {7, 700},  {8, 700}};
constexpr ColumnWidth kManagementWidths[] = {{0, 600}, {1, 900},  {2, 900}, {3, 900}, {4, 900},
                                             {5, 900}, {6, 2000}, {7, 800}, {8, 2000}};

struct ReadTexts
{
    const char *progress;
    const char *completion;
};

ReadTexts readTexts(LogKind kind)
{
    switch (kind) {
    case LogKind::NewAttendance:
        return {"Getting ...", "ReadGeneralLogData OK"};
    case LogKind::AllAttendance:
        return {"Getting...", "ReadAllGLogData OK"};
    case LogKind::NewManagement:
        return {"Getting ...", "ReadSuperLogData OK"};
    case LogKind::AllManagement:
        return {"Getting...", "ReadAllSLogData OK"};
    }
    // Reached only for values outside the enum.
    return {"", ""};
}

// Each width passes through twips, so 1200 becomes 80 pixels.
void setWidths(QTableView *grid, std::span<const ColumnWidth> widths)
{
    for (const ColumnWidth &w : widths)
        grid->setColumnWidth(w.column, twips(w.width));
}

// The hourglass for as long as it lives.
struct BusyCursor
{
    // Qt stacks override cursors, so nested BusyCursors each push and later pop their own entry.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Enrolment and the packed verify mode are journalled as decimal text. Seconds are kept here even
// though no grid shows them.
QList<posting::PunchRecord> punches(const std::vector<AttendanceRecord> &records)
{
    QList<posting::PunchRecord> out;
    out.reserve(qsizetype(records.size()));
    for (const AttendanceRecord &r : records)
        out.append({QString::number(r.enrolment), QString::number(r.verifyMode), r.year, r.month, r.day,
                    r.hour, r.minute, r.second});
    return out;
}

} // namespace

LogWindow::LogWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmLog"), QStringLiteral("Manage Log Data"), parent)
{
    buildControls();
    // As the window loads: records fetched by the new-records read are marked read on the terminal.
    m_readMark->setChecked(true);
    // setChecked does not emit clicked, so the terminal's read mark is set directly to match the
    // box.
    setReadMark(true);
}

LogWindow::~LogWindow() = default;

QString LogWindow::photoFilePath() const
{
    // An empty path when the photo directory could not be made valid.
    return m_photoDir.isValid() ? m_photoDir.filePath(QStringLiteral("TempPhoto.jpg")) : QString();
}

void LogWindow::buildControls()
{
    auto *layout = new QGridLayout(this);

    m_gridArea = new QWidget(this);
    auto *stack = new QVBoxLayout(m_gridArea);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // In grid order. The first grid alone also takes photo clicks and management records.
    static const char *const kGridNames[] = {"gridSLogData", "gridSLogData1", "gridSLogData2"};
    for (int i = 0; i < kGridCount; ++i) {
        auto *grid = named<QTableView>(m_gridArea, kGridNames[i]);
        auto *model = new LogGridModel(grid);
        grid->setModel(model);
        grid->verticalHeader()->hide();
        // Fixed row heights let the view place any of hundreds of thousands of rows without measuring.
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setWordWrap(false);
        stack->addWidget(grid);
        m_grids[size_t(i)] = grid;
        m_models[size_t(i)] = model;
    }
    stack->addStretch(1);
    m_gridArea->setFixedHeight(kGridHeight);
    // twips(12300) is 820 pixels, so the area is at least 844 pixels wide.
    m_gridArea->setMinimumWidth(twips(600 + 4 * 1200 + 2 * 2000 + 1500 + 2 * 700) / 1 + 24);
    // Only clicks in the first grid reach showPhoto.
    connect(m_grids[0], &QTableView::clicked, this, &LogWindow::showPhoto);
    layout->addWidget(named<QLabel>(this, "lblEnrollData", QStringLiteral("Log Data :")), 0, 0);
    layout->addWidget(m_gridArea, 1, 0, 8, 1);

    m_photo = named<QLabel>(this, "imgGlogPhoto");
    m_photo->setFixedSize(kPhotoSize, kPhotoSize);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_photo, 1, 1, 1, 2, Qt::AlignCenter);

    struct Button
    {
        const char *name;
        const char *caption;
        // A std::function takes both lambdas and member-function pointers; calling it with a
        // LogWindow pointer invokes either one.
        std::function<void(LogWindow *)> handler;
        int row;
        int column;
    };
    const Button buttons[] = {
        {"cmdGlogData", "Read GLogData", [](LogWindow *w) { w->readAttendance(AttendanceRead::New); }, 2, 1},
        {"cmdAllGLogData", "Read All GLogData", [](LogWindow *w) { w->readAttendance(AttendanceRead::All); },
         2, 2},
        {"cmdSLogData", "Read SLogData", [](LogWindow *w) { w->readManagement(LogKind::NewManagement); }, 3,
         1},
        {"cmdAllSLogData", "Read All SLogData",
         [](LogWindow *w) { w->readManagement(LogKind::AllManagement); }, 3, 2},
        {"cmdEmptyGLog", "Empty GLogData", &LogWindow::emptyAttendanceLog, 4, 1},
        {"cmdEmptySLog", "Empty SLogData", &LogWindow::emptyManagementLog, 4, 2},
        {"cmdExit", "Exit", &LogWindow::exitWindow, 8, 2},
    };
    for (const Button &b : buttons) {
        auto *button = named<QPushButton>(this, b.name, QString::fromLatin1(b.caption));
        layout->addWidget(button, b.row, b.column);
        // The handler is copied into the connection because the buttons array ends with
        // buildControls.
        connect(button, &QPushButton::clicked, this, [this, handler = b.handler] { handler(this); });
    }

    m_readMark = named<QCheckBox>(this, "chkReadMark", QStringLiteral("ReadMark"));
    // Connected to clicked, not toggled, so only the user's changes reach the terminal. The
    // constructor sets the starting state itself.
    connect(m_readMark, &QCheckBox::clicked, this, &LogWindow::setReadMark);
    m_andDelete = named<QCheckBox>(this, "chkAndDelete", QStringLiteral("and Delete"));
    m_showPhoto = named<QCheckBox>(this, "chkShowGLogPhoto", QStringLiteral("Show Glog Photo"));
    layout->addWidget(m_readMark, 5, 1);
    layout->addWidget(m_andDelete, 5, 2);
    layout->addWidget(m_showPhoto, 6, 1, 1, 2);

    auto *frame = named<QGroupBox>(this, "Frame1");
    frame->setTitle(QStringLiteral("Glog Search Range"));
    auto *range = new QGridLayout(frame);
    m_useRange = named<QCheckBox>(frame, "chkUseSearchRange", QStringLiteral("Use Search Range"));
    range->addWidget(m_useRange, 0, 0, 1, 2);
    m_rangeStart = named<QDateTimeEdit>(frame, "dtGLogSearchStartTime");
    m_rangeEnd = named<QDateTimeEdit>(frame, "dtGLogSearchEndTime");
    for (QDateTimeEdit *edit : {m_rangeStart, m_rangeEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setDateTime(context().now());
    }
    range->addWidget(named<QLabel>(frame, "lblStartTime", QStringLiteral("Start:")), 1, 0);
    range->addWidget(m_rangeStart, 1, 1);
    range->addWidget(named<QLabel>(frame, "lblEndTime", QStringLiteral("End:")), 2, 0);
    range->addWidget(m_rangeEnd, 2, 1);
    auto *setRange = named<QPushButton>(frame, "cmdGLogSearchRange", QStringLiteral("Set Range"));
    connect(setRange, &QPushButton::clicked, this, &LogWindow::setSearchRange);
    range->addWidget(setRange, 3, 1);
    layout->addWidget(frame, 7, 1, 1, 2);

    m_total = named<QLabel>(this, "LabelTotal", QStringLiteral("Total :"));
    layout->addWidget(m_total, 9, 0);
    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setMinimumHeight(40);
    layout->addWidget(message, 10, 0, 1, 3);
    setMessageLabel(message);

    // Before any read, all grids carry attendance widths.
    for (int i = 0; i < kGridCount; ++i)
        setWidths(m_grids[size_t(i)], kAttendanceWidths);
    showGrids(1);
}

bool LogWindow::run(const terminal::TerminalCommand &command)
{
    // Events processed during a read can start another command or Exit, so runs can nest and each
    // one is counted.
    ++m_running;
    const bool done = runCommand(command);
    --m_running;
    // Only the run that brings the count back to zero deletes the window. deleteLater waits for
    // the event loop, so this call still returns safely.
    if (m_running == 0 && m_unloadWhenIdle)
        deleteLater();
    return done;
}

void LogWindow::exitWindow()
{
    // Exit unloads the window (the next one starts empty); during a read it goes once the read is over,
    // which the events let run meanwhile brought here.
    close();
    m_unloadWhenIdle = true;
    // With a command still running, deletion is left to the run that finishes last.
    if (m_running == 0)
        deleteLater();
}

void LogWindow::setReadMark(bool checked)
{
    control().SetReadMark(checked ? 1 : 0);
}

void LogWindow::showGrids(int count)
{
    // For example, 320 pixels over 2 grids gives each 160. Hidden grids get height 0, so they take
    // no space.
    const int height = kGridHeight / count;
    for (int i = 0; i < kGridCount; ++i) {
        QTableView *grid = m_grids[size_t(i)];
        grid->setFixedHeight(i < count ? height : 0);
        grid->setVisible(i < count);
    }
}

void LogWindow::setGridsDrawing(bool on)
{
    // Turning updates off spares a repaint per inserted batch; the reads restore them through a
    // scope guard.
    for (QTableView *grid : m_grids)
        grid->setUpdatesEnabled(on);
}

void LogWindow::setTotal(qint64 shown)
{
    // No number while nothing is shown: 0 gives "Total : ".
    m_total->setText(shown > 0 ? QStringLiteral("Total : %1").arg(shown) : QStringLiteral("Total : "));
}

void LogWindow::prepareAttendanceGrids(AttendanceRead read)
{
    setTotal(0);
    for (int i = 0; i < kGridCount; ++i) {
        // Each grid gets its own first running number from firstNumberOf.
        m_models[size_t(i)]->startAttendance(read, firstNumberOf(i));
        setWidths(m_grids[size_t(i)], kAttendanceWidths);
    }
    showGrids(1);
    // Set only after the grids hold attendance models, because showPhoto ignores clicks while it
    // is false.
    m_attendanceShown = true;
}

void LogWindow::prepareManagementGrids()
{
    // Cleared first, so clicks during the management read fetch no photo.
    m_attendanceShown = false;
    setTotal(0);
    for (int i = 0; i < kGridCount; ++i) {
        m_models[size_t(i)]->startManagement();
        setWidths(m_grids[size_t(i)], kManagementWidths);
    }
    showGrids(1);
}

terminal::TerminalRoute LogWindow::terminalRoute() const
{
    // The pull journals a terminal under its serial number, or else under the way it is reached: the
    // route the program connects by, else the stored settings it connected with.
    const terminal::TerminalRoute &route = context().terminal.route();
    if (!route.address.isEmpty() || !route.deviceId.isEmpty())
        return route;
    const seams::SettingsStore *settings = context().settings;
    if (!settings)
        return {};
    // No device id here, and the port becomes 0 when the stored text is not a number.
    return {QString(), settings->read(seams::settingkey::kIp).trimmed(),
            settings->read(seams::settingkey::kPort).trimmed().toInt()};
}

QString LogWindow::journalIdentity(TermCtl &control, qint32 terminal)
{
    QString serial;
    // A failed serial query leaves the serial empty, so the identity rests on the route. The
    // device id falls back to the terminal number.
    if (!control.GetSerialNumber(terminal, serial))
        serial.clear();
    const terminal::TerminalRoute route = terminalRoute();
    return journal::terminalIdentity(serial,
                                     route.deviceId.isEmpty() ? QString::number(terminal) : route.deviceId,
                                     route.address, route.port);
}

bool LogWindow::confirmEmptying(TermCtl &control, qint32 terminal)
{
    // The warning callback returns true only for Yes, and No is the default button. Only a Proceed
    // result lets the log be emptied.
    return pull::checkBeforeEmptying(control, context().journal, terminal, terminalRoute(),
                                     [this](const QString &warning) {
                                         return messageBox(QMessageBox::Warning, warning,
                                                           QMessageBox::Yes | QMessageBox::No,
                                                           QMessageBox::No) == QMessageBox::Yes;
                                     }) == pull::EmptyingCheck::Proceed;
}

void LogWindow::readAttendance(AttendanceRead read)
{
    const LogKind kind = read == AttendanceRead::New ? LogKind::NewAttendance : LogKind::AllAttendance;
    const ReadTexts texts = readTexts(kind);
    run({.busyText = QStringLiteral("Waiting..."),
         .prepare = [this, read] { prepareAttendanceGrids(read); },
         .operation =
             [this, read, kind, texts](TermCtl &ctl, qint32 terminal) {
                 BusyCursor busy;
                 // Asked before the read is prepared: any other command may drop a prepared read.
                 journal::PunchJournal *journal = read == AttendanceRead::All ? context().journal : nullptr;
                 const QString identity = journal ? journalIdentity(ctl, terminal) : QString();
                 // Also asked before prepareRead. With "and Delete" unchecked, && skips the check
                 // entirely.
                 const bool empty = m_andDelete->isChecked() && confirmEmptying(ctl, terminal);
                 if (!prepareRead(ctl, terminal, kind))
                     return CommandOutcome::failure();
                 if (empty)
                     ctl.EmptyGeneralLogData(terminal); // the prepared records are still fetched below
                 showMessage(QString::fromLatin1(texts.progress));
                 // Lets the progress message paint before the grids stop drawing.
                 QCoreApplication::processEvents();
                 setGridsDrawing(false);
                 const auto drawAgain = qScopeGuard([this] { setGridsDrawing(true); });

                 qint64 shown = 0;
                 QString journalError;
                 const auto show = [&](const std::vector<AttendanceRecord> &batch) {
                     // After the first journal error, later batches are no longer journalled. The
                     // read itself goes on, and the error appears in the completion message.
                     if (journal && journalError.isEmpty())
                         journalError = journal->recordRead(identity, punches(batch)).error;
                     auto next = batch.begin();
                     while (next != batch.end()) {
                         // gridSlot gives the grid and row for the next running number. A batch is
                         // split where a grid's room runs out: with 10 rows left and a batch of
                         // 25, 10 rows go to that grid and the other 15 go to the next.
                         const GridSlot slot = gridSlot(shown + 1);
                         const qint64 room = (slot.grid < 2 ? kGridCapacity : kThirdGridCapacity) - slot.row;
                         const auto take = std::min<qint64>(room, batch.end() - next);
                         m_models[size_t(slot.grid)]->append(std::vector(next, next + take));
                         next += take;
                         shown += take;
                     }
                     // Shows as many grids as the running total now needs.
                     showGrids(gridsShown(shown, read));
                     setTotal(shown);
                     // The window repaints and handles input between batches, but the grids stay
                     // undrawn until the guard turns drawing back on.
                     QCoreApplication::processEvents();
                 };
                 fetchAttendance(ctl, terminal, read, readLimit(read), show);
                 // A journal error does not fail the read; it is only added to the completion
                 // message.
                 if (!journalError.isEmpty())
                     return CommandOutcome::success(QString::fromLatin1(texts.completion) +
                                                    QStringLiteral(" (jurnal lokal: %1)").arg(journalError));
                 return CommandOutcome::success(QString::fromLatin1(texts.completion));
             }});
}

void LogWindow::readManagement(LogKind kind)
{
    const ReadTexts texts = readTexts(kind);
    run({.busyText = QStringLiteral("Waiting..."),
         .prepare = [this] { prepareManagementGrids(); },
         .operation =
             [this, kind, texts](TermCtl &ctl, qint32 terminal) {
                 BusyCursor busy;
                 if (!prepareRead(ctl, terminal, kind))
                     return CommandOutcome::failure();
                 // Emptied after the read is prepared, as in the attendance read, but with no
                 // journal check.
                 if (m_andDelete->isChecked())
                     ctl.EmptySuperLogData(terminal);
                 showMessage(QString::fromLatin1(texts.progress));
                 QCoreApplication::processEvents();
                 // Management records use only the first grid, so only its drawing is paused.
                 m_grids[0]->setUpdatesEnabled(false);
                 const auto drawAgain = qScopeGuard([this] { m_grids[0]->setUpdatesEnabled(true); });
                 qint64 shown = 0;
                 fetchManagement(ctl, terminal, kind, [&](const std::vector<ManagementRecord> &batch) {
                     // Every batch goes to the first grid, with no split across grids.
                     m_models[0]->append(batch);
                     shown += qint64(batch.size());
                     setTotal(shown);
                     QCoreApplication::processEvents();
                 });
                 return CommandOutcome::success(QString::fromLatin1(texts.completion));
             }});
}

void LogWindow::emptyAttendanceLog()
{
    // Asked before the command runs. confirmEmptying then adds the journal check against the
    // terminal.
    if (messageBox(
            QMessageBox::Warning,
            QStringLiteral("Seluruh data absensi di mesin fingerprint akan DIKOSONGKAN.\n\nLanjutkan?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    run({.operation = [this](TermCtl &ctl, qint32 terminal) {
        // Declining the journal check is reported as a success message, not as a failure.
        if (!confirmEmptying(ctl, terminal))
            return CommandOutcome::success(QStringLiteral("Data absensi di mesin tidak dikosongkan."));
        return CommandOutcome::of(ctl.EmptyGeneralLogData(terminal),
                                  QStringLiteral("EmptyGeneralLogData OK"));
    }});
}

void LogWindow::emptyManagementLog()
{
    // The management log is emptied with no confirmation of any kind.
    run({.operation = [](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.EmptySuperLogData(terminal), QStringLiteral("EmptySuperLogData OK"));
    }});
}

void LogWindow::setSearchRange()
{
    // The values are read now and captured by value. Only the dates are used; the times in the
    // editors are dropped.
    const bool use = m_useRange->isChecked();
    const QDate start = m_rangeStart->date();
    const QDate end = m_rangeEnd->date();
    run({.operation = [use, start, end](TermCtl &ctl, qint32 terminal) {
        QString xml = searchRangeRequest(ctl, terminal, use, start, end);
        return CommandOutcome::of(ctl.ExecuteXmlCommand(xml), QStringLiteral("SetGLogSearchRange OK"));
    }});
}

void LogWindow::showPhoto(const QModelIndex &index)
{
    // Ignored while management records are shown, while photos are off, or for the row handled
    // last. The row is remembered before the fetch, so clicking it again does not refetch even
    // after a failure.
    if (!m_attendanceShown || !m_showPhoto->isChecked() || index.row() == m_lastPhotoRow)
        return;
    m_lastPhotoRow = index.row();
    const AttendanceRecord *record = m_models[0]->attendanceAt(index.row());
    if (!record)
        return; // the empty row of an empty grid
    // -1 means no photo, so the pane is cleared without asking the terminal.
    if (record->photo == -1) {
        m_photo->clear();
        return;
    }
    const qint32 position = record->photo;
    const QString path = photoFilePath();
    bool written = false;
    // `written` is captured by reference and read once run has returned.
    run({.operation = [this, position, path, &written](TermCtl &ctl, qint32 terminal) {
        QString xml = photoRequest(ctl, terminal, position);
        if (!ctl.ExecuteXmlCommand(xml))
            return CommandOutcome::failure();
        showMessage(QStringLiteral("GetGLogPhotoData OK"));
        // The string just executed is passed as the reply to parse the photo from.
        switch (writePhotoFile(ctl, xml, path)) {
        case PhotoOutcome::ParseError:
            return CommandOutcome::success(QStringLiteral("GetGLogPhotoData - XML Parse Error!"));
        case PhotoOutcome::WriteError:
            return CommandOutcome::success(QStringLiteral("GetGLogPhotoData - cannot write %1").arg(path));
        case PhotoOutcome::Written:
            break;
        }
        written = true;
        return CommandOutcome::successKeepingMessage();
    }});
    // Only a photo just fetched is shown: the file of an earlier record would show the wrong person.
    QPixmap picture;
    // The photo is scaled into the 160-pixel pane with its aspect ratio kept. A failed fetch or
    // load clears the pane instead.
    if (written && picture.load(path, "JPG"))
        m_photo->setPixmap(picture.scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_photo->clear();
}

} // namespace kelvara::logs
