/*
 * Tests the XML message helpers of TermCtl, which build a flat <Message> document one element at a
 * time with the XmlAdd* calls and read values back with the XmlParse* calls, including base64 byte
 * data copied into caller buffers, length-limited strings and message text rendered into glyph
 * bitmaps. All tests share one TermCtl, so each check of GetLastError reads the code left by the
 * call just before it. The refusal tests check a common rule: a failing call leaves the document
 * text and the output buffer exactly as they were and reports an error code, mostly InvalidParam.
 */
#include "terminal/errorcodes.h"
#include "terminal/termctl.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

using kelvara::terminal::TermCtl;

namespace {

// Fills bytes with (i * 7 + 3) & 0xFF, e.g. 3, 10, 17 for i = 0, 1, 2 and 6 for i = 37; because 7
// is odd, any 256 bytes in a row are all different, so a shifted or swapped byte shows up.
std::vector<quint8> pattern(int size)
{
    std::vector<quint8> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[size_t(i)] = quint8((i * 7 + 3) & 0xFF);
    return bytes;
}

qint32 lastError(TermCtl &ctl)
{
    // Starts at -1, so a code that GetLastError never writes shows up as -1 in a failed
    // comparison.
    qint32 code = -1;
    ctl.GetLastError(code);
    return code;
}

} // namespace

class TestXmlOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void photoRequestRoundTrip();
    void strings_data();
    void strings();
    void integers_data();
    void integers();
    void booleans();
    void bytes_data();
    void bytes();
    void addBytesRefusesBadCount_data();
    void addBytesRefusesBadCount();
    void addRefuses_data();
    void addRefuses();
    void addRefusesTextXmlCannotCarry_data();
    void addRefusesTextXmlCannotCarry();
    void parseFailures_data();
    void parseFailures();
    void parseStringExTruncates_data();
    void parseStringExTruncates();
    void glyphs_data();
    void glyphs();
    void glyphsOfBlankAndInk();
    void glyphsRefuse_data();
    void glyphsRefuse();
    void glyphsDebugPicture();

private:
    QString fontDescription(int height, const QString &debugOut = {});
    // QTest runs every slot on this one object, so the last error of one call is still present
    // when the next call starts.
    TermCtl m_ctl;
};

void TestXmlOps::photoRequestRoundTrip()
{
    // 5000 bytes fit well inside the 8192-byte buffer used below, which leaves room to check the
    // bytes after the data.
    const auto photo = pattern(5000);
    QString xml;
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("REQUEST"), QStringLiteral("SetUserPhotoData")));
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("MSGTYPE"), QStringLiteral("request")));
    QVERIFY(m_ctl.XmlAddInt(xml, QStringLiteral("MachineID"), 1));
    QVERIFY(m_ctl.XmlAddInt(xml, QStringLiteral("UserID"), 123));
    QVERIFY(m_ctl.XmlAddInt(xml, QStringLiteral("PhotoSize"), int(photo.size())));
    QVERIFY(m_ctl.XmlAddBytes(xml, QStringLiteral("PhotoData"), photo, int(photo.size())));
    QCOMPARE(lastError(m_ctl), 0);
    // Adding to an empty string creates the <Message> root, and elements keep the order in which
    // they were added.
    QVERIFY(xml.startsWith(QStringLiteral("<Message><REQUEST>SetUserPhotoData</REQUEST>")));

    QString request, type;
    QVERIFY(m_ctl.XmlParseString(xml, QStringLiteral("REQUEST"), request));
    QVERIFY(m_ctl.XmlParseStringEx(xml, QStringLiteral("MSGTYPE"), type, 128));
    QCOMPARE(request, QStringLiteral("SetUserPhotoData"));
    QCOMPARE(type, QStringLiteral("request"));
    QCOMPARE(m_ctl.XmlParseInt(xml, QStringLiteral("MachineID")), 1);
    // XmlParseLong also reads an element that was written with XmlAddInt.
    QCOMPARE(m_ctl.XmlParseLong(xml, QStringLiteral("UserID")), 123);
    const qint32 size = m_ctl.XmlParseInt(xml, QStringLiteral("PhotoSize"));
    QCOMPARE(size, qint32(photo.size()));
    // 0xEE marks bytes the parse must leave alone.
    std::vector<quint8> buffer(8192, 0xEE);
    QVERIFY(m_ctl.XmlParseBinary(xml, QStringLiteral("PhotoData"), buffer, 8192));
    QVERIFY(std::equal(photo.begin(), photo.end(), buffer.begin()));
    QCOMPARE(buffer[photo.size()], quint8(0xEE)); // nothing written past the data
}

