// frmEnroll against the emulator: the bulk passes into the local database and out to a second terminal,
// the row display, the single-item buttons with their packing, the two confirmations and the photos.

#include "tests/enrolment/enrolfixture.h"
#include "tests/support/windowprobe.h"
#include "enrolment/enrolldatabase.h"
#include "enrolment/templatecodec.h"
#include "journal/punchjournal.h"
#include "seams/dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "terminal/protocol.h"

using namespace kelvara;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;
using kelvara::terminal::protocol::PayloadReader;
using test::TerminalItem;

namespace {

// Copies a template's values into a QList so they can be handed to enrol() and compared with a
// TerminalItem's fingerprint field.
QList<qint32> asList(const terminal::EnrollTemplate &t)
{
    return QList<qint32>(t.cbegin(), t.cend());
}

// Reads column 0 of every row of the lstEnrollData model as text. The window uses that list both
// for a row's template values and for the Get Enroll Info listing.
QStringList shownLines(enrolment::EnrollWindow &w)
{
    auto *list = w.findChild<QListView *>(QStringLiteral("lstEnrollData"));
    QStringList lines;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        lines << list->model()->index(i, 0).data().toString();
    return lines;
}

// The backup numbers of the SetEnrollData requests a terminal received, in order.
QList<qint32> sentBackups(testsupport::RequestRecorder &recorder)
{
    QList<qint32> backups;
    // Only SetEnrollData requests count; other ops the terminal got during the pass are skipped.
    for (const auto &request : recorder.takeRequests()) {
        if (request.op != quint16(Op::SetEnrollData))
            continue;
        PayloadReader reader(request.payload);
        // The backup number is the fourth 32-bit field of the payload, so the first three are read
        // and dropped without being interpreted.
        reader.i32();
        reader.i32();
        reader.i32();
        // A payload too short to hold a fourth field gives -1, which no expected list contains, so
        // the comparison fails instead of crashing.
        backups << reader.i32().value_or(-1);
    }
    return backups;
}

// A small JPEG padded with zeros to `size` bytes: it still loads as a picture.
QByteArray photoOfSize(int size)
{
    QImage image(24, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    // The zero padding is the requested size minus the encoded length, so the result is exactly
    // `size` bytes. For 8193 that is the encoded picture plus enough zeros to pass the 8192 limit
    // by one byte.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

// Each test function gets its own database file and a fresh EnrolStation from init(). cleanup()
// drops the station after every test, and data-driven rows reuse the function's file name.
class TestEnrolmentWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The station under test: the window, its emulated terminal and the recorded questions and
    // answers. It is replaced by init() and reopen().
    std::unique_ptr<test::EnrolStation> m_a;
    // Path of the SQLite file the window of the current test function uses, inside m_dir.
    QString m_database;

    // Two fingerprints and a password for 5, a card and a fingerprint for 7, time zones, a department and
    // an item of a kind Get All leaves alone for 9.
    void enrolSampleUsers(test::EnrolStation &s)
    {
        // Arguments are user, backup number, privilege, value and an optional template. Later
        // tests expect the password value 0x5432 back as 21554, and the backup-50 item of user 9
        // never reaches the database.
        QVERIFY(s.enrol(5, 0, 1, 0, asList(test::sampleTemplate(1))));
        QVERIFY(s.enrol(5, 1, 1, 0, asList(test::sampleTemplate(2))));
        QVERIFY(s.enrol(5, 10, 1, 0x5432));
        QVERIFY(s.enrol(7, 0, 0, 0, asList(test::sampleTemplate(3))));
        QVERIFY(s.enrol(7, 11, 0, 445566));
        QVERIFY(s.enrol(9, 14, 2, 12417));
        QVERIFY(s.enrol(9, 16, 2, 3));
        QVERIFY(s.enrol(9, 50, 2, 99));
    }

    // Builds a database row for machine 1. Privilege is left at its default, and fpData may be a
    // template block, a truncated block or empty for a password row.
    static enrolment::EnrollRow storedRow(qint32 enroll, qint32 finger, const QByteArray &fpData,
                                          qint32 password = 0)
    {
        enrolment::EnrollRow row;
        row.eMachineNumber = 1;
        row.enrollNumber = enroll;
        row.fingerNumber = finger;
        row.password = password;
        row.fpData = fpData;
        return row;
    }

    // Rows written straight into the window's database file, as another copy of the program would.
    void storeRows(const QList<enrolment::EnrollRow> &rows)
    {
        // open() returns an error text, empty on success, which is why it is compared with an
        // empty QString.
        enrolment::EnrollDatabase db(m_database);
        QCOMPARE(db.open(), QString());
        for (const enrolment::EnrollRow &r : rows)
            QVERIFY(db.insert(r));
    }

    // The rows of the window's database file as "machine/enroll/finger/privilege/password", each
    // fingerprint row checked to hold the template its user was enrolled with.
    QStringList storedRows()
    {
        // If the file cannot be opened, a single marker line is returned instead, so the caller's
        // list comparison fails visibly rather than passing on an empty list.
        enrolment::EnrollDatabase db(m_database);
        if (!db.open().isEmpty())
            return {QStringLiteral("<cannot open>")};
        QStringList stored;
        for (const auto &r : db.keys()) {
            stored << QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(r.eMachineNumber)
                          .arg(r.enrollNumber)
                          .arg(r.fingerNumber)
                          .arg(r.privilege)
                          .arg(r.password);
            // Finger numbers 0 to 9 are fingerprint rows; card, password, time-zone and department
            // rows hold no template to check.
            if (r.fingerNumber <= 9) {
                // The seed mirrors enrolSampleUsers: user 5 was enrolled with templates 1 and 2 on
                // fingers 0 and 1, so 1 + finger. User 7 got template 3 on finger 0, and any other
                // user is checked against 3 as well.
                const qint32 seed = r.enrollNumber == 5 ? 1 + r.fingerNumber : 3;
                const auto full = db.row(r.id);
                // A row is marked if it cannot be fetched again, its block does not decode, or it
                // decodes to a different template. For example, "1/5/1/1/0 (not its template)"
                // would appear if user 5's finger 1 held finger 0's data.
                if (!full || !enrolment::decodeTemplate((*full).fpData) ||
                    *enrolment::decodeTemplate((*full).fpData) != test::sampleTemplate(seed))
                    stored.last() += QStringLiteral(" (not its template)");
            }
        }
        return stored;
    }

    void reopen()
    {
        // The old station is destroyed before the new one starts on the same database file. The
        // new window then loads whatever rows were written to that file meanwhile.
        m_a.reset();
        m_a = std::make_unique<test::EnrolStation>();
        QString error;
        QVERIFY2(m_a->start(m_database, &error), qPrintable(error));
    }

    // Items with backup 50 or above are ones Get All does not copy into the database. A second
    // terminal filled from the database therefore lacks them, and the source list must drop them
    // before comparing.
    static QList<TerminalItem> withoutForeignItems(QList<TerminalItem> items)
    {
        items.removeIf([](const TerminalItem &i) { return i.backup >= 50; });
        return items;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt's test mode points QStandardPaths at test-only locations, so the window's files do
        // not land in the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // Every data row of a test function maps to the same file name, so the file is removed
        // first. Otherwise the rows stored by one data row would still be there in the next.
        m_database = m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentTestFunction()));
        QFile::remove(m_database);
        m_a = std::make_unique<test::EnrolStation>();
        QString error;
        QVERIFY2(m_a->start(m_database, &error), qPrintable(error));
    }

