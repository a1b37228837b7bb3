// The posting's pure pieces: the work-unit list check, the result classification the pull counts with,
// the verification word, clock texts and the exact expression texts.

#include "posting/attendanceposting.h"
#include "posting/clocktime.h"
#include "posting/minutesql.h"
#include "posting/postingresult.h"
#include "posting/workunitlist.h"

#include <QTest>

using namespace kelvara::posting;

// Every slot pair is a data table and its check on a plain function or value type, with no
// database, so each row states one input and its exact answer.
class PostingTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void workUnitList_data();
    void workUnitList();
    void refusedWorkUnitList_data();
    void refusedWorkUnitList();
    void classification_data();
    void classification();
    void verification_data();
    void verification();
    void clockMinutes_data();
    void clockMinutes();
    void expressionTexts_data();
    void expressionTexts();
    void unsafeExpressionInput_data();
    void unsafeExpressionInput();
    void recordProblems_data();
    void recordProblems();
};

// Which records no punch makes, and why: they are rejected for good, so a real punch must never be
// among them, and nothing else may slip through to the day rows.
void PostingTextsTest::recordProblems_data()
{
    QTest::addColumn<QString>("enrolment");
    QTest::addColumn<QList<int>>("when"); // year, month, day, hour, minute, second
    QTest::addColumn<QString>("problem"); // the start of the reason; empty for a punch

    const QList<int> monday{2026, 12, 7, 7, 45, 9};
    QTest::newRow("punch") << "1001" << monday << "";
    // Eighteen digits pass and nineteen are refused, which puts the length limit between the two
    // rows.
    QTest::newRow("eighteen digits") << "123456789012345678" << monday << "";
    QTest::newRow("leading zero") << "0012" << monday << "";
    QTest::newRow("nineteen digits") << "1234567890123456789" << monday << "Enrolment number";
    QTest::newRow("empty number") << "" << monday << "Enrolment number";
    QTest::newRow("letter") << "10a1" << monday << "Enrolment number";
    // A trailing line break is refused, so the number is checked as given rather than after
    // trimming.
    QTest::newRow("trailing line break") << "1001\n" << monday << "Enrolment number";
    QTest::newRow("sign") << "-1001" << monday << "Enrolment number";
    // Digits from other scripts are refused; only ASCII digits make an enrolment number.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << monday << "Enrolment number";
    // 30 February has every field in range, so this row checks against the real calendar.
    QTest::newRow("30 February") << "1001" << QList<int>{2026, 2, 30, 7, 45, 9} << "Record date";
    QTest::newRow("month 13") << "1001" << QList<int>{2026, 13, 1, 7, 45, 9} << "Record date";
    QTest::newRow("hour 24") << "1001" << QList<int>{2026, 12, 7, 24, 0, 0} << "Record time";
    // Second 60 is refused, as is hour 24 with zero minutes and seconds.
    QTest::newRow("second 60") << "1001" << QList<int>{2026, 12, 7, 7, 45, 60} << "Record time";
    QTest::newRow("negative minute") << "1001" << QList<int>{2026, 12, 7, 7, -1, 0} << "Record time";
}