// Each value must come back unchanged through both add and both parse variants: markup, a
// character outside the Basic Multilingual Plane, empty text, outer spaces and every kind of line
// end.
void TestXmlOps::strings_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Kantor Pusat";
    QTest::newRow("markup characters") << "a<b & c>d \"q\" 'a' ]]>";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ñoño Müller 東京 😀");
    QTest::newRow("empty") << QString();
    QTest::newRow("surrounding spaces") << "  padded  ";
    QTest::newRow("looks like an element") << "<Message><X>1</X></Message>";
    // An XML parser turns \r\n and a lone \r into \n, so this row passes only if the writer keeps
    // carriage returns from reaching the text as raw characters.
    QTest::newRow("line ends of every kind") << "a\r\nb\rc\nd\r";
    QTest::newRow("only a carriage return") << "\r";
    QTest::newRow("tab") << "a\tb";
}

void TestXmlOps::strings()
{
    QFETCH(QString, value);
    QString xml;
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("First"), value));
    QVERIFY(m_ctl.XmlAddStringEx(xml, QStringLiteral("Second"), value));
    QString first, second;
    QVERIFY(m_ctl.XmlParseString(xml, QStringLiteral("First"), first));
    // 256 is above every row's length, so no row is cut short.
    QVERIFY(m_ctl.XmlParseStringEx(xml, QStringLiteral("Second"), second, 256));
    QCOMPARE(first, value);
    QCOMPARE(second, value);
}

void TestXmlOps::integers_data()
{
    // The two ends of the qint32 range must survive both the Int and the Long pair.
    QTest::addColumn<qint32>("value");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -17;
    QTest::newRow("min") << std::numeric_limits<qint32>::min();
    QTest::newRow("max") << std::numeric_limits<qint32>::max();
}

void TestXmlOps::integers()
{
    QFETCH(qint32, value);
    QString xml;
    QVERIFY(m_ctl.XmlAddInt(xml, QStringLiteral("I"), value));
    QVERIFY(m_ctl.XmlAddLong(xml, QStringLiteral("L"), value));
    QCOMPARE(m_ctl.XmlParseInt(xml, QStringLiteral("I")), value);
    // After a successful parse the last error must be 0.
    QCOMPARE(lastError(m_ctl), 0);
    QCOMPARE(m_ctl.XmlParseLong(xml, QStringLiteral("L")), value);
    QCOMPARE(lastError(m_ctl), 0);
}

void TestXmlOps::booleans()
{
    QString xml;
    QVERIFY(m_ctl.XmlAddBoolean(xml, QStringLiteral("Yes"), true));
    QVERIFY(m_ctl.XmlAddBoolean(xml, QStringLiteral("No"), false));
    QString yes, no;
    QVERIFY(m_ctl.XmlParseString(xml, QStringLiteral("Yes"), yes));
    QVERIFY(m_ctl.XmlParseString(xml, QStringLiteral("No"), no));
    // Booleans are stored as the text "true" or "false", so a plain string parse reads them.
    QCOMPARE(yes, QStringLiteral("true"));
    QCOMPARE(no, QStringLiteral("false"));
}

void TestXmlOps::bytes_data()
{
    QTest::addColumn<int>("size");
    // `count` is how many leading bytes of `data` get encoded.
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("not a multiple of three") << 7 << 7;
    // Only the first 40 of 100 bytes are encoded, so the buffer must hold those 40 and nothing
    // after them.
    QTest::newRow("first part of the buffer") << 100 << 40;
    // A full 8192 bytes fill the buffer, so the check for a byte after the data is skipped for
    // this row.
    QTest::newRow("largest photo") << 8192 << 8192;
}

void TestXmlOps::bytes()
{
    QFETCH(int, size);
    QFETCH(int, count);
    const auto data = pattern(size);
    QString xml;
    QVERIFY(m_ctl.XmlAddBytes(xml, QStringLiteral("Data"), data, count));

    std::vector<quint8> buffer(8192, 0xEE);
    QVERIFY(m_ctl.XmlParseBinary(xml, QStringLiteral("Data"), buffer, 8192));
    QCOMPARE(lastError(m_ctl), 0);
    QVERIFY(std::equal(data.begin(), data.begin() + count, buffer.begin()));
    // The byte right after `count` must still be 0xEE, which shows the parse wrote exactly `count`
    // bytes.
    if (count < 8192)
        QCOMPARE(buffer[size_t(count)], quint8(0xEE));
}

void TestXmlOps::addBytesRefusesBadCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("negative") << -1;
    // 11 is one more than the 10 bytes of data.
    QTest::newRow("past the buffer") << 11;
}

