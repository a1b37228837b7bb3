// frmDepartment, frmDaigong and frmScreenSaver against the emulator, each built from a context alone (no
// main window). A request recorder between the control and the emulator shows what was sent.

#include "tests/support/connectedterminal.h"
#include "personalise/departmentwindow.h"
#include "personalise/screensaverrequests.h"
#include "personalise/screensaverwindow.h"
#include "terminal/glyphs.h"
#include "tests/support/windowprobe.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>

using namespace kelvara;
using namespace kelvara::testsupport;
using kelvara::personalise::NameKind;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

// Drives the department and work-type name windows and the screen-saver window against an emulated
// terminal, started in init and stopped in cleanup for each test. Each test clicks buttons and
// then compares the window's message line, its fields and the operation codes that sent() returns.
// A bare sent() call drops what earlier steps recorded, so a later comparison sees only the step
// under test. Faults set on m_terminal make the emulator refuse an operation or drop a reply
// element, while m_boxes answers the windows' questions and records them. Names are placed on the
// terminal and read from it through the control directly, past the windows.
Q_DECLARE_METATYPE(NameKind)

namespace {

// Builds the expected recording for one operation sent a given number of times, each entry as its
// 16-bit code.
OpList repeated(Op op, int times)
{
    OpList out;
    for (int i = 0; i < times; ++i)
        out << quint16(op);
    return out;
}

// The expected recording of a batch has an EnableDevice before and after the requests; noDevice
// shows that when the first one is refused, neither the requests nor the closing EnableDevice
// follow.
OpList lockedRepeated(Op op, int times)
{
    return ops({Op::EnableDevice}) + repeated(op, times) + ops({Op::EnableDevice});
}

// The face and height the screen-saver window asks the glyphs to be drawn in.
terminal::GlyphFont glyphFont(int height = 0)
{
    terminal::GlyphFont font;
    font.faceName = personalise::kGlyphFaceName;
    // Height stays 0 unless a caller gives one; the Arabic test gives 20.
    font.height = height;
    return font;
}

QString slotName(NameKind kind, int slot)
{
    // The name is distinct per kind and slot, for example department slot 3 is "Bagian 3" and
    // work-type slot 3 is "Shift 3", so a read-back shows which slot of which kind landed where.
    return QStringLiteral("%1 %2").arg(kind == NameKind::Department ? u"Bagian" : u"Shift").arg(slot);
}

} // namespace

class TestPersonaliseWindows : public ToolWindowTest
{
    Q_OBJECT

    std::unique_ptr<personalise::DepartmentWindow> namesWindow(NameKind kind)
    {
        // The test owns the window, and the window is destroyed with the pointer when the test
        // ends.
        return ownedWindow<personalise::DepartmentWindow>(kind);
    }

    // Names on the terminal, set past the windows.
    void putNames(NameKind kind)
    {
        // Writes every slot at its kind's terminal index, then drops the recorded operations so
        // they never appear in a test's own comparison.
        for (int slot = 0; slot < personalise::kNameSlots; ++slot)
            QVERIFY(control().SetDepartName(1, personalise::terminalIndex(kind, slot), qint32(kind),
                                            slotName(kind, slot)));
        sent();
    }

    QStringList terminalNames(NameKind kind)
    {
        QStringList names;
        for (int slot = 0; slot < personalise::kNameSlots; ++slot) {
            QString name;
            // Reads at the same index putNames used, so entry n of the list is slot n of the kind.
            control().GetDepartName(1, personalise::terminalIndex(kind, slot), qint32(kind), name);
            names << name;
        }
        // Drops the reads so they are not counted as operations the window sent.
        sent();
        return names;
    }

    static QString line(QWidget &w, int row)
    {
        // Returns the row text as the list's model shows it, for example "[No.] 00  [Name] Umum"
        // after a read.
        return child<QListView>(w, QStringLiteral("lstDepart"))->model()->index(row, 0).data().toString();
    }

