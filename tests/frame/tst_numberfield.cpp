// The one rule by which every window reads a typed number, and the refusals that name the field and its
// range or length.

#include "frame/numberfield.h"

#include <QTest>
#include <climits>

using kelvara::frame::NumberRange;
using kelvara::frame::readNumberField;

// Table-driven checks of readNumberField and lengthRefusal. QtTest feeds each row of a *_data
// slot, one at a time, to the slot of the same name without the suffix.
class TestNumberField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down the accepted syntax. Blanks around the number and one sign are allowed,
    // then digits with at most one point and at least one digit, rounded half to even. Exponents,
    // group separators, inner blanks, inf, nan and non-ASCII digits are refused. Refused rows
    // carry 0 as an unused value.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << "3" << 0 << 7 << true << 3;
        QTest::newRow("blanks around") << "  5 " << 0 << 7 << true << 5;
        QTest::newRow("plus sign") << "+4" << 0 << 7 << true << 4;
        QTest::newRow("negative") << "-5" << -9 << 9 << true << -5;
        // 6.5 lies between 6 and 7, and 6 is the even one, so it rounds down. 2.5 goes to 2 the
        // same way, while 2.6 is simply nearer 3.
        QTest::newRow("half to even down") << "6.5" << 0 << 7 << true << 6;
        QTest::newRow("half to even up") << "2.5" << 0 << 3 << true << 2;
        QTest::newRow("rounds up") << "2.6" << 0 << 3 << true << 3;
        // .5 is halfway between 0 and 1 and goes to the even 0.
        QTest::newRow("leading point") << ".5" << 0 << 3 << true << 0;
        QTest::newRow("trailing point") << "5." << 0 << 7 << true << 5;
        QTest::newRow("lowest") << "0" << 0 << 255 << true << 0;
        QTest::newRow("highest") << "255" << 0 << 255 << true << 255;
        // Both ends of the int range are accepted. One past INT_MAX is refused further down, and
        // its refusal still names INT_MIN and INT_MAX.
        QTest::newRow("largest of 32 bits") << "2147483647" << INT_MIN << INT_MAX << true << INT_MAX;
        QTest::newRow("smallest of 32 bits") << "-2147483648" << INT_MIN << INT_MAX << true << INT_MIN;
        QTest::newRow("above") << "8" << 0 << 7 << false << 0;
        // 7.2 would round to 7, which is in range, yet the row expects a refusal: the range is
        // judged on the value as typed, not on the rounded one.
        QTest::newRow("just above, before rounding") << "7.2" << 0 << 7 << false << 0;
        QTest::newRow("below") << "-1" << 0 << 3 << false << 0;
        QTest::newRow("enrolment number below") << "-5" << 1 << 99999999 << false << 0;
        // Larger than any int, this is refused with the same range message, not with a separate
        // overflow text.
        QTest::newRow("a whole number out of range") << "99999999999" << 1 << 99999999 << false << 0;
        QTest::newRow("beyond 32 bits") << "2147483648" << INT_MIN << INT_MAX << false << 0;
        QTest::newRow("letters") << "abc" << 0 << 7 << false << 0;
        QTest::newRow("number then letters") << "3abc" << 0 << 7 << false << 0;
        QTest::newRow("unit") << "20px" << 0 << 100 << false << 0;
        QTest::newRow("exponent") << "1e3" << 0 << 5000 << false << 0;
        QTest::newRow("infinity") << "inf" << INT_MIN << INT_MAX << false << 0;
        QTest::newRow("not a number") << "nan" << INT_MIN << INT_MAX << false << 0;
        QTest::newRow("group separator") << "1,000" << 0 << 5000 << false << 0;
        QTest::newRow("inner blank") << "12 34" << 0 << 5000 << false << 0;
        QTest::newRow("two points") << "1.2.3" << 0 << 5 << false << 0;
        QTest::newRow("sign alone") << "-" << -5 << 5 << false << 0;
        QTest::newRow("point alone") << "." << 0 << 5 << false << 0;
        QTest::newRow("empty") << "" << 0 << 7 << false << 0;
        QTest::newRow("blanks only") << "   " << 0 << 7 << false << 0;
        // One Arabic-Indic digit is refused: only ASCII digits count as digits here.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٣") << 0 << 7 << false << 0;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, accepted);
        QFETCH(int, value);
        // The result converts to bool for acceptance, dereferences to the int and carries the
        // refusal text.
        const auto number = readNumberField(text, QStringLiteral("Field"), NumberRange{min, max});
        QCOMPARE(bool(number), accepted);
        if (accepted) {
            QCOMPARE(*number, value);
            QVERIFY(number.refusal.isEmpty());
        } else {
            // The refusal quotes the text exactly as typed, surrounding blanks included, as the
            // blanks-only and empty rows show.
            QCOMPARE(number.refusal, QStringLiteral("Field must be a number from %1 to %2, not \"%3\".")
                                         .arg(min)
                                         .arg(max)
                                         .arg(text));
        }
    }

    void refusalNamesFieldAndRange()
    {
        // The braced range exercises NumberRange's aggregate form, and the field name contains a
        // space.
        const auto number =
            readNumberField(QStringLiteral("-5"), QStringLiteral("Enroll Number"), {1, 99999999});
        QCOMPARE(number.refusal,
                 QStringLiteral("Enroll Number must be a number from 1 to 99999999, not \"-5\"."));
    }

    // Lengths are counted in UTF-16 code units: 64 'a' pass a limit of 64 and 65 are refused. An
    // empty text gives an empty refusal.
    void lengths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << "" << 64 << "";
        QTest::newRow("at the limit") << QString(64, u'a') << 64 << "";
        QTest::newRow("one over") << QString(65, u'a') << 64
                                  << "Name holds at most 64 characters, not 65; nothing was sent.";
        // U+0E01 takes a single unit, so 128 of them fit and 130 are reported as 130.
        QTest::newRow("Thai at the limit") << QString(128, QChar(0x0E01)) << 128 << "";
        QTest::newRow("Thai over") << QString(130, QChar(0x0E01)) << 128
                                   << "Name holds at most 128 characters, not 130; nothing was sent.";
        // Outside the basic plane a character takes two units, as the terminal counts them.
        QTest::newRow("two-unit characters") << QString::fromUtf8("😀").repeated(33) << 64
                                             << "Name holds at most 64 characters, not 66; nothing was sent.";
    }

    void lengths()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, refusal);
        // An empty expected refusal means the text is within the limit.
        QCOMPARE(kelvara::frame::lengthRefusal(text, QStringLiteral("Name"), limit), refusal);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include supplies the Q_OBJECT code
// for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNumberField)
#include "tst_numberfield.moc"