void TestXmlOps::addBytesRefusesBadCount()
{
    QFETCH(int, count);
    const auto data = pattern(10);
    // The document already holds an element, so the comparison below shows the refusal did not
    // alter it.
    QString xml = QStringLiteral("<Message><A>1</A></Message>");
    const QString before = xml;
    QVERIFY(!m_ctl.XmlAddBytes(xml, QStringLiteral("Data"), data, count));
    QCOMPARE(xml, before);
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));
}

void TestXmlOps::addRefuses_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("name");
    // The first rows use names that are not valid XML element names; the rest give documents that
    // are not a flat, complete <Message>.
    QTest::newRow("empty name") << QString() << QString();
    QTest::newRow("leading digit") << QString() << "1st";
    QTest::newRow("space") << QString() << "a b";
    QTest::newRow("markup in name") << QString() << "a<b";
    // XML reserves names that begin with "xml".
    QTest::newRow("reserved xml prefix") << QString() << "xmlName";
    QTest::newRow("unclosed message") << "<Message><A>1</A>"
                                      << "B";
    QTest::newRow("not xml") << "hello"
                             << "B";
    QTest::newRow("other root") << "<Other><A>1</A></Other>"
                                << "B";
    // Adding is refused even with a valid name once the document contains a nested element.
    QTest::newRow("nested element") << "<Message><A><B>1</B></A></Message>"
                                    << "C";
}

void TestXmlOps::addRefuses()
{
    QFETCH(QString, xml);
    QFETCH(QString, name);
    const QString before = xml;
    // All three calls must refuse; the error checked after them is the one left by the last call.
    QVERIFY(!m_ctl.XmlAddInt(xml, name, 1));
    QVERIFY(!m_ctl.XmlAddString(xml, name, QStringLiteral("v")));
    QVERIFY(!m_ctl.XmlAddBoolean(xml, name, true));
    QCOMPARE(xml, before);
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));

    // A later success clears the error again.
    QString fresh;
    QVERIFY(m_ctl.XmlAddInt(fresh, QStringLiteral("Ok"), 1));
    QCOMPARE(lastError(m_ctl), 0);
}

void TestXmlOps::addRefusesTextXmlCannotCarry_data()
{
    QTest::addColumn<QString>("value");
    // XML 1.0 cannot carry control characters other than tab, line feed and carriage return, the
    // values U+FFFE and U+FFFF, or unpaired surrogate halves.
    QTest::newRow("control character") << QStringLiteral("a\u0001b");
    QTest::newRow("escape") << QStringLiteral("\u001b[0m");
    QTest::newRow("nul") << QString(QChar(0));
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE));
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF));
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u'x';
    QTest::newRow("high surrogate at the end") << QString(u'x') + QChar(0xD83D);
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00));
}

// The XML writer silently drops such characters: the text that arrived would not be the text that was added.
void TestXmlOps::addRefusesTextXmlCannotCarry()
{
    QFETCH(QString, value);
    QString xml = QStringLiteral("<Message><A>1</A></Message>");
    const QString before = xml;
    QVERIFY(!m_ctl.XmlAddString(xml, QStringLiteral("B"), value));
    // The error is checked after the first refusal; the Ex variant must refuse as well, and the
    // document must be unchanged after both.
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));
    QVERIFY(!m_ctl.XmlAddStringEx(xml, QStringLiteral("B"), value));
    QCOMPARE(xml, before);
}

void TestXmlOps::parseFailures_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("size");
    // `binaryError` is the code GetLastError must report after the failed XmlParseBinary; the row
    // where the data decodes to more than `size` expects a code other than the one the rest
    // expect.
    QTest::addColumn<qint32>("binaryError");

    const QString data = QStringLiteral("<Message><N>x12</N><D>AAECAwQ=</D></Message>"); // D = 5 bytes
    QTest::newRow("malformed text") << "<Message><D>AAEC</D>" << 100 << 100 << 4;
    QTest::newRow("missing element") << "<Message><Other>1</Other></Message>" << 100 << 100 << 4;
    QTest::newRow("bad base64") << "<Message><D>@@not base64@@</D><N>1.5</N></Message>" << 100 << 100 << 4;
    // The data decodes to 5 bytes but only 4 are allowed.
    QTest::newRow("decoded larger than size") << data << 100 << 4 << 7;
    // `size` is 5 while the buffer holds only 4 bytes, so the call refuses before decoding.
    QTest::newRow("size larger than buffer") << data << 4 << 5 << 4;
    QTest::newRow("negative size") << data << 100 << -1 << 4;
}