    static void select(QWidget &w, int row)
    {
        auto *view = child<QListView>(w, QStringLiteral("lstDepart"));
        // Making a row current is what fills txtDepart with that slot's name and picks the slot
        // that cmdUpdate changes.
        view->setCurrentIndex(view->model()->index(row, 0));
    }

private Q_SLOTS:
    // Each test gets a fresh emulator, so names and faults from one test do not reach the next.
    void init() { startTerminal(); }
    void cleanup() { stopTerminal(); }

    void nameWindows_data()
    {
        QTest::addColumn<NameKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("first");
        QTest::newRow("departments") << NameKind::Department << "frmDepartment"
                                     << "Depart Management"
                                     << "[No.] 00  [Name] ";
        QTest::newRow("work types") << NameKind::WorkType << "frmDaigong"
                                    << "Daigong Depart"
                                    << "[No.] 01  [Name] ";
    }

    void nameWindows()
    {
        QFETCH(NameKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, first);
        auto w = namesWindow(kind);
        QCOMPARE(w->objectName(), name);
        QCOMPARE(w->windowTitle(), caption);
        for (const char *b : {"cmdUpdate", "cmdRead", "cmdWrite", "cmdExit"})
            QVERIFY(child<QPushButton>(*w, QString::fromLatin1(b)));
        QCOMPARE(child<QLabel>(*w, QStringLiteral("Label1"))->text(), QStringLiteral("Department Name"));
        QVERIFY(child<QLineEdit>(*w, QStringLiteral("txtDepart")));
        auto *view = child<QListView>(*w, QStringLiteral("lstDepart"));
        QAbstractItemModelTester tester(view->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // There is one row per slot, twenty in all, and each name is empty until cmdRead.
        QCOMPARE(view->model()->rowCount(), 20);
        QCOMPARE(line(*w, 0), first);

        // The first line is the terminal's index 0 of kind 0, or index 1 of kind 1.
        QVERIFY(control().SetDepartName(1, kind == NameKind::Department ? 0 : 1, qint32(kind),
                                        QStringLiteral("Umum")));
        sent();
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        QCOMPARE(line(*w, 0), first + QStringLiteral("Umum"));
        // A read sends one GetDepartName per slot, all twenty inside one EnableDevice pair.
        QCOMPARE(sent(), lockedRepeated(Op::GetDepartName, 20));
        select(*w, 0);
        QCOMPARE(child<QLineEdit>(*w, QStringLiteral("txtDepart"))->text(), QStringLiteral("Umum"));
    }

    // Each opening shows the window as it loads, whatever the visit before left: the name list emptied,
    // the font fields' first values.
    void reopensInLoadState()
    {
        putNames(NameKind::Department);
        // Opening through the tool table, as a caller of the tools would, lets reopened close the
        // first instance and build a new one from the same factory.
        frame::ToolWindowTable table(*m_context, nullptr);
        table.add(QStringLiteral("cmdDepart"), [](const frame::ToolContext &c) {
            return new personalise::DepartmentWindow(c, NameKind::Department);
        });
        table.add(QStringLiteral("cmdScreenSaver"),
                  [](const frame::ToolContext &c) { return new personalise::ScreenSaverWindow(c); });
        // reopened runs the lambda on the first opening and returns the second opening, or null,
        // which the check below reports as a window that was not unloaded.
        QWidget *names = reopened(table, QStringLiteral("cmdDepart"), [&](QWidget &first) {
            QVERIFY(click(first, QStringLiteral("cmdRead")));
            QCOMPARE(line(first, 0), QStringLiteral("[No.] 00  [Name] Bagian 0"));
        });
        QVERIFY2(names, "the closed window was not unloaded");
        // The second opening has not read, so the name is empty again and the message line shows
        // its initial text.
        QCOMPARE(line(*names, 0), QStringLiteral("[No.] 00  [Name] "));
        QCOMPARE(message(*names), QStringLiteral("Message"));

        // These are the loaded values: font height 20, width 11, weight 700 and empty texts. The
        // first visit changes the height and both texts, so any of them carried over would show in
        // the mismatch.
        const QStringList atLoad = {"txtFontHeight=20", "txtFontWidth=11", "txtFontWeight=700",
                                    "txtSleepMsg=",     "txtCompanyName=", "lblMessage=Message"};
        QWidget *saver = reopened(table, QStringLiteral("cmdScreenSaver"), [&](QWidget &first) {
            QVERIFY(setControls(first, {"txtFontHeight=30", "txtSleepMsg=Halo", "txtCompanyName=Kelvara"}));
            QVERIFY(click(first, QStringLiteral("cmdGetGlyphSize")));
        });
        QVERIFY2(saver, "the closed window was not unloaded");
        QCOMPARE(controlMismatch(*saver, atLoad), QString());
        // Drops the glyph-size request made during the first visit.
        sent();
    }

    // At its first size every caption shows whole.
    void captionsWhole_data()
    {
        QTest::addColumn<int>("window"); // a name kind, or -1 the screen saver
        QTest::newRow("departments") << int(NameKind::Department);
        QTest::newRow("work types") << int(NameKind::WorkType);
        QTest::newRow("screen saver") << -1;
    }

    void captionsWhole()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w;
        if (window < 0)
            w = ownedWindow<personalise::ScreenSaverWindow>();
        else
            w = namesWindow(NameKind(window));
        // The window is shown at its first size so the captions are measured in the layout a user
        // first sees; the failure message lists every cut text.
        w->show();
        QVERIFY2(cutTexts(*w).isEmpty(), qPrintable(cutTexts(*w).join(u"; ")));
        saveScreenshot(*w, w->objectName());
    }

