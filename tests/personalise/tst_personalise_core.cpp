// Name tables and screen-saver requests without a window.

#include "personalise/nametable.h"
#include "personalise/screensaverrequests.h"
#include "terminal/termctl.h"
#include "terminal/xmlmessage.h"

#include <QFontInfo>
#include <QTest>

using namespace kelvara::personalise;
using kelvara::terminal::TermCtl;
using kelvara::terminal::XmlMessage;

// Checks the personalise helpers that work without a window. These are the mapping from a name
// slot to the terminal's index and to its list line, the XML font description built from the font
// fields, and the request header that starts each screen-saver request, together with reading an
// integer back from it. The data-driven tests take their rows through QFETCH, and each test that
// builds XML uses a fresh TermCtl. The last test only checks which family the glyph face resolves
// to on this platform.
Q_DECLARE_METATYPE(NameKind)

class TestPersonaliseCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Department slots use their own number as the terminal index and work-type slots use the next
    // one, so work-type slot 19 becomes index 20 and its line reads 20; every row pads the number
    // to two digits.
    void nameLines_data()
    {
        QTest::addColumn<NameKind>("kind");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        QTest::newRow("department 0") << NameKind::Department << 0 << 0 << "[No.] 00  [Name] Keuangan";
        QTest::newRow("department 9") << NameKind::Department << 9 << 9 << "[No.] 09  [Name] Keuangan";
        QTest::newRow("department 19") << NameKind::Department << 19 << 19 << "[No.] 19  [Name] Keuangan";
        QTest::newRow("work type 0") << NameKind::WorkType << 0 << 1 << "[No.] 01  [Name] Keuangan";
        QTest::newRow("work type 19") << NameKind::WorkType << 19 << 20 << "[No.] 20  [Name] Keuangan";
    }

    void nameLines()
    {
        QFETCH(NameKind, kind);
        QFETCH(int, slot);
        QFETCH(int, index);
        QFETCH(QString, line);
        // Index and line are checked on the same slot, so the number shown in the line is the
        // index the terminal is asked for.
        QCOMPARE(terminalIndex(kind, slot), index);
        QCOMPARE(nameLine(kind, slot, QStringLiteral("Keuangan")), line);
        // A name that looks like a placeholder is shown as it is.
        QVERIFY(nameLine(kind, slot, QStringLiteral("%1 %2")).endsWith(QStringLiteral("[Name] %1 %2")));
    }

    void fontDescriptions_data()
    {
        QTest::addColumn<bool>("debugOut");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sent");
        QTest::newRow("box and path") << true << "/tmp/glyphs.bmp" << true;
        QTest::newRow("box, empty path") << true << "" << false;
        QTest::newRow("path, box cleared") << false << "/tmp/glyphs.bmp" << false;
    }

    void fontDescriptions()
    {
        QFETCH(bool, debugOut);
        QFETCH(QString, file);
        QFETCH(bool, sent);
        TermCtl control;
        // The fields are height, width, weight, italic, underline, strikeout, the debug-out box
        // and the picture path, matching the values compared below: 20, 11, 0, then true, false,
        // true.
        const FontFields fields{20, 11, 0, true, false, true, debugOut, file};
        QString xml;
        QVERIFY(fontDescription(control, fields, xml));
        const auto message = XmlMessage::parse(xml);
        QVERIFY(message);
        QStringList names;
        for (const auto &e : message->elements())
            names << e.name;
        // The elements come in this fixed order, and DebugOut is appended only when the box is
        // checked and the path is not empty, as the three rows show.
        QStringList expected = {"FaceName", "Height", "Width", "Weight", "Italic", "Underline", "StrikeOut"};
        if (sent)
            expected << "DebugOut";
        QCOMPARE(names, expected);
        // The face name is not among the fields, yet every row expects Arial in the description.
        QCOMPARE(message->text(QStringLiteral("FaceName")), QStringLiteral("Arial"));
        QCOMPARE(message->toInt(QStringLiteral("Height")), 20);
        QCOMPARE(message->toInt(QStringLiteral("Width")), 11);
        QCOMPARE(message->toInt(QStringLiteral("Weight")), 0);
        QCOMPARE(message->toBool(QStringLiteral("Italic")), true);
        QCOMPARE(message->toBool(QStringLiteral("Underline")), false);
        QCOMPARE(message->toBool(QStringLiteral("StrikeOut")), true);
        if (sent)
            QCOMPARE(message->text(QStringLiteral("DebugOut")), file);
    }

    void requestHeader()
    {
        TermCtl control;
        // The string starts non-empty so the comparison shows that startRequest replaces its
        // content rather than appending to it.
        QString xml = QStringLiteral("left over");
        QVERIFY(startRequest(control, xml, QStringLiteral("GetSleepMessage"), 7));
        QCOMPARE(xml, QStringLiteral("<Message><REQUEST>GetSleepMessage</REQUEST><MSGTYPE>request</MSGTYPE>"
                                     "<MachineID>7</MachineID></Message>"));
        // parsedInt reads an element back as a number; an element the XML lacks gives nullopt, not
        // zero.
        QCOMPARE(parsedInt(control, xml, QStringLiteral("MachineID")), 7);
        QCOMPARE(parsedInt(control, xml, QStringLiteral("Width")), std::nullopt);
    }

    // Arial is not part of this platform; the glyphs are drawn with its metric-compatible substitute.
    void arialHasASubstitute()
    {
        // QFontInfo reports the family the font actually resolved to, not the one asked for, and
        // that family is what draws the glyphs.
        const QFontInfo info{QFont(kGlyphFaceName)};
        QVERIFY2(
            info.family() == u"Arial" || info.family() == u"Liberation Sans",
            qPrintable(QStringLiteral("Arial is drawn with %1; install fonts-liberation2 (scripts/setup.sh)")
                           .arg(info.family())));
    }
};

QTEST_MAIN(TestPersonaliseCore)
#include "tst_personalise_core.moc"