void PostingTextsTest::recordProblems()
{
    QFETCH(QString, enrolment);
    QFETCH(QList<int>, when);
    QFETCH(QString, problem);

    // The verify mode is always "1" because only the number and the time are under test.
    const PunchRecord record{enrolment, QStringLiteral("1"), when[0], when[1], when[2], when[3], when[4], when[5]};
    const QString found = punchRecordProblem(record);
    // Only the start of the reason is compared, so the rest of its wording can change without
    // breaking these rows.
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

void PostingTextsTest::workUnitList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("firstUnit");
    QTest::addColumn<QStringList>("texts");

    // Numbers come back as qint64 values and quoted codes as QString values, while texts() always
    // holds strings.
    QTest::newRow("one number") << "1021" << QVariantList{1021LL} << "1021" << QStringList{"1021"};
    QTest::newRow("numbers") << "1021,1022" << QVariantList{1021LL, 1022LL} << "1021"
                             << QStringList{"1021", "1022"};
    QTest::newRow("numbers with spaces")
        << " 1021 , 1022 " << QVariantList{1021LL, 1022LL} << "1021" << QStringList{"1021", "1022"};
    // The value drops the leading zero (1021), but firstUnit and texts keep "01021" as written.
    QTest::newRow("leading zero kept as written")
        << "01021" << QVariantList{1021LL} << "01021" << QStringList{"01021"};
    QTest::newRow("quoted codes, first without quotes")
        << "'A01','A02'" << QVariantList{QStringLiteral("A01"), QStringLiteral("A02")} << "A01"
        << QStringList{"A01", "A02"};
    // A comma inside quotes does not split the code, and a space after the separating comma is
    // allowed.
    QTest::newRow("code with a comma inside")
        << "'A,1', 'B'" << QVariantList{QStringLiteral("A,1"), QStringLiteral("B")} << "A,1"
        << QStringList{"A,1", "B"};
    // The backslash stays one literal character inside the code.
    QTest::newRow("code with a backslash")
        << "'A\\1'" << QVariantList{QStringLiteral("A\\1")} << "A\\1" << QStringList{"A\\1"};
}

void PostingTextsTest::workUnitList()
{
    QFETCH(QString, text);
    QFETCH(QVariantList, values);
    QFETCH(QString, firstUnit);
    QFETCH(QStringList, texts);

    const WorkUnitList list = WorkUnitList::parse(text);
    QVERIFY2(list.isValid(), qPrintable(list.error()));
    QCOMPARE(list.values(), values);
    QCOMPARE(list.firstUnit(), firstUnit);
    QStringList gotTexts;
    for (const QVariant &t : list.texts()) {
        // texts() must hold QString variants even when values() holds numbers.
        QCOMPARE(t.metaType(), QMetaType::fromType<QString>());
        gotTexts << t.toString();
    }
    QCOMPARE(gotTexts, texts);
}

void PostingTextsTest::refusedWorkUnitList_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    // A list that would close the IN list is refused whole rather than cut short.
    QTest::newRow("closes the IN list") << "1021) OR (1=1";
    QTest::newRow("second statement") << "1021; DELETE FROM tbRwKehadiran";
    QTest::newRow("comment") << "1021 -- x";
    QTest::newRow("unclosed quote") << "'A01";
    QTest::newRow("quote inside a code") << "'A'01'";
    QTest::newRow("empty code") << "''";
    QTest::newRow("trailing comma") << "1021,";
    QTest::newRow("empty item") << "1021,,1022";
    // Letters are accepted only inside quotes, so a bare code is refused.
    QTest::newRow("bare word") << "A01";
    QTest::newRow("negative") << "-1021";
    QTest::newRow("decimal") << "10.21";
    QTest::newRow("too long a number") << "1234567890123456789";
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٠٢١");
}

void PostingTextsTest::refusedWorkUnitList()
{
    QFETCH(QString, text);

    const WorkUnitList list = WorkUnitList::parse(text);
    QVERIFY(!list.isValid());
    QVERIFY(list.values().isEmpty());
    // For the empty and blank rows the trimmed text is empty, and any error contains it.
    QVERIFY(list.error().contains(text.trimmed()));
}