    void readFailingForOneSlot_data()
    {
        QTest::addColumn<NameKind>("kind");
        QTest::newRow("departments") << NameKind::Department;
        QTest::newRow("work types") << NameKind::WorkType;
    }

    void readFailingForOneSlot()
    {
        QFETCH(NameKind, kind);
        putNames(kind);
        // The emulator refuses only the read at slot 5's terminal index, which is 5 for
        // departments and 6 for work types.
        QVERIFY(m_terminal->setFault(Fault::RefuseArgument, qint32(Op::GetDepartName),
                                     personalise::terminalIndex(kind, 5)));
        auto w = namesWindow(kind);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        QCOMPARE(message(*w), QStringLiteral("ERR_NON_CARRYOUT"));
        QCOMPARE(sent(), lockedRepeated(Op::GetDepartName, 20)); // the slots after 5 are read too
        for (int slot = 0; slot < personalise::kNameSlots; ++slot)
            QCOMPARE(w->names().at(slot), slot == 5 ? QString() : slotName(kind, slot));
        QVERIFY(line(*w, 5).endsWith(QStringLiteral("[Name] ")));

        // Slot 5 is not known, so writing would empty it on the terminal: the window asks.
        m_boxes.answer(QMessageBox::No);
        // Answered No, the question is asked once and nothing at all is sent, not even
        // EnableDevice.
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked().size(), 1);
        QCOMPARE(sent(), OpList());
    }

    void writeFailingAtSlot3()
    {
        putNames(NameKind::Department);
        auto w = namesWindow(NameKind::Department);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        sent();
        for (int slot = 0; slot < personalise::kNameSlots; ++slot) {
            select(*w, slot);
            child<QLineEdit>(*w, QStringLiteral("txtDepart"))->setText(QStringLiteral("Baru %1").arg(slot));
            // Each slot gets "Baru n" in the window only.
            QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        }
        QCOMPARE(sent(), OpList()); // Update stays in the window
        // Department indexes equal their slots, so this fault refuses the write of slot 3.
        QVERIFY(m_terminal->setFault(Fault::RefuseArgument, qint32(Op::SetDepartName), 3));
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(*w),
                 QStringLiteral("Slots 00 to 02 were written; slot 03 was refused (ERR_NON_CARRYOUT), "
                                "and it and the later slots keep the terminal's names."));
        // Slots 0 to 3 are sent, slot 3 is refused, and no write follows the refusal.
        QCOMPARE(sent(), lockedRepeated(Op::SetDepartName, 4)); // stops at once
        // Clears the fault so the read-back below is not refused.
        QVERIFY(m_terminal->setFault(Fault::None));
        const QStringList onTerminal = terminalNames(NameKind::Department);
        // Slots 0 to 2 hold the new names, and slots 3 to 19 keep "Bagian n".
        for (int slot = 0; slot < personalise::kNameSlots; ++slot)
            QCOMPARE(onTerminal.at(slot),
                     slot < 3 ? QStringLiteral("Baru %1").arg(slot) : slotName(NameKind::Department, slot));
    }

    void updateStaysLocal()
    {
        putNames(NameKind::WorkType);
        auto w = namesWindow(NameKind::WorkType);
        QVERIFY(click(*w, QStringLiteral("cmdUpdate"))); // nothing selected: nothing happens
        // QStringList(20) is twenty empty strings: the window has not read, and an Update with no
        // row selected left the names as they were.
        QCOMPARE(w->names(), QStringList(20));
        select(*w, 2);
        child<QLineEdit>(*w, QStringLiteral("txtDepart"))->setText(QStringLiteral("Malam"));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        // Work-type slot 2 is shown as number 03.
        QCOMPARE(line(*w, 2), QStringLiteral("[No.] 03  [Name] Malam"));
        QVERIFY(click(*w, QStringLiteral("cmdExit")));
        QCOMPARE(sent(), OpList());
        // The terminal still holds the name putNames wrote.
        QCOMPARE(terminalNames(NameKind::WorkType).at(2), slotName(NameKind::WorkType, 2));
    }

    void unreadNamesAskBeforeWriting()
    {
        putNames(NameKind::Department);
        auto w = namesWindow(NameKind::Department);
        QVERIFY(click(*w, QStringLiteral("cmdWrite"))); // the default answer is No
        const QStringList asked = m_boxes.takeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().contains(QStringLiteral("department names")));
        // With the default No, the window reports that nothing was written and sends nothing.
        QCOMPARE(message(*w), QStringLiteral("Nothing was written."));
        QCOMPARE(sent(), OpList());
        m_boxes.answer(QMessageBox::Yes);
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked().size(), 1);
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        // Answering Yes writes the window's names as they are.
        QCOMPARE(sent(), lockedRepeated(Op::SetDepartName, 20));
        // Twenty empty names replace the ones putNames wrote, because the window never read.
        QCOMPARE(terminalNames(NameKind::Department), QStringList(20));
    }

    void screenSaverControls()
    {
        personalise::ScreenSaverWindow w(*m_context);
        QCOMPARE(w.objectName(), QStringLiteral("frmScreenSaver"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Screen Saver Settings"));
        const QStringList controls = {"lblCompanyName=Company Name:",
                                      "lblCustomerName=Customer Name:",
                                      "cmdGetCustomerInfo=Get Customer Info",
                                      "cmdSetCustomerInfo=Set Customer Info",
                                      "lblSleepMsg=Sleep Message:",
                                      "cmdGetSleepMsg=Get Sleep Message",
                                      "cmdSetSleepMsg=Set Sleep Message",
                                      "Label1=Glyph Width:",
                                      "Label2=Glyph Height:",
                                      "cmdGetGlyphSize=Get Glyph Size",
                                      "Label3=Font Height:",
                                      "txtFontHeight=20",
                                      "Label4=Font Width:",
                                      "txtFontWidth=11",
                                      "Label5=Font Weight:",
                                      "txtFontWeight=700",
                                      "chkItalic=Italic",
                                      "chkUnderline=Underline",
                                      "chkStrikeOut=StrikeOut",
                                      "chkDebugOut=DebugOut",
                                      "cmdDebugOutFileBrowse=...",
                                      "lblMessage=Message",
                                      "cmdExit=Exit"};
        // controlMismatch returns an empty string when each "objectName=text" pair matches a
        // control in the window.
        QCOMPARE(controlMismatch(w, controls), QString());
    }

    void customerInfo()
    {
        personalise::ScreenSaverWindow w(*m_context);
        child<QLineEdit>(w, QStringLiteral("txtCompanyName"))->setText(QStringLiteral("Pemkab Kelvara"));
        child<QLineEdit>(w, QStringLiteral("txtCustomerName"))->setText(QStringLiteral("Dinas Kesehatan"));
        QVERIFY(click(w, QStringLiteral("cmdSetCustomerInfo")));
        QCOMPARE(message(w), QStringLiteral("SetCustomerInfo OK"));
        // Sends one ExecuteXml request inside the EnableDevice pair.
        QCOMPARE(sent(), locked({Op::ExecuteXml}));

        // A second window does the reading, so the values it shows come from the terminal and not
        // from the first window's fields.
        personalise::ScreenSaverWindow reader(*m_context);
        QVERIFY(click(reader, QStringLiteral("cmdGetCustomerInfo")));
        QCOMPARE(message(reader), QStringLiteral("GetCustomerInfo OK"));
        QCOMPARE(child<QLineEdit>(reader, QStringLiteral("txtCompanyName"))->text(),
                 QStringLiteral("Pemkab Kelvara"));
        QCOMPARE(child<QLineEdit>(reader, QStringLiteral("txtCustomerName"))->text(),
                 QStringLiteral("Dinas Kesehatan"));
        QCOMPARE(sent(), locked({Op::ExecuteXml}));

        // A name XML cannot carry is refused before anything is sent.
        child<QLineEdit>(w, QStringLiteral("txtCustomerName"))->setText(QStringLiteral("bad\x01name"));
        QVERIFY(click(w, QStringLiteral("cmdSetCustomerInfo")));
        QCOMPARE(message(w), QStringLiteral("ERR_INVALID_PARAM"));
        // The invalid character is caught after the device is enabled: the pair is sent, but no
        // request comes between them.
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::EnableDevice}));
    }

    void parseErrors_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("omitted"); // position of the reply element left out
        QTest::addColumn<QString>("expected");
        // Replies begin with RESPONSE, MSGTYPE and MachineID.
        QTest::newRow("company name")
            << "cmdGetCustomerInfo" << 3 << "GetCustomerInfo(Company Name) - XML Parse Error!";
        QTest::newRow("customer name")
            << "cmdGetCustomerInfo" << 4 << "GetCustomerInfo(Customer Name) - XML Parse Error!";
        QTest::newRow("sleep message") << "cmdGetSleepMsg" << 3 << "GetSleepMessage - XML Parse Error!";
        QTest::newRow("glyph width") << "cmdGetGlyphSize" << 3 << "GetSleepMsgGlyphSize - XML Parse Error!";
        QTest::newRow("glyph height") << "cmdGetGlyphSize" << 4 << "GetSleepMsgGlyphSize - XML Parse Error!";
    }

    void parseErrors()
    {
        QFETCH(QString, button);
        QFETCH(int, omitted);
        QFETCH(QString, expected);
        // The reply leaves out the element at this position; 3 is the first element after the
        // header and 4 the second.
        QVERIFY(m_terminal->setFault(Fault::OmitXmlElement, omitted));
        personalise::ScreenSaverWindow w(*m_context);
        const QStringList fields = {"txtCompanyName", "txtCustomerName", "txtSleepMsg", "txtGlyphWidth",
                                    "txtGlyphHeight"};
        for (const QString &field : fields)
            child<QLineEdit>(w, field)->setText(QStringLiteral("before"));
        QVERIFY(click(w, button));
        QCOMPARE(message(w), expected);
        for (const QString &field : fields)
            QCOMPARE(child<QLineEdit>(w, field)->text(), QStringLiteral("before"));
        // The request still goes out once; only its reply is short.
        QCOMPARE(sent(), locked({Op::ExecuteXml}));
    }

    void glyphSize()
    {
        personalise::ScreenSaverWindow w(*m_context);
        QVERIFY(click(w, QStringLiteral("cmdGetGlyphSize")));
        QCOMPARE(message(w), QStringLiteral("GetSleepMsgGlyphSize OK"));
        // The emulator answers with a 16 by 24 glyph.
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtGlyphWidth"))->text(), QStringLiteral("16"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtGlyphHeight"))->text(), QStringLiteral("24"));
    }

    void sleepMessage_data()
    {
        QTest::addColumn<bool>("debugOut");
        QTest::addColumn<bool>("withPath");
        QTest::newRow("no debug picture") << false << true;
        QTest::newRow("debug picture") << true << true;
        QTest::newRow("box without a path") << true << false;
    }

    // The glyph size is asked first; the glyph fields are neither read nor changed; the debug picture is
    // written only with the box checked and a path given.
    void sleepMessage()
    {
        QFETCH(bool, debugOut);
        QFETCH(bool, withPath);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("glyphs.bmp"));
        personalise::ScreenSaverWindow w(*m_context);
        child<QLineEdit>(w, QStringLiteral("txtSleepMsg"))->setText(QStringLiteral("Selamat pagi"));
        // The glyph fields hold values that could not serve as a size, which shows that the window
        // uses the size it asks for and not these fields.
        child<QLineEdit>(w, QStringLiteral("txtGlyphWidth"))->setText(QStringLiteral("99"));
        child<QLineEdit>(w, QStringLiteral("txtGlyphHeight"))->setText(QStringLiteral("abc"));
        child<QCheckBox>(w, QStringLiteral("chkDebugOut"))->setChecked(debugOut);
        child<QLineEdit>(w, QStringLiteral("txtDebugOutputFile"))->setText(withPath ? picture : QString());
        QVERIFY(click(w, QStringLiteral("cmdSetSleepMsg")));
        QCOMPARE(message(w), QStringLiteral("SetSleepMessage OK"));
        // Sends two requests: the glyph size first, then the message.
        QCOMPARE(sent(), locked({Op::ExecuteXml, Op::ExecuteXml}));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtGlyphWidth"))->text(), QStringLiteral("99"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtGlyphHeight"))->text(), QStringLiteral("abc"));
        // "Selamat pagi" has 12 characters, so the picture is 12 cells 16 pixels wide, 192 by 24.
        const QImage image(picture);
        if (debugOut && withPath) {
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), QSize(16 * 12, 24)); // one 16 x 24 glyph per character
        } else {
            // Without both the box and a path, no picture is written and no file is left behind.
            QVERIFY(!QFile::exists(picture));
        }

        QVERIFY(click(w, QStringLiteral("cmdGetSleepMsg")));
        QCOMPARE(message(w), QStringLiteral("GetSleepMessage OK"));
        // The message read back matches the text that was sent.
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtSleepMsg"))->text(), QStringLiteral("Selamat pagi"));
    }

    void sleepMessageWithoutGlyphSize()
    {
        // The emulator refuses ExecuteXml, so the glyph-size request, which comes first, fails.
        QVERIFY(m_terminal->setFault(Fault::RefuseOp, qint32(Op::ExecuteXml), 5));
        personalise::ScreenSaverWindow w(*m_context);
        child<QLineEdit>(w, QStringLiteral("txtSleepMsg"))->setText(QStringLiteral("Halo"));
        QVERIFY(click(w, QStringLiteral("cmdSetSleepMsg")));
        QCOMPARE(message(w), QStringLiteral("ERR_NON_CARRYOUT"));
        QCOMPARE(sent(), locked({Op::ExecuteXml})); // the message itself is never sent
    }

    // Texts the terminal cannot keep or the fonts cannot draw, and font fields that are no number in their
    // range: refused with the field and its limit named, and nothing reaches the terminal.
    void screenSaverRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("company name of 129")
            << "txtCompanyName" << QString(129, u'c') << "cmdSetCustomerInfo"
            << "Company Name holds at most 128 characters, not 129; nothing was sent.";
        QTest::newRow("customer name of 200")
            << "txtCustomerName" << QString(200, u'k') << "cmdSetCustomerInfo"
            << "Customer Name holds at most 128 characters, not 200; nothing was sent.";
        QTest::newRow("sleep message of 257")
            << "txtSleepMsg" << QString(257, u'x') << "cmdSetSleepMsg"
            << "Sleep Message holds at most 256 characters, not 257; nothing was sent.";
        const QString noGlyph = QString::fromUcs4(U"\U0010FFFD");
        QTest::newRow("a character no font draws")
            << "txtSleepMsg" << QStringLiteral("Halo ") + noGlyph << "cmdSetSleepMsg"
            << QStringLiteral("Sleep Message: no installed font can draw U+10FFFD \"%1\"; nothing was sent.")
                   .arg(noGlyph);
        QTest::newRow("font height with a unit")
            << "txtFontHeight"
            << "20px"
            << "cmdSetSleepMsg"
            << "Font Height must be a number from -256 to 256, not \"20px\".";
        QTest::newRow("font weight beyond 1000")
            << "txtFontWeight"
            << "1200"
            << "cmdSetSleepMsg"
            << "Font Weight must be a number from 0 to 1000, not \"1200\".";
        QTest::newRow("font width negative") << "txtFontWidth"
                                             << "-1"
                                             << "cmdSetSleepMsg"
                                             << "Font Width must be a number from 0 to 256, not \"-1\".";
    }

    void screenSaverRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, refusal);
        personalise::ScreenSaverWindow w(*m_context);
        // A valid sleep message is set so that the font-field rows fail only on the field under
        // test.
        child<QLineEdit>(w, QStringLiteral("txtSleepMsg"))->setText(QStringLiteral("Halo"));
        child<QLineEdit>(w, field)->setText(text);
        QVERIFY(click(w, button));
        QCOMPARE(message(w), refusal);
        // A refused text stops before the device is enabled, so not even EnableDevice is sent.
        QCOMPARE(sent(), OpList());
        // At the limit it goes through.
        if (text.size() > 128) {
            // Only the length rows are longer than 128. They are cut to their limit, 256 for the
            // sleep message and 128 for the names, and must then be sent.
            child<QLineEdit>(w, field)->setText(text.left(field == u"txtSleepMsg" ? 256 : 128));
            QVERIFY(click(w, button));
            QVERIFY2(message(w).endsWith(QStringLiteral(" OK")), qPrintable(message(w)));
            QVERIFY(!sent().isEmpty());
        }
    }

    // A name of 65 characters in any slot: nothing at all is written, and the slot and limit are named.
    void departmentNameTooLong()
    {
        putNames(NameKind::Department);
        auto w = namesWindow(NameKind::Department);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        sent();
        select(*w, 7);
        // Puts 65 d's in slot 7 only; the other slots keep the names that were read.
        child<QLineEdit>(*w, QStringLiteral("txtDepart"))->setText(QString(65, u'd'));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(
            message(*w),
            QStringLiteral("The name of slot 07 holds at most 64 characters, not 65; nothing was sent."));
        // The limit is checked over all slots before writing, so slots 0 to 6 are not written
        // either.
        QCOMPARE(sent(), OpList());
        QCOMPARE(terminalNames(NameKind::Department).at(7), slotName(NameKind::Department, 7));

        // Slot 7 is still selected, so Update puts 64 characters, the limit, into the same slot.
        child<QLineEdit>(*w, QStringLiteral("txtDepart"))->setText(QString(64, u'd'));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        QCOMPARE(terminalNames(NameKind::Department).at(7), QString(64, u'd'));
    }

    // The fonts the setup installs draw the scripts the users write: every character has a glyph in an
    // installed family, so a name or a sleep message in it shows without a missing-glyph box.
    void scriptsHaveFonts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin") << QStringLiteral("Ñandú Çelik Łódź");
        QTest::newRow("Thai") << QStringLiteral("สมชาย ใจดี");
        QTest::newRow("Arabic") << QStringLiteral("محمد عبد الله");
        QTest::newRow("Chinese") << QStringLiteral("王小明");
        QTest::newRow("Japanese") << QStringLiteral("さくら カタカナ");
        QTest::newRow("Korean") << QStringLiteral("김민준");
    }

    void scriptsHaveFonts()
    {
        QFETCH(QString, text);
        const QStringList families = QFontDatabase::families();
        // toUcs4 gives whole code points, so a character outside the Basic Multilingual Plane is
        // tested as one character and not as two surrogates.
        for (const char32_t c : text.toUcs4()) {
            if (QChar::isSpace(c))
                continue;
            const bool covered = std::any_of(families.begin(), families.end(), [c](const QString &family) {
                // inFontUcs4 tells whether that family has a glyph for the code point; one
                // covering family is enough.
                return QFontMetrics(QFont(family)).inFontUcs4(c);
            });
            QVERIFY2(covered,
                     qPrintable(terminal::characterName(c) + QStringLiteral(" has no installed font")));
        }
        // The glyph renderer, using the window's face, must also find every character drawable.
        QCOMPARE(terminal::firstUndrawable(text, glyphFont()), std::nullopt);

        personalise::ScreenSaverWindow w(*m_context);
        child<QLineEdit>(w, QStringLiteral("txtSleepMsg"))->setText(text);
        QVERIFY(click(w, QStringLiteral("cmdSetSleepMsg")));
        QCOMPARE(message(w), QStringLiteral("SetSleepMessage OK"));
        // Both the glyph size and the message are sent, so the text passed the window's checks.
        QCOMPARE(sent(), locked({Op::ExecuteXml, Op::ExecuteXml}));
    }

    // Arabic is shaped as one line before it is cut into cells: the letters take their joined forms and
    // the cells follow the line from the left, so "با" (beh, then alef) shows the tall alef in the left
    // cell and the low beh in the right one, not the letters alone in the order typed.
    void arabicIsShapedBeforeCutting()
    {
        // A 16-pixel row fills two bytes, so a 24-row glyph is 48 bytes and cell n starts at byte
        // 48n.
        const int width = 16, height = 24, glyphBytes = height * 2;
        terminal::GlyphError error = terminal::GlyphError::None;
        const auto joined =
            terminal::renderGlyphs(QStringLiteral("با"), width, height, glyphFont(20), &error);
        QVERIFY(joined);
        QCOMPARE(joined->count, 2);
        const auto inkInTopThird = [&](const QByteArray &bits, int cell) {
            // The first 16 bytes of a cell are its top 8 rows, one third of 24.
            const QByteArray top = bits.mid(cell * glyphBytes, glyphBytes / 3);
            return std::any_of(top.begin(), top.end(), [](char b) { return b != 0; });
        };
        const auto inkAnywhere = [&](const QByteArray &bits, int cell) {
            const QByteArray glyph = bits.mid(cell * glyphBytes, glyphBytes);
            return std::any_of(glyph.begin(), glyph.end(), [](char b) { return b != 0; });
        };
        QVERIFY(inkAnywhere(joined->bits, 0));
        QVERIFY(inkAnywhere(joined->bits, 1));
        QVERIFY2(inkInTopThird(joined->bits, 0), "the alef belongs in the left cell");
        QVERIFY2(!inkInTopThird(joined->bits, 1), "the beh belongs in the right cell");

        // The beh joined to what follows is not the beh standing alone.
        const auto alone = terminal::renderGlyphs(QStringLiteral("ب"), width, height, glyphFont(20), &error);
        QVERIFY(alone);
        // The lone beh is compared with the right cell of the joined pair, where the beh sits.
        QVERIFY(alone->bits != joined->bits.mid(glyphBytes, glyphBytes));
    }

    void noDevice()
    {
        // Enabling the device is refused, so every button must stop at that first step.
        QVERIFY(m_terminal->setFault(Fault::RefuseOp, qint32(Op::EnableDevice), 1));
        personalise::ScreenSaverWindow w(*m_context);
        for (const char *b : {"cmdGetCustomerInfo", "cmdSetCustomerInfo", "cmdGetGlyphSize", "cmdGetSleepMsg",
                              "cmdSetSleepMsg"}) {
            QVERIFY(click(w, QString::fromLatin1(b)));
            QCOMPARE(message(w), QStringLiteral("No Device"));
            QCOMPARE(sent(), ops({Op::EnableDevice})); // no request, no release
        }
        auto names = namesWindow(NameKind::Department);
        QVERIFY(click(*names, QStringLiteral("cmdRead")));
        // The name window's read stops the same way, after the one refused EnableDevice.
        QCOMPARE(message(*names), QStringLiteral("No Device"));
        QCOMPARE(sent(), ops({Op::EnableDevice}));
    }
};

QTEST_MAIN(TestPersonaliseWindows)
#include "tst_personalise_windows.moc"