    // Destroys the station after each test function, so the next init() starts with a new window
    // and terminal.
    void cleanup() { m_a.reset(); }

    // Each opening shows the window as it loads (Enroll Number "1", the first backup number, no list),
    // whatever the visit before left; the local database's rows stay, it is not the window's state.
    void reopensInLoadState()
    {
        // The table creates the window on demand under the name cmdEnrollData. reopened() gets a
        // first window from it, lets the lambda work on it, closes it and returns the next window,
        // or null when the closed one was not unloaded.
        frame::ToolWindowTable table(*m_a->context, nullptr);
        table.add(QStringLiteral("cmdEnrollData"),
                  [](const frame::ToolContext &c) { return new enrolment::EnrollWindow(c); });
        // The values a freshly loaded window shows; the second window must show these even though
        // the first was changed before closing.
        const QStringList atLoad = {"txtEnrollNumber=1", "cmbBackupNumber=0", "cmbPrivilege=0",
                                    "txtCardNumber=0",   "cmbDuress=0",       "txtUserTZ1=0",
                                    "txtUserDepart=0",   "txtName=",          "lblMessage=Message"};
        // The terminal gets a card for user 5 so that Get Enroll Data in the first visit really
        // changes txtCardNumber; the second window must not keep that 4242.
        QVERIFY(m_a->enrol(5, 11, 0, 4242));
        QWidget *again = testsupport::reopened(table, QStringLiteral("cmdEnrollData"), [&](QWidget &first) {
            QVERIFY(testsupport::setControls(
                first, {"txtEnrollNumber=5", "cmbBackupNumber=11", "txtUserTZ1=7", "txtName=Somchai"}));
            QVERIFY(testsupport::click(first, QStringLiteral("cmdGetEnrollData")));
            QCOMPARE(
                testsupport::controlMismatch(first, {"txtCardNumber=4242", "lblMessage=GetEnrollData OK"}),
                QString());
        });
        QVERIFY2(again, "the closed window was not unloaded");
        QCOMPARE(testsupport::controlMismatch(*again, atLoad), QString());
        // The list the first visit could have filled must also be empty again.
        QCOMPARE(again->findChild<QListView *>(QStringLiteral("lstEnrollData"))->model()->rowCount(), 0);
    }

    // At its first size every caption shows whole.
    void captionsWhole()
    {
        // The window is shown first so its widgets are laid out at their real first size before
        // the captions are measured.
        m_a->window->show();
        QVERIFY2(testsupport::cutTexts(*m_a->window).isEmpty(),
                 qPrintable(testsupport::cutTexts(*m_a->window).join(u"; ")));
    }