void TestXmlOps::parseFailures()
{
    QFETCH(QString, xml);
    QFETCH(int, bufferSize);
    QFETCH(int, size);
    QFETCH(qint32, binaryError);

    std::vector<quint8> buffer(size_t(bufferSize), 0xEE);
    // The allowed size is passed apart from the buffer, which lets the rows make it larger than
    // the buffer or negative.
    QVERIFY(!m_ctl.XmlParseBinary(xml, QStringLiteral("D"), buffer, size));
    QCOMPARE(lastError(m_ctl), binaryError);
    // A failed parse writes no byte into the buffer.
    QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](quint8 b) { return b == 0xEE; }));

    // No usable number in any of these texts: 0 and InvalidParam.
    QCOMPARE(m_ctl.XmlParseInt(xml, QStringLiteral("N")), 0);
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));
    QCOMPARE(m_ctl.XmlParseLong(xml, QStringLiteral("Missing")), 0);
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));

    QString value = QStringLiteral("unchanged");
    QVERIFY(!m_ctl.XmlParseString(xml, QStringLiteral("Missing"), value));
    // A failed string parse leaves its output unchanged.
    QVERIFY(!m_ctl.XmlParseStringEx(xml, QStringLiteral("Missing"), value, 128));
    QCOMPARE(value, QStringLiteral("unchanged"));
}

// `maxLength` counts UTF-16 units: "ÄÖÜäöü" with 3 gives "ÄÖÜ", while in "ab😀c" the third unit is
// the first half of a surrogate pair, so the cut backs off to "ab" instead of leaving half a
// character.
void TestXmlOps::parseStringExTruncates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shorter") << "abc" << 128 << "abc";
    QTest::newRow("exactly") << "abcd" << 4 << "abcd";
    QTest::newRow("longer") << "abcdef" << 4 << "abcd";
    // A limit of 0 gives empty text, and the call still succeeds.
    QTest::newRow("zero") << "abc" << 0 << QString();
    QTest::newRow("non-ASCII") << QString::fromUtf8("ÄÖÜäöü") << 3 << QString::fromUtf8("ÄÖÜ");
    QTest::newRow("no half character") << QString::fromUtf8("ab😀c") << 3 << "ab";
}

void TestXmlOps::parseStringExTruncates()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    QString xml;
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("S"), text));
    QString value;
    QVERIFY(m_ctl.XmlParseStringEx(xml, QStringLiteral("S"), value, maxLength));
    QCOMPARE(value, expected);
}

// Builds the font description that XmlAddMessageGlyphs reads; the add results are ignored since
// only fixed, valid values go in, and DebugOut is added only when a path is given.
QString TestXmlOps::fontDescription(int height, const QString &debugOut)
{
    QString font;
    m_ctl.XmlAddString(font, QStringLiteral("FaceName"), QStringLiteral("DejaVu Sans"));
    m_ctl.XmlAddInt(font, QStringLiteral("Height"), height);
    m_ctl.XmlAddInt(font, QStringLiteral("Width"), 0);
    m_ctl.XmlAddInt(font, QStringLiteral("Weight"), 700);
    m_ctl.XmlAddBoolean(font, QStringLiteral("Italic"), false);
    m_ctl.XmlAddBoolean(font, QStringLiteral("Underline"), false);
    m_ctl.XmlAddBoolean(font, QStringLiteral("StrikeOut"), false);
    if (!debugOut.isEmpty())
        m_ctl.XmlAddString(font, QStringLiteral("DebugOut"), debugOut);
    return font;
}

// Width and height stay within 1 to 64, the range glyphsRefuse shows is accepted.
void TestXmlOps::glyphs_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("one character") << "A" << 8 << 16;
    QTest::newRow("width not a multiple of 8") << "Selamat pagi" << 12 << 20;
    QTest::newRow("smallest") << "x" << 1 << 1;
    QTest::newRow("largest") << "WM" << 64 << 64;
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ñ東") << 16 << 16;
    QTest::newRow("empty message") << QString() << 8 << 8;
}

