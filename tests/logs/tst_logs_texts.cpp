// The widget-free part of the log window: the verify-mode split and its texts, the cells of both record
// kinds, where an attendance read puts record n, and the grid model as a view sees it.

#include "logs/gridplan.h"
#include "logs/loggridmodel.h"
#include "logs/logrecords.h"
#include "logs/verifymode.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace kelvara::logs;

// Checks the widget-free pieces behind the log grids, without a window. VerifyMode::split takes a
// packed verify mode apart by truncating division into kind, in/out, anti-passback and work code,
// and verifyModeText joins the first three into the VeriMode text. attendanceCell, managementCell
// and the header functions give a row's nine cells by column index. gridSlot, firstNumberOf,
// gridsShown and readLimit place running record numbers across three grids. LogGridModel is then
// driven through an attendance read and a management read under QAbstractItemModelTester, and
// Q_DECLARE_METATYPE lets AttendanceRecord be a data column.
Q_DECLARE_METATYPE(kelvara::logs::AttendanceRecord)

class TestLogsTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Kind is value % 256 and in/out the next % 256. Anti-passback is the remainder % 4 and work
    // code what is left. For example 852225 is 0xD0101: the low 16 bits are 257, so kind 1 and
    // in/out 1, and 13 above them gives anti-passback 13 % 4 = 1 and work code 13 / 4 = 3.
    void split_data()
    {
        QTest::addColumn<qint32>("packed");
        QTest::addColumn<qint32>("kind");
        QTest::addColumn<qint32>("inOut");
        QTest::addColumn<qint32>("antiPassback");
        QTest::addColumn<qint32>("workCode");
        QTest::newRow("zero") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("852225 = D0101") << 852225 << 1 << 1 << 1 << 3;
        QTest::newRow("all bits of kind and in/out") << 0xFFFF << 255 << 255 << 0 << 0;
        QTest::newRow("anti-passback 3") << 0x30000 << 0 << 0 << 3 << 0;
        // 0x7FFFFFFF fills every part: 255 and 255, then 0x7FFF above bit 16 gives 3 and 0x7FFF /
        // 4 = 8191.
        QTest::newRow("largest work code") << 0x7FFFFFFF << 255 << 255 << 3 << 8191;
        // Truncating division: each part keeps the sign of the value, not its two's complement bits.
        QTest::newRow("-1") << -1 << -1 << 0 << 0 << 0;
        // -257 % 256 = -1 for kind; -257 / 256 = -1, whose remainder -1 is in/out; nothing is left
        // above.
        QTest::newRow("-257") << -257 << -1 << -1 << 0 << 0;
        QTest::newRow("-65536") << -65536 << 0 << 0 << -1 << 0;
        // -852225 / 65536 truncates to -13, so anti-passback is -13 % 4 = -1 and work code -13 / 4
        // = -3.
        QTest::newRow("-852225") << -852225 << -1 << -1 << -1 << -3;
        // The minimum is -32768 × 65536, so both bytes and anti-passback are 0 and the work code
        // is -32768 / 4 = -8192.
        QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << 0 << 0 << 0 << -8192;
    }

    void split()
    {
        QFETCH(qint32, packed);
        QFETCH(qint32, kind);
        QFETCH(qint32, inOut);
        QFETCH(qint32, antiPassback);
        QFETCH(qint32, workCode);
        // All four parts are compared at once, so VerifyMode needs an equality operator.
        QCOMPARE(VerifyMode::split(packed), (VerifyMode{kind, inOut, antiPassback, workCode}));
    }

    // The text is a kind word, then for credential kinds an underscore and the in/out word, then
    // the anti-passback word in brackets. Kinds 51, 101 and 151 read FP, and 2, 52, 53, 102, 103,
    // 152 and 153 read Password.
    void modeText_data()
    {
        QTest::addColumn<qint32>("kind");
        QTest::addColumn<qint32>("inOut");
        QTest::addColumn<qint32>("antiPassback");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, qint32 kind, qint32 inOut, qint32 ap, const char *text) {
            QTest::newRow(name) << kind << inOut << ap << QString::fromLatin1(text);
        };
        row("FP+ID duty on", 0, 0, 0, "FP+ID_DutyOn");
        row("FP duty off AP in", 1, 1, 1, "FP_DutyOff(AP_In)");
        row("51 FP", 51, 2, 0, "FP_OverOn");
        row("101 FP", 101, 3, 0, "FP_OverOff");
        row("151 FP", 151, 4, 0, "FP_GoIn");
        row("2 Password", 2, 5, 0, "Password_GoOut");
        row("52 Password", 52, 0, 0, "Password_DutyOn");
        row("53 Password", 53, 0, 2, "Password_DutyOn(AP_Out)");
        row("102 Password", 102, 1, 0, "Password_DutyOff");
        row("103 Password", 103, 1, 0, "Password_DutyOff");
        row("152 Password", 152, 1, 0, "Password_DutyOff");
        row("153 Password", 153, 1, 0, "Password_DutyOff");
        row("3 Card", 3, 0, 0, "Card_DutyOn");
        row("4 FP+Card", 4, 0, 0, "FP+Card_DutyOn");
        row("5 FP+Pwd", 5, 0, 0, "FP+Pwd_DutyOn");
        row("6 Card+Pwd", 6, 0, 0, "Card+Pwd_DutyOn");
        row("7 FP+Card+Pwd", 7, 0, 0, "FP+Card+Pwd_DutyOn");
        // In/out 6 has no word, so the underscore is dropped too and only the kind is shown.
        row("in/out 6 adds nothing", 1, 6, 0, "FP");
        // Anti-passback 3 has no word: only 1 (AP_In) and 2 (AP_Out) add brackets.
        row("anti-passback 3 adds nothing", 1, 0, 3, "FP_DutyOn");
        // Door and alarm kinds carry no in/out suffix, but the anti-passback one.
        row("10 Hand Lock", 10, 1, 0, "Hand Lock");
        row("11 Prog Lock", 11, 0, 1, "Prog Lock(AP_In)");
        row("12 Prog Open", 12, 0, 0, "Prog Open");
        row("13 Prog Close", 13, 0, 0, "Prog Close");
        row("14 Auto Recover", 14, 0, 0, "Auto Recover");
        row("20 Lock Over", 20, 0, 0, "Lock Over");
        row("21 Illegal Open", 21, 0, 0, "Illegal Open");
        row("22 Duress alarm", 22, 0, 0, "Duress alarm");
        row("23 Tamper detect", 23, 0, 0, "Tamper detect");
        // A kind with no word shows -- and still takes the anti-passback bracket, but never an
        // in/out suffix, as 54 with in/out 1 shows.
        row("8 unknown, AP out", 8, 0, 2, "--(AP_Out)");
        row("54 unknown with in/out", 54, 1, 0, "--");
        row("150 unknown", 150, 1, 0, "--");
        row("negative parts", -1, -1, -1, "--");
    }

    void modeText()
    {
        QFETCH(qint32, kind);
        QFETCH(qint32, inOut);
        QFETCH(qint32, antiPassback);
        QFETCH(QString, text);
        // The work code is left 0 here; the attendance row shows it in a column of its own.
        QCOMPARE(verifyModeText(VerifyMode{kind, inOut, antiPassback, 0}), text);
    }

    // A record is photo, enrolment, machine, packed verify mode, then year to second. Cell 0 is
    // the running number passed in (12), cell 6 the work code split from the mode, and the last
    // two cells stay empty.
    void attendanceRow_data()
    {
        QTest::addColumn<AttendanceRecord>("record");
        QTest::addColumn<QStringList>("cells");
        // 852225 gives work code 3 in column 6; the date drops the seconds (9).
        QTest::newRow("the example") << AttendanceRecord{7, 1001, 1, 852225, 2024, 3, 5, 8, 7, 9}
                                     << QStringList{
                                            "12", "7", "1001", "1", "FP_DutyOff(AP_In)", "2024/03/05 08:07",
                                            "3",  "",  ""};
        // Photo -1 reads No Photo, and a zero work code leaves its cell empty.
        QTest::newRow("no photo, work code 0")
            << AttendanceRecord{-1, 5, 2, 0, 2023, 12, 31, 23, 59, 59}
            << QStringList{"12", "No Photo", "5", "2", "FP+ID_DutyOn", "2023/12/31 23:59", "", "", ""};
        // 8 + 0x20000 is kind 8 with anti-passback 2. Year 999 is shown unpadded while month and
        // day get two digits.
        QTest::newRow("photo 0 is a photo")
            << AttendanceRecord{0, 5, 2, 8 + 0x20000, 999, 1, 2, 0, 0, 0}
            << QStringList{"12", "0", "5", "2", "--(AP_Out)", "999/01/02 00:00", "", "", ""};
        // Only -1 means no photo: -2 is shown as its number. The negative work code -3 is shown as
        // it is.
        QTest::newRow("negative verify mode")
            << AttendanceRecord{-2, -5, 1, -852225, 2024, 3, 5, 8, 7, 0}
            << QStringList{"12", "-2", "-5", "1", "--", "2024/03/05 08:07", "-3", "", ""};
    }

    void attendanceRow()
    {
        QFETCH(AttendanceRecord, record);
        QFETCH(QStringList, cells);
        QStringList shown;
        for (int c = 0; c < kGridColumns; ++c)
            shown << attendanceCell(record, 12, c);
        QCOMPARE(shown, cells);
    }

    // Actions 3 to 13 read as the number, -- and a text; any other action is --Unknown--. Backup
    // numbers 0 to 9 are shown as they are, 10 is Password and 11 upward Card, while -1 falls back
    // to its number.
    void managementTexts_data()
    {
        QTest::addColumn<qint32>("action");
        QTest::addColumn<QString>("actionText");
        QTest::addColumn<qint32>("backup");
        QTest::addColumn<QString>("backupText");
        QTest::newRow("3, fingerprint 0") << 3 << "3--Enroll User" << 0 << "0";
        QTest::newRow("4, fingerprint 9") << 4 << "4--Enroll Manager" << 9 << "9";
        QTest::newRow("5, password") << 5 << "5--Delete Fp Data" << 10 << "Password";
        QTest::newRow("6, card 11") << 6 << "6--Delete Password" << 11 << "Card";
        QTest::newRow("7, card 12") << 7 << "7--Delete Card Data" << 12 << "Card";
        QTest::newRow("8") << 8 << "8--Delete All LogData" << 15 << "Card";
        QTest::newRow("9") << 9 << "9--Modify System Info" << -1 << "-1";
        QTest::newRow("10") << 10 << "10--Modify System Time" << 0 << "0";
        QTest::newRow("11") << 11 << "11--Modify Log Setting" << 0 << "0";
        QTest::newRow("12") << 12 << "12--Modify Comm Setting" << 0 << "0";
        QTest::newRow("13") << 13 << "13--Modify Timezone Setting" << 0 << "0";
        QTest::newRow("14 unknown") << 14 << "--Unknown--" << 0 << "0";
        QTest::newRow("2 unknown") << 2 << "--Unknown--" << 0 << "0";
        QTest::newRow("negative unknown") << -3 << "--Unknown--" << 0 << "0";
    }

    void managementTexts()
    {
        QFETCH(qint32, action);
        QFETCH(QString, actionText);
        QFETCH(qint32, backup);
        QFETCH(QString, backupText);
        // Only action and backup vary; the fixed fields check the remaining cells' order: running
        // number 4, the five numbers of the record, then the date without seconds.
        const ManagementRecord record{1, 1001, 1, 1002, 1, action, backup, 2024, 3, 5, 8, 7, 0};
        QStringList shown;
        for (int c = 0; c < kGridColumns; ++c)
            shown << managementCell(record, 4, c);
        QCOMPARE(shown, (QStringList{"4", "1", "1001", "1", "1002", "1", actionText, backupText,
                                     "2024/03/05 08:07"}));
    }

    // Column 6 is the only header that depends on the read kind, differing only in the case of one
    // letter.
    void headers()
    {
        QCOMPARE(attendanceHeader(6, AttendanceRead::New), QStringLiteral("DaiGong"));
        QCOMPARE(attendanceHeader(6, AttendanceRead::All), QStringLiteral("Daigong"));
        QStringList attendance, management;
        for (int c = 0; c < kGridColumns; ++c) {
            attendance << attendanceHeader(c, AttendanceRead::All);
            management << managementHeader(c);
        }
        QCOMPARE(attendance, (QStringList{"", "PhotoNo", "EnrollNo", "EMachineNo", "VeriMode", "DateTime",
                                          "Daigong", "", ""}));
        QCOMPARE(management, (QStringList{"", "TMNo", "SEnlNo", "SMNo", "GEnlNo", "GMNo", "Manipulation",
                                          "FpNo", "DateTime"}));
    }

    // Each of the first two grids holds 30000 records; number n goes to grid (n - 1) / 30000. The
    // third grid takes everything after 60000, up to kMaxReadAll.
    void gridSlots_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("grid");
        QTest::addColumn<qint64>("row");
        QTest::newRow("1") << qint64(1) << 0 << qint64(0);
        QTest::newRow("30000") << qint64(30000) << 0 << qint64(29999);
        QTest::newRow("30001") << qint64(30001) << 1 << qint64(0);
        QTest::newRow("60000") << qint64(60000) << 1 << qint64(29999);
        QTest::newRow("60001") << qint64(60001) << 2 << qint64(0);
        QTest::newRow("last of a full read") << kMaxReadAll << 2 << kThirdGridCapacity - 1;
    }

    void gridSlots()
    {
        QFETCH(qint64, number);
        QFETCH(int, grid);
        QFETCH(qint64, row);
        QCOMPARE(gridSlot(number), (GridSlot{grid, row}));
        // firstNumberOf inverts the slot: grids start at 1, 30001 and 60001.
        QCOMPARE(firstNumberOf(grid) + row, number);
    }

    // A second grid shows as soon as the first is full, even before it holds anything. The third
    // shows only for a full read, since a new-records read stops at 60000.
    void gridsOnShow_data()
    {
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<int>("newRead");
        QTest::addColumn<int>("allRead");
        QTest::newRow("none") << qint64(0) << 1 << 1;
        QTest::newRow("29999") << qint64(29999) << 1 << 1;
        QTest::newRow("30000: the second shows, empty") << qint64(30000) << 2 << 2;
        QTest::newRow("59999") << qint64(59999) << 2 << 2;
        QTest::newRow("60000: only the full read has a third") << qint64(60000) << 2 << 3;
        QTest::newRow("100000") << qint64(100000) << 2 << 3;
    }

    void gridsOnShow()
    {
        QFETCH(qint64, shown);
        QFETCH(int, newRead);
        QFETCH(int, allRead);
        QCOMPARE(gridsShown(shown, AttendanceRead::New), newRead);
        QCOMPARE(gridsShown(shown, AttendanceRead::All), allRead);
        // readLimit caps how many records each kind of read takes.
        QCOMPARE(readLimit(AttendanceRead::New), qint64(60000));
        QCOMPARE(readLimit(AttendanceRead::All), qint64(1000000));
    }

    // The second argument of startAttendance is the number the first row shows, so this model acts
    // as the second grid of a read.
    void modelTakesBatches()
    {
        LogGridModel model;
        // The tester checks every signal and index the model gives against QAbstractItemModel's
        // rules and fails the test on any breach.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.startAttendance(AttendanceRead::New, 30001);
        QCOMPARE(model.rowCount(), 1); // the empty row under the headers
        // The empty row's cells are blank, running number included.
        QCOMPARE(model.index(0, 0).data().toString(), QString());
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("DaiGong"));

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        std::vector<AttendanceRecord> batch(500, AttendanceRecord{-1, 1001, 1, 1, 2024, 3, 5, 8, 7, 0});
        // Distinct enrolments at both ends show where the first and last records land.
        batch.front().enrolment = 1;
        batch.back().enrolment = 500;
        model.append(batch);
        // The first record takes the empty row; the rest come in one insertion.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries parent, first and last: rows 1 to 499 take the other 499 records.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 499);
        // With the empty row used up, a single record comes as a plain insertion.
        model.append(std::vector<AttendanceRecord>(1, batch.front()));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.rowCount(), 501);
        QCOMPARE(model.recordCount(), qint64(501));
        // Row 0 shows the starting number, and the 501st record shows 30001 + 500.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("30001"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("1"));
        QCOMPARE(model.index(499, 2).data().toString(), QStringLiteral("500"));
        QCOMPARE(model.index(500, 0).data().toString(), QStringLiteral("30501"));
        QVERIFY(model.attendanceAt(500));
        // attendanceAt takes a 0-based row and gives null past the last record.
        QVERIFY(!model.attendanceAt(501));

        // A management read empties it and changes the headers; attendance records no longer fit.
        model.startManagement();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Manipulation"));
        // Attendance records appended during a management read are dropped, so the count stays 0.
        model.append(batch);
        QCOMPARE(model.recordCount(), qint64(0));
        QVERIFY(!model.attendanceAt(0));
        model.append(
            std::vector<ManagementRecord>(3, ManagementRecord{1, 0, 0, 1001, 1, 3, 0, 2024, 1, 1, 0, 0, 0}));
        // Management records also replace the empty row, and the numbering starts again at 1.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(model.index(2, 6).data().toString(), QStringLiteral("3--Enroll User"));
    }
};

// The model and the functions need no QApplication.
QTEST_GUILESS_MAIN(TestLogsTexts)
#include "tst_logs_texts.moc"