void PostingTextsTest::classification_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<PostingOutcome>("outcome");
    QTest::addColumn<PullCounter>("counter");

    // Only the exact "Sukses" counts as success; "sukses" in lower case falls to Failed, as does
    // an empty result.
    QTest::newRow("success") << "Sukses" << PostingOutcome::Success << PullCounter::Success;
    // An update is its own outcome, but the pull counts it under Other, as it does a failure.
    QTest::newRow("update") << "Update (Lokasi, Lokasi Keluar)" << PostingOutcome::Updated
                            << PullCounter::Other;
    QTest::newRow("duplicate") << "Duplicate/Dilewati" << PostingOutcome::Duplicate << PullCounter::Duplicate;
    // "Dilewati" alone and "Duplicate/Dilewati" are both Duplicate.
    QTest::newRow("skipped") << "Dilewati" << PostingOutcome::Duplicate << PullCounter::Duplicate;
    QTest::newRow("failure") << "Gagal: Lost connection (Pos: 9)" << PostingOutcome::Failed
                             << PullCounter::Other;
    QTest::newRow("anything else") << "sukses" << PostingOutcome::Failed << PullCounter::Other;
    QTest::newRow("empty") << "" << PostingOutcome::Failed << PullCounter::Other;
}

void PostingTextsTest::classification()
{
    QFETCH(QString, result);
    QFETCH(PostingOutcome, outcome);
    QFETCH(PullCounter, counter);

    QCOMPARE(classifyPostingResult(result), outcome);
    // The counter is derived from the outcome alone, so equal outcomes always count alike.
    QCOMPARE(pullCounterFor(classifyPostingResult(result)), counter);
}

void PostingTextsTest::verification_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("word");

    QTest::newRow("card 65539") << "65539"
                                << "Kartu";
    QTest::newRow("card 3") << "3"
                            << "Kartu";
    // Spaces around the mode are ignored, and an empty mode gives the same word as 1 and 33.
    QTest::newRow("card with spaces") << " 3 "
                                      << "Kartu";
    QTest::newRow("finger 1") << "1"
                              << "Jari";
    QTest::newRow("finger 33") << "33"
                               << "Jari";
    QTest::newRow("empty") << ""
                           << "Jari";
}

void PostingTextsTest::verification()
{
    QFETCH(QString, mode);
    QFETCH(QString, word);
    QCOMPARE(verificationWord(mode), word);
}

void PostingTextsTest::clockMinutes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes"); // -1: refused

    // Minutes are hour × 60 + minute: 07:30 gives 7 × 60 + 30 = 450 and 23:59 gives 1439, the
    // largest value accepted.
    QTest::newRow("07:30") << "07:30" << 450;
    QTest::newRow("00:00") << "00:00" << 0;
    QTest::newRow("23:59") << "23:59" << 1439;
    // Only the exact form of two-digit hour, colon and two-digit minute is accepted; every other
    // shape, including seconds, is refused.
    QTest::newRow("one-digit hour") << "7:30" << -1;
    QTest::newRow("24:00") << "24:00" << -1;
    QTest::newRow("minute 60") << "07:60" << -1;
    QTest::newRow("dot") << "07.30" << -1;
    QTest::newRow("seconds") << "07:30:00" << -1;
    QTest::newRow("quote") << "07:3'" << -1;
    QTest::newRow("empty") << "" << -1;
}

void PostingTextsTest::clockMinutes()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    // A refused text yields an empty optional, which value_or turns into the -1 the table expects.
    QCOMPARE(kelvara::posting::clockMinutes(text).value_or(-1), minutes);
}