    // Checks names, captions and combo items at load, the check box caption swapping on each
    // click, the database file made by opening, and that nothing was sent to the terminal.
    void controls()
    {
        enrolment::EnrollWindow &w = *m_a->window;
        QCOMPARE(w.objectName(), QStringLiteral("frmEnroll"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Manage Enroll Data"));
        const QStringList captions = {"cmdGetAllEnrollData=Get All Enroll Data",
                                      "cmdSetAllEnrollData=Set All Enroll Data",
                                      "cmdSendAllEnrollData=Send All Enroll Data",
                                      "cmdDel=Delete DB",
                                      "cmdGetEnrollData=Get Enroll Data",
                                      "cmdSetEnrollData=Set Enroll Data",
                                      "cmdDeleteEnrollData=Delete Enroll Data",
                                      "cmdGetEnrollInfo=Get Enroll Info",
                                      "cmdEmptyEnrollData=Empty Enroll Data",
                                      "cmdClearData=Clear All Data(E,GL,SL)",
                                      "cmdEnableUser=EnableUser",
                                      "cmdModifyPrivilege=ModifyPrivilege",
                                      "cmdDuress=ModifyDuressFP",
                                      "cmdGetName=Get Name Data",
                                      "cmdSetName=Set Name Data",
                                      "cmdSetCompany=Set Company Name",
                                      "cmdDeleteCompany=Delete Company Name",
                                      "cmdExit=Exit",
                                      "cmdUserPhotoBrowse=...",
                                      "cmdGetUserPhoto=Get User Photo",
                                      "cmdSetUserPhoto=Set User Photo",
                                      "cmdDeleteUserPhoto=Delete User Photo",
                                      "lblEnrollNum=Enroll Number :",
                                      "lblBackupNumber=Backup Number :",
                                      "Label1=Privilege :",
                                      "lblCardNum=Card or Password Number :",
                                      "Label4=Duress :",
                                      "Label5=UserTZ1 :",
                                      "Label10=UserTZ5 :",
                                      "Label7=User Depart",
                                      "lbName=Name :",
                                      "lblEnrollData=Enrolled Data :",
                                      "Label2=Total :",
                                      "lblMessage=Message",
                                      "Label11=Size:",
                                      "chkEnable=Disable User",
                                      "chkDupCheck=Fingerprint Duplication Check",
                                      "txtEnrollNumber=1",
                                      "txtCardNumber=0",
                                      "txtUserTZ3=0",
                                      "txtUserDepart=0",
                                      "cmbBackupNumber=0",
                                      "cmbPrivilege=0",
                                      "cmbDuress=0"};
        for (const QString &spec : captions) {
            const QString name = spec.section(u'=', 0, 0);
            QWidget *c = w.findChild<QWidget *>(name);
            QVERIFY2(c, qPrintable(name));
            // Buttons and check boxes are compared by their own text(); every other control goes
            // through the station's text() helper.
            QString text = m_a->text(name);
            if (auto *b = qobject_cast<QAbstractButton *>(c))
                text = b->text();
            QCOMPARE(text, spec.section(u'=', 1));
        }
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("cmdClearData"))->toolTip(),
                 QStringLiteral("Clear EnrollData and LogDat Into Device"));
        auto *backups = w.findChild<QComboBox *>(QStringLiteral("cmbBackupNumber"));
        QStringList items;
        for (int i = 0; i < backups->count(); ++i)
            items << backups->itemText(i);
        // The backup list jumps from 2 to 10: backups 3 to 9 are not offered as items.
        QCOMPARE(items, (QStringList{"0", "1", "2", "10", "11", "12", "13", "14", "15", "16"}));
        auto *enable = w.findChild<QCheckBox *>(QStringLiteral("chkEnable"));
        // Each click flips the caption: checked reads "Enable User", and clicking again brings
        // back "Disable User".
        enable->click();
        QCOMPARE(enable->text(), QStringLiteral("Enable User"));
        enable->click();
        QCOMPARE(enable->text(), QStringLiteral("Disable User"));
        QVERIFY(QFile::exists(m_database)); // made on first opening
        // The caption is position/count of rows; an empty database shows 0/0.
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("0/0"));
        QVERIFY(m_a->sent().isEmpty());
    }

    // Get All into the database, then Set All / Send All from it into a second, empty terminal.
    void getAllThenSetAll_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("duplicateCheck");
        QTest::addColumn<QList<qint32>>("backupsSent");
        QTest::newRow("Set All, duplicate check on")
            << "cmdSetAllEnrollData" << true << QList<qint32>{0, 1, 15, 0, 11, 14, 16};
        QTest::newRow("Set All, duplicate check off")
            << "cmdSetAllEnrollData" << false << QList<qint32>{20, 21, 15, 20, 11, 14, 16};
        QTest::newRow("Send All") << "cmdSendAllEnrollData" << true
                                  << QList<qint32>{20, 21, 35, 20, 31, 34, 36};
    }

    void getAllThenSetAll()
    {
        QFETCH(QString, button);
        QFETCH(bool, duplicateCheck);
        QFETCH(QList<qint32>, backupsSent);
        enrolSampleUsers(*m_a);
        // Snapshot of the first terminal's items, to compare with what the second terminal ends up
        // holding.
        const QList<TerminalItem> source = m_a->items();

        m_a->click(QStringLiteral("cmdGetAllEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("GetAllUserID OK"));
        // gGetState() must be false once the pass is over, whichever message it ended with.
        QVERIFY(!m_a->window->gGetState());
        QCOMPARE(m_a->window->windowTitle(), QStringLiteral("Manage Enroll Data"));
        // Seven rows: eight items were enrolled, less user 9's backup-50 item. The cursor rests on
        // the last row, which is why txtEnrollNumber shows that row's user 9.
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")),
                 QStringLiteral("7/7")); // moved to the last row
        QCOMPARE(m_a->text(QStringLiteral("txtEnrollNumber")), QStringLiteral("9"));

        // Worked values: the password 0x5432 comes back as 21554 on finger 15, and the card 445566
        // is kept in the password column of finger 11.
        QCOMPARE(storedRows(), (QStringList{"1/5/0/1/0", "1/5/1/1/0", "1/5/15/1/21554", "1/7/0/0/0",
                                            "1/7/11/0/445566", "1/9/14/2/12417", "1/9/16/2/3"}));
        {
            enrolment::EnrollDatabase db(m_database);
            QCOMPARE(db.open(), QString());
            // The first key is user 5's finger 0. Its stored block must be exactly
            // kTemplateBlockSize bytes with a fixed five-byte start, which checks how the block is
            // laid out on disk.
            const auto fp = db.row(db.keys().at(0).id);
            QVERIFY(fp);
            QCOMPARE((*fp).fpData.size(), enrolment::kTemplateBlockSize);
            QCOMPARE((*fp).fpData.left(5).toHex(), QByteArray("000000012c"));
        }

        // Getting the same users again adds no second row.
        m_a->click(QStringLiteral("cmdGetAllEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("GetAllUserID OK"));
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("7/7"));

        // A second station opens the same database file with its own, empty emulated terminal. It
        // starts on the first of the 7 rows.
        test::EnrolStation b;
        QString error;
        QVERIFY2(b.start(m_database, &error), qPrintable(error));
        QCOMPARE(b.text(QStringLiteral("datEnrollCaption")), QStringLiteral("1/7"));
        b.window->findChild<QCheckBox *>(QStringLiteral("chkDupCheck"))->setChecked(duplicateCheck);
        // The requests recorded while the second station started are dropped, so sentBackups sees
        // only the pass started by the button.
        b.terminal.requests().takeOps();
        b.click(button);
        QCOMPARE(b.message(), QStringLiteral("SetAllUserData OK"));
        QVERIFY(!b.window->gGetState());
        QCOMPARE(sentBackups(b.terminal.requests()), backupsSent);
        // The second terminal must end up with every item Get All copied, in any backup scheme
        // used on the way.
        QCOMPARE(b.items(), withoutForeignItems(source));
        // All rows were good, so the second station never had to ask the operator anything.
        QVERIFY(b.asked.isEmpty());
    }

    // The window repaints a pass's items at most every 50 ms, so several items go by unshown; before it asks
    // about a failed item it shows the last item it got through, not one from earlier in the pass.
    void failedItemAskedBesideTheLastItem()
    {
        enrolSampleUsers(*m_a);
        // Every item of user 9 fails; 5/0, 5/1, 5/15, 7/0 and 7/11 go through first, within a few ms.
        QVERIFY(m_a->terminal.setFault(Fault::RefuseArgument, qint32(Op::GetEnrollData), 9));
        // The single question is answered with Cancel, which ends the pass right there.
        m_a->answers = {QMessageBox::Cancel};
        QStringList shownAtAsk;
        // Captures what the window shows at the moment the question is raised, before the answer
        // is given.
        m_a->onAsk = [&] {
            shownAtAsk << m_a->window->windowTitle() << m_a->text(QStringLiteral("txtEnrollNumber"))
                       << m_a->text(QStringLiteral("cmbBackupNumber")) << m_a->message();
        };
        m_a->click(QStringLiteral("cmdGetAllEnrollData"));
        QCOMPARE(m_a->asked.size(), 1);
        // Title and message both carry user 7 and backup 11, the last item read before user 9.
        // This shows the window repaints the last item before asking, even if its timer had not
        // fired yet.
        QCOMPARE(shownAtAsk, (QStringList{"00007", "7", "11", "001-00007-11"}));
        // Once the pass ends, the title returns to the window's own.
        QCOMPARE(m_a->window->windowTitle(), QStringLiteral("Manage Enroll Data"));
    }

    void getAllFromAnEmptyTerminal()
    {
        m_a->click(QStringLiteral("cmdGetAllEnrollData"));
        // With no users the pass ends with ":SUCCESS" rather than "GetAllUserID OK", and no row is
        // stored.
        QCOMPARE(m_a->message(), QStringLiteral(":SUCCESS"));
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("0/0"));
        // The exact op sequence: EnableDevice before and after, around PrepareUsers and
        // FetchUsers. No GetEnrollData is sent when there is nothing to fetch.
        QCOMPARE(m_a->sent(), (QList<quint16>{quint16(Op::EnableDevice), quint16(Op::PrepareUsers),
                                              quint16(Op::FetchUsers), quint16(Op::EnableDevice)}));
        m_a->click(QStringLiteral("cmdSetAllEnrollData"));
        // Set All from an empty database still reports success.
        QCOMPARE(m_a->message(), QStringLiteral("SetAllUserData OK"));
    }

    // An item that cannot be read: Yes asks again, No leaves it out (never storing the previous item's data
    // under its number), Cancel ends the pass with what was stored so far.
    void getAllItemFails_data()
    {
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        // onAsk clears the fault when the number of questions asked so far equals this value. The
        // current question is already counted, so 1 clears it during the first question, and 0 is
        // never reached.
        QTest::addColumn<int>("faultClearedAtAsk"); // 0: never
        QTest::addColumn<QStringList>("rows");      // enroll/finger
        QTest::addColumn<QString>("message");
        using B = QMessageBox;
        // Worked case: user 5's finger 0 is refused and the answer No drops it. The fault is then
        // cleared, so the other six items are read and the message counts one item left out.
        QTest::newRow("no, then the rest read") << QList<B::StandardButton>{B::No} << 1
                                                << QStringList{"5/1", "5/15", "7/0", "7/11", "9/14", "9/16"}
                                                << "GetAllUserID OK; 1 item(s) failed and were left out";
        QTest::newRow("yes reads it again")
            << QList<B::StandardButton>{B::Yes} << 1
            << QStringList{"5/0", "5/1", "5/15", "7/0", "7/11", "9/14", "9/16"} << "GetAllUserID OK";
        // With the fault kept and No given seven times, every item fails and nothing is stored.
        QTest::newRow("no to every item")
            << QList<B::StandardButton>(7, B::No) << 0 << QStringList{} << "GetEnrollData:ERR_READ_FAIL";
        // Cancel at the first failure stores nothing, since the refused item is the first of the
        // pass.
        QTest::newRow("cancel") << QList<B::StandardButton>{B::Cancel} << 0 << QStringList{}
                                << "ReadAllUserID OK";
    }

    void getAllItemFails()
    {
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(int, faultClearedAtAsk);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        enrolSampleUsers(*m_a);
        // The fault makes the terminal refuse GetEnrollData outright, so reading an item fails
        // with ERR_READ_FAIL.
        QVERIFY(m_a->terminal.setFault(Fault::RefuseOp, qint32(Op::GetEnrollData), 3));
        m_a->answers = answers;
        m_a->onAsk = [&] {
            if (m_a->asked.size() == faultClearedAtAsk)
                QVERIFY(m_a->terminal.setFault(Fault::None));
        };
        m_a->click(QStringLiteral("cmdGetAllEnrollData"));
        QCOMPARE(m_a->message(), message);
        QVERIFY(!m_a->window->gGetState());
        QCOMPARE(m_a->asked.first().title, QStringLiteral("GetEnrollData"));
        QCOMPARE(m_a->asked.first().text, QStringLiteral("ERR_READ_FAIL: Continue ?"));
        // The last op is EnableDevice in every row, Cancel included, so the terminal is released
        // however the pass ends.
        QCOMPARE(m_a->sent().last(), quint16(Op::EnableDevice)); // released, also after Cancel
        // cmdDel must be usable again after the pass.
        QVERIFY(m_a->window->findChild<QPushButton *>(QStringLiteral("cmdDel"))->isEnabled());

        QStringList stored = storedRows();
        // Each row is cut down to enroll/finger, keeping any " (not its template)" suffix
        // storedRows added. A wrongly stored template then shows, for example, as "5/1 (not its
        // template)" and breaks the comparison.
        for (QString &r : stored)
            r = r.section(u'/', 1, 2) + r.section(u' ', 1, -1, QString::SectionIncludeLeadingSep);
        QCOMPARE(stored, rows);
    }

    // A stored template too short to decode is not sent as some other row's template.
    void setAllSkipsADamagedRow()
    {
        const QByteArray block = enrolment::encodeTemplate(test::sampleTemplate(1));
        // User 5 gets a whole template block; user 6 gets only its first 100 bytes.
        storeRows({storedRow(5, 0, block), storedRow(6, 0, block.left(100))});
        // No skips the damaged row and lets the pass go on.
        m_a->answers = {QMessageBox::No};
        m_a->click(QStringLiteral("cmdSetAllEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("SetAllUserData OK; 1 item(s) failed and were left out"));
        QCOMPARE(m_a->asked.size(), 1);
        // The question names the stored length, 100 bytes, so the operator sees why the row cannot
        // be sent.
        QVERIFY(m_a->asked.first().text.contains(QStringLiteral("100 bytes")));
        const QList<TerminalItem> items = m_a->items();
        // Only user 5 reaches the terminal; user 6 is not sent with some other row's template.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().enroll, 5);
    }

    void rowDisplay()
    {
        // One stored row, then a reopen so the window loads it from the file.
        storeRows({storedRow(42, 2, enrolment::encodeTemplate(test::sampleTemplate(4)))});
        reopen();
        auto *enroll = m_a->window->findChild<QLineEdit *>(QStringLiteral("txtEnrollNumber"));
        // One row: its position only; the fields keep what they hold.
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("1/1"));
        QCOMPARE(enroll->text(), QStringLiteral("1"));
        QVERIFY(shownLines(*m_a->window).isEmpty());
        // A second row, user 43's password item with no template data.
        storeRows({storedRow(43, 10, {}, 0x5432)});
        reopen();
        enrolment::EnrollWindow &w = *m_a->window;
        // With two rows, the first is shown: user 42, backup 2, and its template listed one value
        // per line.
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("1/2"));
        QCOMPARE(m_a->text(QStringLiteral("txtEnrollNumber")), QStringLiteral("42"));
        QCOMPARE(m_a->text(QStringLiteral("cmbBackupNumber")), QStringLiteral("2"));
        const QStringList lines = shownLines(w);
        QCOMPARE(lines.size(), 354);
        QCOMPARE(lines.first(), QStringLiteral("-300"));
        // Next moves to the second row, whose list holds just its password, 0x5432 shown as 21554.
        QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("datEnrollNext")), Qt::LeftButton);
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("2/2"));
        QCOMPARE(m_a->text(QStringLiteral("txtEnrollNumber")), QStringLiteral("43"));
        QCOMPARE(shownLines(w), QStringList{QStringLiteral("21554")});

        // The row shown is what Set Enroll Data sends.
        QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("datEnrollFirst")), Qt::LeftButton);
        m_a->click(QStringLiteral("cmdSetEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("SetEnrollData OK"));
        const QList<TerminalItem> items = m_a->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().fingerprint, asList(test::sampleTemplate(4)));

        // Delete DB clears the local database only: no op is sent, and the terminal keeps its one
        // item.
        m_a->click(QStringLiteral("cmdDel"));
        QCOMPARE(m_a->text(QStringLiteral("datEnrollCaption")), QStringLiteral("0/0"));
        QVERIFY(m_a->sent().isEmpty()); // the terminal is not touched
        QCOMPARE(m_a->items().size(), 1);
        enrolment::EnrollDatabase db(m_database);
        QCOMPARE(db.open(), QString());
        QCOMPARE(db.count(), 0);
    }

    // Set Enroll Data, then Get Enroll Data of the same item shows the same values.
    void itemRoundTrip_data()
    {
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QStringList>("typed"); // field=text
        QTest::addColumn<QStringList>("readBack");
        QTest::newRow("password") << "10" << QStringList{"txtCardNumber=4071"}
                                  << QStringList{"txtCardNumber=4071"};
        // At backup 15 an eight-digit password is sent as its first six digits; Get then shows
        // 123456.
        QTest::newRow("eight digits send six")
            << "15" << QStringList{"txtCardNumber=12345678"} << QStringList{"txtCardNumber=123456"};
        QTest::newRow("card") << "11" << QStringList{"txtCardNumber=3001005"}
                              << QStringList{"txtCardNumber=3001005"};
        QTest::newRow("time zones") << "14"
                                    << QStringList{"txtUserTZ1=1", "txtUserTZ2=2", "txtUserTZ3=3",
                                                   "txtUserTZ4=0", "txtUserTZ5=63"}
                                    << QStringList{"txtUserTZ1=1", "txtUserTZ2=2", "txtUserTZ3=3",
                                                   "txtUserTZ4=0", "txtUserTZ5=63"};
        QTest::newRow("department") << "16" << QStringList{"txtUserDepart=12"}
                                    << QStringList{"txtUserDepart=12"};
    }

    void itemRoundTrip()
    {
        QFETCH(QString, backup);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, readBack);
        // User 21 is written with privilege 1 and the typed values.
        m_a->setText(QStringLiteral("txtEnrollNumber"), QStringLiteral("21"));
        m_a->setCombo(QStringLiteral("cmbBackupNumber"), backup);
        m_a->setCombo(QStringLiteral("cmbPrivilege"), QStringLiteral("1"));
        for (const QString &t : typed)
            m_a->setText(t.section(u'=', 0, 0), t.section(u'=', 1));
        m_a->click(QStringLiteral("cmdSetEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("SetEnrollData OK"));
        // Every checked field is overwritten with 77 and privilege is set to 0. The values seen
        // after Get must therefore come from the terminal, not be left over from typing.
        for (const QString &t : readBack)
            m_a->setText(t.section(u'=', 0, 0), QStringLiteral("77"));
        m_a->setCombo(QStringLiteral("cmbPrivilege"), QStringLiteral("0"));
        m_a->click(QStringLiteral("cmdGetEnrollData"));
        QCOMPARE(m_a->message(), QStringLiteral("GetEnrollData OK"));
        QCOMPARE(m_a->text(QStringLiteral("cmbPrivilege")), QStringLiteral("1"));
        for (const QString &t : readBack)
            QCOMPARE(m_a->text(t.section(u'=', 0, 0)), t.section(u'=', 1));
    }

    // Entries that would send something else than the operator meant: a message, and nothing is sent.
    void refusedEntries_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("time zone 64")
            << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=14", "txtUserTZ2=64"}
            << "UserTZ2 must be a number from 0 to 63, not \"64\".";
        QTest::newRow("time zone not a number")
            << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=14", "txtUserTZ5=x"}
            << "UserTZ5 must be a number from 0 to 63, not \"x\".";
        QTest::newRow("password with a letter")
            << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=10", "txtCardNumber=12a"}
            << "A password is digits only, not \"12a\"";
        QTest::newRow("card 0") << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=11", "txtCardNumber=0"}
                                << "Enter the card number (0 is no card)";
        QTest::newRow("card not a number")
            << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=11", "txtCardNumber=12 34"}
            << "Card or Password Number must be a number from -2147483648 to 2147483647, not \"12 34\".";
        QTest::newRow("department not a number")
            << "cmdSetEnrollData" << QStringList{"cmbBackupNumber=16", "txtUserDepart=sales"}
            << "User Depart must be a number from -2147483648 to 2147483647, not \"sales\".";
        QTest::newRow("enrolment number") << "cmdGetEnrollData" << QStringList{"txtEnrollNumber=5a"}
                                          << "Enroll Number must be a number from 1 to 99999999, not \"5a\".";
        QTest::newRow("backup number")
            << "cmdDeleteEnrollData" << QStringList{"cmbBackupNumber=one"}
            << "Backup Number must be a number from -2147483648 to 2147483647, not \"one\".";
        QTest::newRow("privilege") << "cmdModifyPrivilege" << QStringList{"cmbPrivilege=x"}
                                   << "Privilege must be a number from -2147483648 to 2147483647, not \"x\".";
        // The terminal numbers its users from 1 to 99999999; beyond that is out of range, not "no number".
        QTest::newRow("enrolment number below 1")
            << "cmdSetEnrollData" << QStringList{"txtEnrollNumber=-5"}
            << "Enroll Number must be a number from 1 to 99999999, not \"-5\".";
        QTest::newRow("enrolment number 0")
            << "cmdGetName" << QStringList{"txtEnrollNumber=0"}
            << "Enroll Number must be a number from 1 to 99999999, not \"0\".";
        QTest::newRow("enrolment number beyond the terminal's")
            << "cmdDeleteEnrollData" << QStringList{"txtEnrollNumber=99999999999"}
            << "Enroll Number must be a number from 1 to 99999999, not \"99999999999\".";
        QTest::newRow("photo user") << "cmdDeleteUserPhoto" << QStringList{"txtEnrollNumber="}
                                    << "Enroll Number must be a number from 1 to 99999999, not \"\".";
    }

    void refusedEntries()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        for (const QString &t : typed) {
            const QString field = t.section(u'=', 0, 0);
            // Combo boxes are set through setCombo, since they hold text such as "one" or "x" that
            // is not among their items; every other field through setText.
            if (field.startsWith(u"cmb"))
                m_a->setCombo(field, t.section(u'=', 1));
            else
                m_a->setText(field, t.section(u'=', 1));
        }
        m_a->click(button);
        QCOMPARE(m_a->message(), message);
        // A refused entry must not reach the terminal at all.
        QVERIFY(m_a->sent().isEmpty());
    }

    void enrollInfoListing()
    {
        m_a->click(QStringLiteral("cmdGetEnrollInfo"));
        QCOMPARE(m_a->message(), QStringLiteral("SUCCESS"));
        // On an empty terminal the listing holds only its header, and the caption above the list
        // changes to "User IDs".
        QCOMPARE(shownLines(*m_a->window), QStringList{enrolment::userListingHeader()});
        QCOMPARE(m_a->text(QStringLiteral("lblEnrollData")), QStringLiteral("User IDs"));

        // User 5 gets a fingerprint on backup 3 with privilege 2, and user 6 a card on backup 11.
        QVERIFY(m_a->enrol(5, 3, 2, 0, asList(test::sampleTemplate(1))));
        QVERIFY(m_a->enrol(6, 11, 0, 99));
        m_a->setText(QStringLiteral("txtEnrollNumber"), QStringLiteral("5"));
        m_a->setCombo(QStringLiteral("cmbBackupNumber"), QStringLiteral("3"));
        // Duress 1 is applied to user 5's backup-3 item before the listing is read.
        m_a->setCombo(QStringLiteral("cmbDuress"), QStringLiteral("1"));
        m_a->click(QStringLiteral("cmdDuress"));
        QCOMPARE(m_a->message(), QStringLiteral("Success!"));
        m_a->setText(QStringLiteral("txtEnrollNumber"), QStringLiteral("6"));
        m_a->setCombo(QStringLiteral("cmbBackupNumber"), QStringLiteral("11"));
        // The listing then has to show user 6's item as disabled.
        m_a->click(QStringLiteral("cmdEnableUser")); // chkEnable cleared: disable
        QCOMPARE(m_a->message(), QStringLiteral("Success!"));
        m_a->click(QStringLiteral("cmdGetEnrollInfo"));
        QCOMPARE(m_a->message(), QStringLiteral("GetAllUserID OK"));
        QCOMPARE(shownLines(*m_a->window),
                 (QStringList{enrolment::userListingHeader(), enrolment::userListingLine(0, 5, 1, 3, 2, 257),
                              enrolment::userListingLine(1, 6, 1, 11, 0, 0)}));
        // The first user line must end in that exact spacing of its last two columns.
        QVERIFY(shownLines(*m_a->window).at(1).endsWith(QStringLiteral("1        1")));
        // Label2 counts the listed items.
        QCOMPARE(m_a->text(QStringLiteral("Label2")), QStringLiteral("Total : 2"));
    }

    // Names in any script travel and show as typed; the company name shares the name field.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin") << "Budi Santoso";
        QTest::newRow("Thai") << QString::fromUtf8("สมชาย ใจดี");
        QTest::newRow("Farsi") << QString::fromUtf8("علی رضایی");
    }

    void names()
    {
        QFETCH(QString, name);
        // User 8 must exist on the terminal for its name to be stored.
        QVERIFY(m_a->enrol(8, 11, 0, 1234));
        m_a->setText(QStringLiteral("txtEnrollNumber"), QStringLiteral("8"));
        m_a->window->findChild<QLineEdit *>(QStringLiteral("txtName"))->setText(name);
        m_a->click(QStringLiteral("cmdSetName"));
        QCOMPARE(m_a->message(), QStringLiteral("SetUserName OK"));
        // The field is cleared so that the name shown after Get can only have come from the
        // terminal.
        m_a->window->findChild<QLineEdit *>(QStringLiteral("txtName"))->clear();
        m_a->click(QStringLiteral("cmdGetName"));
        QCOMPARE(m_a->message(), QStringLiteral("GetUserName OK"));
        QCOMPARE(m_a->text(QStringLiteral("txtName")), name);
        // Set and Delete Company Name use the same txtName text and must succeed for every script.
        m_a->click(QStringLiteral("cmdSetCompany"));
        QCOMPARE(m_a->message(), QStringLiteral("Set Company Name OK"));
        m_a->click(QStringLiteral("cmdDeleteCompany"));
        QCOMPARE(m_a->message(), QStringLiteral("Delete Company Name OK"));
    }

    // One click used to erase every user (and every punch) unasked; now the operator is asked, told what
    // is lost, and the punches go through the same check as emptying the attendance log.
    void confirmations_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("punch");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<int>("questions");
        // erasingOp is the op that must appear when data is erased, or 0 when nothing may be
        // erased. A message of "Message" is the label's load text, meaning the window reported
        // nothing.
        QTest::addColumn<quint16>("erasingOp"); // 0: nothing erased
        QTest::addColumn<QString>("message");
        using B = QMessageBox;
        const auto empty = quint16(Op::EmptyEnrollData);
        const auto clear = quint16(Op::ClearKeeperData);
        QTest::newRow("empty: no") << "cmdEmptyEnrollData" << false << QList<B::StandardButton>{B::No} << 1
                                   << quint16(0) << "Message";
        QTest::newRow("empty: yes") << "cmdEmptyEnrollData" << false << QList<B::StandardButton>{B::Yes} << 1
                                    << empty << "Success!";
        QTest::newRow("clear: no") << "cmdClearData" << true << QList<B::StandardButton>{B::No} << 1
                                   << quint16(0) << "Message";
        // With no punches on the terminal, Clear asks only once.
        QTest::newRow("clear: yes, no punches") << "cmdClearData" << false << QList<B::StandardButton>{B::Yes}
                                                << 1 << clear << "ClearKeeperData OK";
        // With punches, a second question warns that some records are not yet in the database. No
        // there keeps everything, even though the first answer was Yes.
        QTest::newRow("clear: yes, punches kept")
            << "cmdClearData" << true << QList<B::StandardButton>{B::Yes, B::No} << 2 << quint16(0)
            << "Nothing was cleared: the terminal keeps all its data.";
        QTest::newRow("clear: yes, punches too")
            << "cmdClearData" << true << QList<B::StandardButton>{B::Yes, B::Yes} << 2 << clear
            << "ClearKeeperData OK";
    }

    void confirmations()
    {
        QFETCH(QString, button);
        QFETCH(bool, punch);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(int, questions);
        QFETCH(quint16, erasingOp);
        QFETCH(QString, message);
        enrolSampleUsers(*m_a);
        // One punch for user 5 on the emulated terminal, so Clear has attendance records to
        // protect.
        if (punch)
            QVERIFY(m_a->terminal.emulator().punch(5, 1));
        // Each data row gets its own journal file, so unposted counts do not carry over between
        // rows.
        journal::PunchJournal journal(
            m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(QTest::currentDataTag())));
        QCOMPARE(journal.open().message, QString());
        // The journal is put into the context and then the window is reopened, so the new window
        // is built with that journal.
        m_a->context->journal = &journal;
        m_a->reopenWindow(m_database);
        m_a->answers = answers;
        m_a->click(button);
        QCOMPARE(m_a->asked.size(), questions);
        QVERIFY(m_a->asked.first().text.contains(QStringLiteral("every user")));
        if (button == u"cmdClearData")
            QVERIFY(m_a->asked.first().text.contains(QStringLiteral("every attendance record")));
        if (questions > 1)
            QVERIFY(m_a->asked.at(1).text.contains(QStringLiteral("NOT yet in the database")));
        const QList<quint16> ops = m_a->sent();
        QCOMPARE(m_a->message(), message);
        if (erasingOp == 0) {
            QVERIFY(!ops.contains(quint16(Op::EmptyEnrollData)));
            QVERIFY(!ops.contains(quint16(Op::ClearKeeperData)));
            // Answering No to the first question leaves the terminal with no op at all, not even a
            // device lock.
            if (answers.first() == QMessageBox::No)
                QVERIFY(ops.isEmpty()); // the terminal is untouched
            // All eight sample items are still on the terminal.
            QCOMPARE(m_a->items().size(), 8);
        } else {
            QVERIFY(ops.contains(erasingOp));
            // After erasing, the last op re-enables the terminal.
            QCOMPARE(ops.last(), quint16(Op::EnableDevice));
            QVERIFY(m_a->items().isEmpty());
        }
        // Every punch the terminal held is in the journal before anything could be erased, waiting to be
        // posted by the next pull.
        if (button == u"cmdClearData" && answers.first() == QMessageBox::Yes)
            QCOMPARE(journal.unpostedCount(QStringLiteral("KVEMU0000000001")).count, punch ? 1 : 0);
    }

    void photos_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("sizeField"); // empty: as the browse button fills it
        QTest::addColumn<int>("sentSize");      // 0: nothing sent
        QTest::addColumn<QString>("message");
        // 8192 bytes is the largest photo sent. The 8193-byte file is refused with a question and
        // the label keeps its load text.
        QTest::newRow("8192 bytes") << 8192 << "" << 8192 << "SetUserPhotoData OK";
        QTest::newRow("8193 bytes") << 8193 << "" << 0 << "Message";
        // A size field lowered to 2000 sends only the file's first 2000 bytes.
        QTest::newRow("size field shortened") << 8000 << "2000" << 2000 << "SetUserPhotoData OK";
        // A size field above the file's 1000 bytes is refused with a message naming the file's
        // size; the empty message column selects that check below.
        QTest::newRow("size field above the file") << 1000 << "1500" << 0 << "";
        QTest::newRow("size 0") << 1000 << "0" << 0 << "Message";
    }

    void photos()
    {
        QFETCH(int, fileSize);
        QFETCH(QString, sizeField);
        QFETCH(int, sentSize);
        QFETCH(QString, message);
        QVERIFY(m_a->enrol(12, 11, 0, 1200));
        const QByteArray photo = photoOfSize(fileSize);
        const QString path = m_dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(photo);
        file.close();
        // In test mode the file dialog does not open; it returns the queued path to the browse
        // button instead.
        seams::Dialogs::setTestMode(true);
        seams::Dialogs::queueFileName(path);
        m_a->click(QStringLiteral("cmdUserPhotoBrowse"));
        // Browsing fills the size field with the file's length and shows the picture.
        QCOMPARE(m_a->text(QStringLiteral("txtUserPhotoFileSize")), QString::number(fileSize));
        QVERIFY(!m_a->window->findChild<QLabel *>(QStringLiteral("imgUserPhoto"))->pixmap().isNull());
        if (!sizeField.isEmpty())
            m_a->setText(QStringLiteral("txtUserPhotoFileSize"), sizeField);
        m_a->setText(QStringLiteral("txtEnrollNumber"), QStringLiteral("12"));
        // The returned list is dropped; the emptiness check after the click is meant to cover only
        // what cmdSetUserPhoto sends.
        m_a->sent();
        m_a->click(QStringLiteral("cmdSetUserPhoto"));
        if (message.isEmpty())
            QVERIFY(m_a->message().contains(QStringLiteral("holds only 1000 bytes")));
        else
            QCOMPARE(m_a->message(), message);
        if (sentSize == 0) {
            QVERIFY(m_a->sent().isEmpty());
            // Only the oversize file raises a question; the other refusals just set the message.
            QCOMPARE(m_a->asked.size(), fileSize > 8192 ? 1 : 0);
            if (fileSize > 8192)
                QCOMPARE(m_a->asked.first().text, QStringLiteral("Image file is too big!"));
            return;
        }
        // The picture is cleared so that a pixmap after Get proves the photo was read back and
        // loaded again.
        m_a->window->findChild<QLabel *>(QStringLiteral("imgUserPhoto"))->clear();
        m_a->click(QStringLiteral("cmdGetUserPhoto"));
        QCOMPARE(m_a->message(), QStringLiteral("GetUserPhotoData OK"));
        QCOMPARE(m_a->text(QStringLiteral("txtUserPhotoFileName")), m_a->window->photoFilePath());
        QVERIFY(!m_a->window->findChild<QLabel *>(QStringLiteral("imgUserPhoto"))->pixmap().isNull());
        QFile got(m_a->window->photoFilePath());
        QVERIFY(got.open(QIODevice::ReadOnly));
        const QByteArray gotBytes = got.readAll();
        // Get writes the terminal's whole 8192-byte buffer. With 2000 bytes sent, the first 2000
        // must match the file and the remaining 6192 must be zeros.
        QCOMPARE(gotBytes.size(), 8192); // always the whole buffer
        QCOMPARE(gotBytes.left(sentSize), photo.left(sentSize));
        QCOMPARE(gotBytes.mid(sentSize), QByteArray(8192 - sentSize, '\0'));

        m_a->click(QStringLiteral("cmdDeleteUserPhoto"));
        QCOMPARE(m_a->message(), QStringLiteral("DeleteUserPhotoData OK"));
        // Dropped for the same reason as before the Set click above.
        m_a->sent();
        m_a->click(QStringLiteral("cmdGetUserPhoto"));
        // After the delete, Get must not report success, and must clear both the picture and the
        // file name field.
        QVERIFY(m_a->message() != QStringLiteral("GetUserPhotoData OK"));
        QVERIFY(m_a->window->findChild<QLabel *>(QStringLiteral("imgUserPhoto"))->pixmap().isNull());
        QCOMPARE(m_a->text(QStringLiteral("txtUserPhotoFileName")), QString());
    }
};

// QTEST_MAIN builds the application and runs each private slot. initTestCase runs once first, and
// init/cleanup run around every test function and data row.
QTEST_MAIN(TestEnrolmentWindow)
#include "tst_enrolment_window.moc"