void TestXmlOps::glyphs()
{
    QFETCH(QString, message);
    QFETCH(int, width);
    QFETCH(int, height);

    QString xml;
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("REQUEST"), QStringLiteral("SetSleepMessage")));
    QVERIFY(m_ctl.XmlAddMessageGlyphs(xml, message, width, height, fontDescription(height)));

    QString text;
    QVERIFY(m_ctl.XmlParseString(xml, QStringLiteral("MessageText"), text));
    QCOMPARE(text, message);
    QCOMPARE(m_ctl.XmlParseInt(xml, QStringLiteral("GlyphWidth")), width);
    QCOMPARE(m_ctl.XmlParseInt(xml, QStringLiteral("GlyphHeight")), height);
    const qint32 count = m_ctl.XmlParseInt(xml, QStringLiteral("GlyphCount"));
    // In these rows each character is one UTF-16 unit, so the glyph count equals message.size().
    QCOMPARE(count, qint32(message.size()));

    // Each glyph row is padded to whole bytes: "Selamat pagi" has 12 characters, width 12 needs
    // (12 + 7) / 8 = 2 bytes per row, and height 20 gives 12 * 20 * 2 = 480 bytes.
    const int expectedBytes = count * height * ((width + 7) / 8);
    // One spare byte, so the buffer is never what limits the parse; only the size argument does.
    std::vector<quint8> buffer(size_t(expectedBytes) + 1);
    QVERIFY(m_ctl.XmlParseBinary(xml, QStringLiteral("Glyphs"), buffer, expectedBytes));
    // Exactly that many bytes: one fewer must not hold them.
    if (expectedBytes > 0)
        QVERIFY(!m_ctl.XmlParseBinary(xml, QStringLiteral("Glyphs"), buffer, expectedBytes - 1));
}

void TestXmlOps::glyphsOfBlankAndInk()
{
    // Width 16 needs 2 bytes per row, so each glyph takes 24 * 2 = 48 bytes.
    const int width = 16, height = 24, glyphBytes = height * 2;
    QString xml;
    // The font height of 20 is smaller than the 24-row glyph cell; the space must render with no
    // set bits, and '#' with at least one.
    QVERIFY(m_ctl.XmlAddMessageGlyphs(xml, QStringLiteral(" #"), width, height, fontDescription(20)));
    std::vector<quint8> bits(size_t(2 * glyphBytes));
    QVERIFY(m_ctl.XmlParseBinary(xml, QStringLiteral("Glyphs"), bits, 2 * glyphBytes));
    const auto blank = std::span(bits).first(size_t(glyphBytes));
    const auto ink = std::span(bits).last(size_t(glyphBytes));
    QVERIFY(std::all_of(blank.begin(), blank.end(), [](quint8 b) { return b == 0; }));
    QVERIFY(std::any_of(ink.begin(), ink.end(), [](quint8 b) { return b != 0; }));
}

void TestXmlOps::glyphsRefuse_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("font");
    // A valid font description, so in the rows that use it only the size or the message is at
    // fault.
    const QString font = QStringLiteral("<Message><Height>12</Height></Message>");
    QTest::newRow("width 0") << "A" << 0 << 8 << font;
    // 65 is one more than the largest accepted width.
    QTest::newRow("width 65") << "A" << 65 << 8 << font;
    QTest::newRow("height 0") << "A" << 8 << 0 << font;
    QTest::newRow("height 65") << "A" << 8 << 65 << font;
    // 257 characters is one more than the longest accepted message.
    QTest::newRow("message of 257") << QString(257, u'a') << 8 << 8 << font;
    QTest::newRow("malformed font") << "A" << 8 << 8 << "<Message><Height>12";
    QTest::newRow("height not a number") << "A" << 8 << 8 << "<Message><Height>big</Height></Message>";
    QTest::newRow("italic not a Boolean") << "A" << 8 << 8 << "<Message><Italic>maybe</Italic></Message>";
}

void TestXmlOps::glyphsRefuse()
{
    QFETCH(QString, message);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, font);
    QString xml = QStringLiteral("<Message><REQUEST>SetSleepMessage</REQUEST></Message>");
    const QString before = xml;
    QVERIFY(!m_ctl.XmlAddMessageGlyphs(xml, message, width, height, font));
    // A refusal leaves the document exactly as it was.
    QCOMPARE(xml, before);
    QCOMPARE(lastError(m_ctl), qint32(kelvara::terminal::InvalidParam));
}

void TestXmlOps::glyphsDebugPicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("glyphs.bmp"));
    QString xml;
    // With a DebugOut path the glyphs are also written to a BMP file, laid side by side: 3 glyphs
    // of width 10 make an image of 30 by 14.
    QVERIFY(m_ctl.XmlAddMessageGlyphs(xml, QStringLiteral("Hi!"), 10, 14, fontDescription(12, path)));
    const QImage picture(path, "BMP");
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(3 * 10, 14));
}

// QTEST_MAIN creates a GUI application object here, since QGuiApplication is included and
// rendering text with fonts needs one.
QTEST_MAIN(TestXmlOps)
#include "tst_xmlops.moc"