void PostingTextsTest::expressionTexts_data()
{
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("night");
    QTest::addColumn<QString>("expected");

    // The texts as the database receives them, for 07:45 against 07:05-16:00 (day) or 22:00-06:00 (night).
    QTest::newRow("late, day")
        << true << false
        << "CASE WHEN TIME_TO_SEC('07:45') - TIME_TO_SEC('07:05') < 0 THEN 0 ELSE (TIME_TO_SEC('07:45') - "
           "TIME_TO_SEC('07:05'))/60 END";
    QTest::newRow("early, day")
        << false << false
        << "CASE WHEN TIME_TO_SEC('16:00') - TIME_TO_SEC('07:45') < 0 THEN 0 ELSE (TIME_TO_SEC('16:00') - "
           "TIME_TO_SEC('07:45'))/60 END";
    QTest::newRow("late, night")
        << true << true
        << "CASE WHEN TIME_TO_SEC('07:45') <= TIME_TO_SEC('06:00') THEN CASE WHEN (TIME_TO_SEC('07:45') + "
           "86400) "
           "- TIME_TO_SEC('22:00') > 0 THEN ((TIME_TO_SEC('07:45') + 86400) - TIME_TO_SEC('22:00'))/60 ELSE "
           "0 END "
           "WHEN TIME_TO_SEC('07:45') - TIME_TO_SEC('22:00') > 0 THEN (TIME_TO_SEC('07:45') - "
           "TIME_TO_SEC('22:00'))/60 ELSE 0 END";
    QTest::newRow("early, night")
        << false << true
        << "CASE WHEN TIME_TO_SEC('07:45') <= TIME_TO_SEC('06:00') THEN (TIME_TO_SEC('06:00') - "
           "TIME_TO_SEC('07:45'))/60 WHEN TIME_TO_SEC('07:45') >= TIME_TO_SEC('22:00') THEN "
           "((TIME_TO_SEC('06:00') + 86400) - TIME_TO_SEC('07:45'))/60 ELSE 0 END";
}

void PostingTextsTest::expressionTexts()
{
    QFETCH(bool, late);
    QFETCH(bool, night);
    QFETCH(QString, expected);

    // The schedule is 07:05–16:00 by day and 22:00–06:00 by night, and the minutes of the end are
    // always zero.
    const int aH = night ? 22 : 7, aM = night ? 0 : 5, dH = night ? 6 : 16, dM = 0;
    const QString text = late ? LateMinutesSql(QStringLiteral("07:45"), aH, aM, dH, dM, night)
                              : EarlyLeaveMinutesSql(QStringLiteral("07:45"), aH, aM, dH, dM, night);
    QCOMPARE(text, expected);
    // Nothing to measure without a time.
    QCOMPARE(late ? LateMinutesSql(QString(), aH, aM, dH, dM, night)
                  : EarlyLeaveMinutesSql(QString(), aH, aM, dH, dM, night),
             QStringLiteral("0"));
}

void PostingTextsTest::unsafeExpressionInput_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("aH");
    QTest::addColumn<int>("dH");
    QTest::addColumn<QString>("dayLate"); // lateness on a day schedule

    // NULL is the answer whenever the time or an hour cannot be written into the expression: a
    // quote, statement text, or hour 24.
    const QString unknown = QStringLiteral("NULL");
    QTest::newRow("quote in the time") << "07:4'" << 7 << 16 << unknown;
    QTest::newRow("statement in the time") << "'); DROP TABLE tbPegawai; --" << 7 << 16 << unknown;
    QTest::newRow("hour out of range") << "07:45" << 24 << 16 << unknown;
    // A day with an arrival time only still measures lateness, which needs no departure.
    QTest::newRow("no departure") << "07:45" << 7 << -1
                                  << "CASE WHEN TIME_TO_SEC('07:45') - TIME_TO_SEC('07:00') < 0 THEN 0 ELSE "
                                     "(TIME_TO_SEC('07:45') - TIME_TO_SEC('07:00'))/60 END";
}

void PostingTextsTest::unsafeExpressionInput()
{
    QFETCH(QString, time);
    QFETCH(int, aH);
    QFETCH(int, dH);
    QFETCH(QString, dayLate);

    // Each row runs under both schedules. Night lateness and every early-leave text must be NULL,
    // while day lateness follows dayLate, so with a departure hour of -1 only day lateness gets
    // measured.
    for (bool night : {false, true}) {
        QCOMPARE(LateMinutesSql(time, aH, 0, dH, 0, night), night ? QStringLiteral("NULL") : dayLate);
        QCOMPARE(EarlyLeaveMinutesSql(time, aH, 0, dH, 0, night), QStringLiteral("NULL"));
    }
}

QTEST_GUILESS_MAIN(PostingTextsTest)
#include "tst_posting_texts.moc"
