// The texts of the system-information windows and how they read a setting value, without a terminal.

#include "sysinfo/terminaltexts.h"

#include <QTest>

using namespace kelvara::sysinfo;

// Qt Test runs each private slot as a test; for every slot named X_data it first builds a table,
// then runs X once per row, and QFETCH reads that row's columns by name.
class TestTerminalTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only some indexes have a status text: 1, 6 and 8 give "(index) = label = value", while 9, 12
    // and 24 give none.
    void statusLines_data()
    {
        QTest::addColumn<qint32>("index");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("expected"); // null: no text, "Working..." stays
        QTest::newRow("manager count") << 1 << 3 << "(1) = Manager count = 3";
        QTest::newRow("glog count") << 6 << 12000 << "(6) = GLog count = 12000";
        QTest::newRow("alarm status") << 8 << 1 << "(8) = Alarm status = 1";
        // QString() here is a null string, so statusLines can tell "expect no text" apart from
        // every row that expects real text.
        QTest::newRow("9 has no text") << 9 << 5 << QString();
        QTest::newRow("12 has no text") << 12 << 0 << QString();
        QTest::newRow("24 has no text") << 24 << 0 << QString();
    }

    void statusLines()
    {
        QFETCH(qint32, index);
        QFETCH(qint32, value);
        QFETCH(QString, expected);
        const auto line = statusLine(index, value);
        // Presence is compared before the text, so a missing line fails cleanly and the optional
        // is only dereferenced when it holds a value.
        QCOMPARE(line.has_value(), !expected.isNull());
        if (line)
            QCOMPARE(*line, expected);
    }

    void settingLines_data()
    {
        QTest::addColumn<qint32>("index");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("expected");
        // For ordinary indexes the value is printed as a signed decimal, so -1 at index 19 shows
        // as "-1".
        QTest::newRow("device id") << 2 << 1 << "(2) = Device ID = 1";
        QTest::newRow("negative number") << 19 << -1 << "(19) = Daylight offset = -1";
        // Index 20 shows its value as a dotted IPv4 address, high byte first: -1062731320 read
        // unsigned is 3232235976, which is 192·2^24 + 168·2^16 + 1·2^8 + 200.
        QTest::newRow("udp server as address")
            << 20 << qint32(-1062731320) << "(20) = UDP Server = 192.168.1.200";
        // Index 22 prints its label followed by nothing, so the value 77 never appears in the
        // text.
        QTest::newRow("not supported: text alone") << 22 << 77 << "(22) = NOT SUPPORTED = ";
        // 2130706433 is 127·2^24 + 1, so index 23 uses the same high-byte-first address form as
        // index 20.
        QTest::newRow("manager pc as address")
            << 23 << qint32(2130706433) << "(23) = Manager PC IP Address = 127.0.0.1";
        QTest::newRow("event send type") << 24 << 3 << "(24) = Event Send Type = 3";
        // An index past the last known one gives empty text rather than a line without a label.
        QTest::newRow("outside the list") << 25 << 3 << "";
    }

    void settingLines()
    {
        QFETCH(qint32, index);
        QFETCH(qint32, value);
        QFETCH(QString, expected);
        // Unlike statusLine, settingLine returns a plain QString, so an unknown index is checked
        // by its text alone.
        QCOMPARE(settingLine(index, value), expected);
    }

    // settingValue returns a SettingValue holding an optional parsed value and a refusal text;
    // every accepted row expects an empty refusal.
    void settingValues_data()
    {
        QTest::addColumn<qint32>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("plain number") << 5 << "10" << true << 10 << "";
        // Blanks around the number are trimmed before parsing.
        QTest::newRow("blanks around") << 5 << " 7 " << true << 7 << "";
        QTest::newRow("negative") << 19 << "-2" << true << -2 << "";
        // Decimals round half to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, while 3.49
        // rounds to 3.
        QTest::newRow("half rounds to even, down") << 5 << "2.5" << true << 2 << "";
        QTest::newRow("half rounds to even, up") << 5 << "3.5" << true << 4 << "";
        QTest::newRow("below half") << 5 << "3.49" << true << 3 << "";
        QTest::newRow("negative half") << 5 << "-2.5" << true << -2 << "";
        // The refusal quotes the raw text as typed and names the full qint32 range.
        QTest::newRow("letters refused")
            << 2 << "abc" << false << 0
            << "Status Value must be a number from -2147483648 to 2147483647, not \"abc\".";
        QTest::newRow("empty refused")
            << 2 << "" << false << 0
            << "Status Value must be a number from -2147483648 to 2147483647, not \"\".";
        QTest::newRow("number with letters refused")
            << 2 << "12a" << false << 0
            << "Status Value must be a number from -2147483648 to 2147483647, not \"12a\".";
        QTest::newRow("infinity refused")
            << 4 << "inf" << false << 0
            << "Status Value must be a number from -2147483648 to 2147483647, not \"inf\".";
        // 2147483648 is one past the largest qint32, so it is refused while 2147483647 on the next
        // row is accepted.
        QTest::newRow("beyond 32 bits refused")
            << 4 << "2147483648" << false << 0
            << "Status Value must be a number from -2147483648 to 2147483647, not \"2147483648\".";
        QTest::newRow("largest 32-bit number") << 4 << "2147483647" << true << 2147483647 << "";
        // Index 23 parses a dotted address into the same signed packing that settingLine prints.
        QTest::newRow("23: address") << 23 << "192.168.1.200" << true << qint32(-1062731320) << "";
        // Index 23 refuses any part above 255 and the all-zero address, both with "Incorrect IP
        // Address!".
        QTest::newRow("23: part above 255 refused")
            << 23 << "300.1.1.1" << false << 0 << "Incorrect IP Address!";
        QTest::newRow("23: 0.0.0.0 refused") << 23 << "0.0.0.0" << false << 0 << "Incorrect IP Address!";
        // Index 20 treats a bad address differently from 23: it is accepted as 0 and gives no
        // refusal.
        QTest::newRow("20: bad address is 0") << 20 << "300.1.1.1" << true << 0 << "";
        QTest::newRow("20: address") << 20 << "10.0.0.1" << true << 167772161 << "";
    }

    void settingValues()
    {
        QFETCH(qint32, index);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(qint32, value);
        QFETCH(QString, refusal);
        const SettingValue v = settingValue(index, text);
        QCOMPARE(v.value.has_value(), accepted);
        if (accepted)
            QCOMPARE(*v.value, value);
        // The refusal is compared on every row, so an accepted value that also carries a message
        // fails.
        QCOMPARE(v.refusal, refusal);
    }

    void dayNames_data()
    {
        QTest::addColumn<qint32>("day");
        QTest::addColumn<QString>("name");
        // Days 1 to 7 run Sunday to Saturday, 0 also gives Saturday, and anything outside 0 to 7
        // gives empty text.
        QTest::newRow("0 is Saturday") << 0 << "Saturday";
        QTest::newRow("1") << 1 << "Sunday";
        QTest::newRow("4") << 4 << "Wednesday";
        QTest::newRow("7") << 7 << "Saturday";
        QTest::newRow("8") << 8 << "";
        QTest::newRow("-1") << -1 << "";
    }

    void dayNames()
    {
        QFETCH(qint32, day);
        QFETCH(QString, name);
        QCOMPARE(dayName(day), name);
    }

    void clockLines()
    {
        // The sixth argument picks the day name through the dayName mapping (2 gives Monday, 0
        // Saturday), independent of the date; month, day and hour are unpadded while minutes take
        // two digits.
        QCOMPARE(clockLine(2024, 5, 6, 8, 7, 2), QStringLiteral("Date = 2024/5/6 , Monday , Time = 8:07"));
        QCOMPARE(clockLine(2024, 12, 31, 23, 59, 0),
                 QStringLiteral("Date = 2024/12/31 , Saturday , Time = 23:59"));
        // Day 9 has no name, which leaves the empty slot between the two commas.
        QCOMPARE(clockLine(2024, 1, 1, 0, 0, 9), QStringLiteral("Date = 2024/1/1 ,  , Time = 0:00"));
    }

    // Up to 60 seconds of difference in either direction counts as no drift; beyond that the
    // message lists only the nonzero units in d, h, min, s order, so 3601 seconds gives "1 h 1 s"
    // with no minutes.
    void clockDrifts_data()
    {
        QTest::addColumn<int>("terminalAhead"); // seconds
        QTest::addColumn<QString>("expected");
        QTest::newRow("in step") << 0 << "";
        QTest::newRow("one minute is not drift") << 60 << "";
        QTest::newRow("one minute behind is not drift") << -60 << "";
        QTest::newRow("61 s ahead") << 61 << "Terminal clock is 1 min 1 s ahead of this PC!";
        QTest::newRow("5 min behind") << -300 << "Terminal clock is 5 min behind this PC!";
        QTest::newRow("an hour and a second ahead") << 3601 << "Terminal clock is 1 h 1 s ahead of this PC!";
        QTest::newRow("two days behind") << -2 * 86400 - 120 << "Terminal clock is 2 d 2 min behind this PC!";
    }

    void clockDrifts()
    {
        QFETCH(int, terminalAhead);
        QFETCH(QString, expected);
        // The PC time is fixed, and the terminal time is that time shifted by the row's offset.
        const QDateTime pc(QDate(2024, 5, 6), QTime(8, 0));
        QCOMPARE(clockDrift(pc.addSecs(terminalAhead), pc), expected);
        QCOMPARE(clockDrift(QDateTime(), pc), QString()); // a clock read that is no date
    }

    void doorStates_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("text");
        // Only known states have their own text; 0 and the out-of-range states 8 and -3 all fall
        // back to "User State !".
        QTest::newRow("0") << 0 << "User State !";
        QTest::newRow("1") << 1 << "Uncond Door Open State!";
        QTest::newRow("5") << 5 << "Door Close State!";
        QTest::newRow("7") << 7 << "Illegal open!";
        QTest::newRow("8") << 8 << "User State !";
        QTest::newRow("-3") << -3 << "User State !";
    }

    void doorStates()
    {
        QFETCH(qint32, state);
        QFETCH(QString, text);
        QCOMPARE(doorStateText(state), text);
    }
};

// Builds a QCoreApplication without a GUI; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestTerminalTexts)
#include "tst_terminaltexts.moc"
