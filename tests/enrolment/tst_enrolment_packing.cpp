// The widget-free rules of the enrolment window: the template block, the packed password, card and time
// zones, the backup numbers of the bulk passes, and the listing and progress texts.

#include "enrolment/enrolpacking.h"
#include "enrolment/templatecodec.h"

#include <QTest>

using namespace kelvara;
using namespace kelvara::enrolment;
using kelvara::terminal::EnrollTemplate;

// Each test runs a data table through the widget-free packing functions and compares the results
// with the numbers and texts its rows give.
class TestEnrolmentPacking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templateValueBytes_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QByteArray>("bytes");
        // Each value takes five bytes: a sign byte, 00 for negative and 01 otherwise, then the
        // magnitude big-endian. 0x12C is 300, so -300 is 00 0000012C and 300 is 01 0000012C.
        QTest::newRow("-300") << -300 << QByteArray::fromHex("000000012C");
        QTest::newRow("zero is positive") << 0 << QByteArray::fromHex("0100000000");
        QTest::newRow("300") << 300 << QByteArray::fromHex("010000012C");
        QTest::newRow("largest") << std::numeric_limits<qint32>::max() << QByteArray::fromHex("017FFFFFFF");
        // The smallest value still fits, because its magnitude 0x80000000 is held in four unsigned
        // bytes under a negative sign.
        QTest::newRow("smallest") << std::numeric_limits<qint32>::min() << QByteArray::fromHex("0080000000");
        // Four distinct magnitude bytes show that their order is kept.
        QTest::newRow("all bytes used") << -0x01020304 << QByteArray::fromHex("0001020304");
    }

    // Each value at its own offset, the other values around it left alone, byte 1770 always zero.
    void templateValueBytes()
    {
        QFETCH(qint32, value);
        QFETCH(QByteArray, bytes);
        // Index 353 is the last value: its five bytes sit at 1765 to 1769, just before the zero
        // byte at 1770.
        for (const size_t index : {size_t(0), size_t(177), size_t(353)}) {
            EnrollTemplate values{};
            // Filling with 7 makes the neighbours non-zero, so the round-trip comparison also
            // shows they were not overwritten.
            values.fill(7);
            values[index] = value;
            const QByteArray block = encodeTemplate(values);
            QCOMPARE(block.size(), kTemplateBlockSize);
            QCOMPARE(block.mid(qsizetype(5 * index), 5).toHex(), bytes.toHex());
            QCOMPARE(block.at(kTemplateBlockSize - 1), '\0');
            const auto decoded = decodeTemplate(block);
            QVERIFY2(decoded, qPrintable(decoded.error));
            QCOMPARE(*decoded, values);
        }
    }

    void templateBlocksAsStored_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint32>("first");
        // An all-zero template gives a full valid block; the rows below replace its first five
        // bytes.
        const QByteArray full = encodeTemplate(EnrollTemplate{});
        QByteArray anySignByte = full;
        anySignByte.replace(0, 5, QByteArray::fromHex("070000012C"));
        QByteArray beyond32Bits = full;
        beyond32Bits.replace(0, 5, QByteArray::fromHex("0180000000"));
        // Blocks stored without the trailing zero byte still decode, but anything shorter than the
        // used bytes is refused.
        QTest::newRow("without the trailing byte") << full.left(kTemplateBytesUsed) << true << 0;
        QTest::newRow("any sign byte but 0 is positive") << anySignByte << true << 300;
        QTest::newRow("one byte short") << full.left(kTemplateBytesUsed - 1) << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // A positive sign over 0x80000000 would mean 2147483648, above the largest qint32, so the
        // block is refused.
        QTest::newRow("magnitude beyond 32 bits") << beyond32Bits << false << 0;
    }

    void templateBlocksAsStored()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, decodes);
        QFETCH(qint32, first);
        const auto decoded = decodeTemplate(block);
        QCOMPARE(bool(decoded), decodes);
        if (decodes)
            QCOMPARE((*decoded)[0], first);
        else
            QVERIFY(!decoded.error.isEmpty());
    }

    void password_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint32>("value"); // -1: refused
        QTest::addColumn<QString>("readBack");
        // Each digit is stored plus one in a four-bit nibble, with the first digit lowest. So 1234
        // packs as 2, 3, 4, 5 from the bottom, which is 0x5432. Since 0 becomes 1, leading zeros
        // survive the round trip.
        QTest::newRow("four digits") << "1234" << qint32(0x5432) << "1234";
        QTest::newRow("first digit lowest") << "90" << qint32(0x1A) << "90";
        QTest::newRow("zeros kept") << "000" << qint32(0x111) << "000";
        QTest::newRow("six digits") << "987654" << qint32(0x56789A) << "987654";
        // Only the first six digits are packed, and only those six read back.
        QTest::newRow("eight digits send six") << "12345678" << qint32(0x765432) << "123456";
        QTest::newRow("blanks around") << " 42 " << qint32(0x35) << "42";
        QTest::newRow("a letter") << "12a4" << -1 << "";
        QTest::newRow("a sign") << "-12" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }

    void password()
    {
        QFETCH(QString, typed);
        QFETCH(qint32, value);
        QFETCH(QString, readBack);
        const seams::Checked<qint32> packed = packPassword(typed);
        QCOMPARE(bool(packed), value >= 0);
        if (value < 0) {
            QVERIFY(!packed.error.isEmpty());
            return;
        }
        QCOMPARE(*packed, value);
        QCOMPARE(unpackPassword(*packed), readBack);
    }

    void passwordValueReadsEmpty_data()
    {
        QTest::addColumn<qint32>("value");
        // A value of zero holds no digit nibbles, and a negative one is treated the same: both
        // read back as no password.
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }

    void passwordValueReadsEmpty()
    {
        QFETCH(qint32, value);
        QCOMPARE(unpackPassword(value), QString());
    }

    void timeZones_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<qint32>("value"); // -1: refused
        QTest::addColumn<QString>("refusedField");
        // Five zones of six bits each, TZ1 lowest: 1 + 2×64 + 3×4096 = 12417. All five at 63 fill
        // the 30 bits, 0x3FFFFFFF.
        QTest::newRow("1,2,3,0,0") << QStringList{"1", "2", "3", "0", "0"} << 12417 << "";
        QTest::newRow("all 63") << QStringList{"63", "63", "63", "63", "63"} << qint32(0x3FFFFFFF) << "";
        QTest::newRow("TZ5 alone") << QStringList{"0", "0", "0", "0", "1"} << (1 << 24) << "";
        // 64 needs a seventh bit and would spill into the next zone. Refusals name the field
        // first, which the test checks with startsWith.
        QTest::newRow("64 would spill") << QStringList{"64", "0", "0", "0", "0"} << -1 << "UserTZ1";
        QTest::newRow("TZ4 255") << QStringList{"0", "0", "0", "255", "0"} << -1 << "UserTZ4";
        QTest::newRow("negative") << QStringList{"0", "-1", "0", "0", "0"} << -1 << "UserTZ2";
        QTest::newRow("not a number") << QStringList{"0", "0", "x", "0", "0"} << -1 << "UserTZ3";
        QTest::newRow("empty") << QStringList{"0", "0", "0", "0", ""} << -1 << "UserTZ5";
    }

    void timeZones()
    {
        QFETCH(QStringList, fields);
        QFETCH(qint32, value);
        QFETCH(QString, refusedField);
        std::array<QString, kTimeZoneCount> zones;
        std::copy(fields.cbegin(), fields.cend(), zones.begin());
        const seams::Checked<qint32> packed = packTimeZones(zones);
        QCOMPARE(bool(packed), value >= 0);
        if (value < 0) {
            QVERIFY2(packed.error.startsWith(refusedField), qPrintable(packed.error));
            return;
        }
        QCOMPARE(*packed, value);
        const auto unpacked = unpackTimeZones(*packed);
        // Unpacking gives numbers, which are compared with the trimmed text each row typed.
        for (int i = 0; i < kTimeZoneCount; ++i)
            QCOMPARE(QString::number(unpacked[i]), fields.at(i).trimmed());
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint32>("value");
        QTest::newRow("plain") << "12" << true << 12;
        QTest::newRow("blanks") << " 7 " << true << 7;
        // The upper bound is 99999999, as the error text states. 2147483648 is also refused, since
        // it lies beyond qint32.
        QTest::newRow("highest") << "99999999" << true << 99999999;
        QTest::newRow("leading number then text") << "12abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
        // A fraction is accepted and rounded half to even, so 2.5 becomes 2.
        QTest::newRow("fraction, rounded half to even") << "2.5" << true << 2;
        QTest::newRow("below the terminal's numbers") << "-5" << false << 0;
        QTest::newRow("beyond the terminal's numbers") << "99999999999" << false << 0;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(qint32, value);
        const seams::Checked<qint32> read = readNumber(text, QStringLiteral("Enroll Number"), kEnrollNumbers);
        // Every refusal carries the same message, quoting the text exactly as typed, blanks
        // included.
        QCOMPARE(bool(read), accepted);
        if (accepted)
            QCOMPARE(*read, value);
        else
            QCOMPARE(
                read.error,
                QStringLiteral("Enroll Number must be a number from 1 to 99999999, not \"%1\".").arg(text));
    }

    void bulkBackupNumbers_data()
    {
        QTest::addColumn<qint32>("finger");
        QTest::addColumn<bool>("duplicateCheck");
        QTest::addColumn<qint32>("setAll");
        QTest::addColumn<qint32>("sendAll");
        // SendAll always adds 20 to the finger number. SetAll adds 20 only in the fingerprint rows
        // with the duplicate check off (3 becomes 23, 0 becomes 20). The card and password rows,
        // 11 and 15, keep their number.
        QTest::newRow("fingerprint, check on") << 3 << true << 3 << 23;
        QTest::newRow("fingerprint, check off") << 3 << false << 23 << 23;
        QTest::newRow("card, check on") << 11 << true << 11 << 31;
        QTest::newRow("card, check off") << 11 << false << 11 << 31;
        QTest::newRow("password, check off") << 15 << false << 15 << 35;
        QTest::newRow("fingerprint 0, check off") << 0 << false << 20 << 20;
    }

    void bulkBackupNumbers()
    {
        QFETCH(qint32, finger);
        QFETCH(bool, duplicateCheck);
        QFETCH(qint32, setAll);
        QFETCH(qint32, sendAll);
        QCOMPARE(bulkSendBackup(finger, BulkSend::SetAll, duplicateCheck), setAll);
        QCOMPARE(bulkSendBackup(finger, BulkSend::SendAll, duplicateCheck), sendAll);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Enable 257 lists as Enable 1 and Duress 1, while enable 1 lists Duress 0. The enroll
        // number is padded to five digits; a sixth digit pushes the later columns right.
        QTest::newRow("listing, enable 257")
            << userListingLine(0, 5, 1, 3, 2, 257) << "000   00005    001      03    2        1        1";
        QTest::newRow("listing, enabled") << userListingLine(12, 123456, 1, 15, 0, 1)
                                          << "012   123456    001      15    0        1        0";
        QTest::newRow("listing header")
            << userListingHeader() << "No.    EnNo   EMNo   Fp   Priv  Enable Duress";
        // Get All progress joins machine, enroll and finger numbers with dashes. Set All pads the
        // ID to four digits, not five as in the listing.
        QTest::newRow("get all progress") << getAllProgress(1, 5, 0) << "001-00005-0";
        QTest::newRow("set all progress")
            << setAllProgress(1, 5, 11, 3) << "EMachine = 001, ID = 0005, FpNo = 11, Count = 3";
    }

    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(TestEnrolmentPacking)
#include "tst_enrolment_packing.moc"
