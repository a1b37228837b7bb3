// Lateness and early leave as the database evaluates them, for day and night schedules, and the same
// numbers worked out in C++ without the database.

#include "posting/dayschedule.h"
#include "posting/minutecalc.h"
#include "posting/minutesql.h"
#include "tests/posting/postingfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;

// Every slot runs its SQL on the one connection of m_db; evaluated() sends one statement per
// expression, calculatedAsTheDatabaseEvaluates() one statement per data row, and scheduleTexts()
// uses no database at all.
class PostingExpressionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void evaluated_data();
    void evaluated();
    void calculatedAsTheDatabaseEvaluates_data();
    void calculatedAsTheDatabaseEvaluates();
    void scheduleTexts_data();
    void scheduleTexts();

private:
    // Started once in initTestCase(), which QtTest runs before every other slot, so the data rows
    // never start or stop it themselves.
    test::TestDatabase m_db;
};

void PostingExpressionsTest::initTestCase()
{
    // A failing initTestCase() makes QtTest skip the remaining slots, so no row runs against a
    // database that did not start.
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
}

void PostingExpressionsTest::evaluated_data()
{
    QTest::addColumn<QString>("schedule"); // "HH:MM-HH:MM"
    QTest::addColumn<QString>("time");
    QTest::addColumn<QVariant>("late"); // invalid: not asked
    QTest::addColumn<QVariant>("early");

    // A default QVariant is invalid, so a row that holds it in late or early skips that check in
    // evaluated().
    const QVariant any;
    QTest::newRow("day, late arrival") << "07:30-16:00"
                                       << "07:45" << QVariant(15) << QVariant(495);
    QTest::newRow("day, early arrival") << "07:30-16:00"
                                        << "07:10" << QVariant(0) << QVariant(530);
    QTest::newRow("day, on time") << "07:30-16:00"
                                  << "07:30" << QVariant(0) << any;
    QTest::newRow("day, after departure") << "07:30-16:00"
                                          << "16:20" << any << QVariant(0);
    QTest::newRow("day, at departure") << "07:30-16:00"
                                       << "16:00" << any << QVariant(0);
    // Minutes are whole numbers from the clock: arrival 07:05 is 425, 08:00 is 480 and departure
    // 09:05 is 545, so lateness is 480 - 425 = 55 and early leave is 545 - 480 = 65.
    QTest::newRow("day, leading zeros") << "07:05-09:05"
                                        << "08:00" << QVariant(55) << QVariant(65);
    QTest::newRow("night, evening") << "22:00-06:00"
                                    << "22:30" << QVariant(30) << any;
    // After midnight the lateness runs across the day boundary: 120 minutes from 22:00 to 24:00
    // plus 15 gives 135.
    QTest::newRow("night, after midnight") << "22:00-06:00"
                                           << "00:15" << QVariant(135) << any;
    QTest::newRow("night, before arrival") << "22:00-06:00"
                                           << "21:50" << QVariant(0) << any;
    QTest::newRow("night, morning") << "22:00-06:00"
                                    << "05:00" << any << QVariant(60);
    // Early leave before a night departure counts to 06:00 of the next day: 60 minutes to midnight
    // plus 360 gives 420.
    QTest::newRow("night, late evening") << "22:00-06:00"
                                         << "23:00" << any << QVariant(420);
    QTest::newRow("night, midday") << "22:00-06:00"
                                   << "12:00" << any << QVariant(0);
    // At 06:00 the whole night counts as late (22:00 to 06:00 is 480), while leaving at the
    // departure time is not early.
    QTest::newRow("night, at departure") << "22:00-06:00"
                                         << "06:00" << QVariant(480) << QVariant(0);
    // An empty time gives 0 for both, not NULL, so the QVERIFY on a non-null value still holds
    // here.
    QTest::newRow("empty time") << "07:30-16:00"
                                << "" << QVariant(0) << QVariant(0);
}

void PostingExpressionsTest::evaluated()
{
    QFETCH(QString, schedule);
    QFETCH(QString, time);
    QFETCH(QVariant, late);
    QFETCH(QVariant, early);

    // The schedule text is read by fixed positions, so it must be exactly "HH:MM-HH:MM":
    // characters 0-1 and 3-4 are the arrival, 6-7 and 9-10 the departure.
    const int aH = schedule.mid(0, 2).toInt(), aM = schedule.mid(3, 2).toInt();
    const int dH = schedule.mid(6, 2).toInt(), dM = schedule.mid(9, 2).toInt();
    // Only a departure hour below the arrival hour makes a night, e.g. 06 < 22; equal hours stay a
    // day schedule.
    const bool night = dH < aH;
    // A failed query only warns; the returned value is then invalid, which counts as null, so the
    // QVERIFY below reports the failure.
    const auto evaluate = [&](const QString &expression) {
        QSqlQuery q(m_db.connection());
        if (!q.exec(QStringLiteral("SELECT ") + expression) || !q.next())
            qWarning() << q.lastError().text();
        return q.value(0);
    };
    if (late.isValid()) {
        const QVariant value = evaluate(LateMinutesSql(time, aH, aM, dH, dM, night));
        QVERIFY(!value.isNull());
        // Compared as doubles because the server's result type for the expression need not be an
        // integer.
        QCOMPARE(value.toDouble(), late.toDouble());
    }
    if (early.isValid()) {
        const QVariant value = evaluate(EarlyLeaveMinutesSql(time, aH, aM, dH, dM, night));
        QVERIFY(!value.isNull());
        QCOMPARE(value.toDouble(), early.toDouble());
    }
}

namespace {
// Turns 0..1439 minutes into a zero-padded clock text, e.g. 425 gives "07:05"; callers keep the
// value in that range.
QString clockOf(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Every time a test of one schedule asks about: the day's edges, the scheduled times and a minute
// either side of them, and texts that are not a time.
QStringList timesAround(const QList<int> &scheduled)
{
    // The null QString comes first, so a missing time is asked about as well as the empty one.
    QStringList times{QString(),
                      QStringLiteral("00:00"),
                      QStringLiteral("00:01"),
                      QStringLiteral("06:00"),
                      QStringLiteral("12:00"),
                      QStringLiteral("23:58"),
                      QStringLiteral("23:59")};
    for (int minutes : scheduled) {
        // For a scheduled 07:30 (450) this adds 06:29, 07:29, 07:30, 07:31, 08:29 and 08:30.
        for (int delta : {-61, -1, 0, 1, 59, 60}) {
            const int m = minutes + delta;
            // Times that fall off the clock are dropped, e.g. 23:59 plus one minute.
            if (m >= 0 && m < 24 * 60)
                times << clockOf(m);
        }
    }
    times << QStringLiteral("7:45") << QStringLiteral("07:45:30") << QStringLiteral("24:00")
          << QStringLiteral("07:60") << QStringLiteral("ab:cd") << QStringLiteral("07-45")
          << QStringLiteral(" 07:45");
    // Duplicates are removed before any expression is built, so the columns of the single SELECT
    // line up with this list in order.
    times.removeDuplicates();
    return times;
}
} // namespace

// The C++ lateness and early leave against the database's evaluation of the expressions the posting
// sends, for every schedule form and time the posting meets; all of one schedule's cases in one
// statement.
void PostingExpressionsTest::calculatedAsTheDatabaseEvaluates_data()
{
    QTest::addColumn<int>("aH");
    QTest::addColumn<int>("aM");
    QTest::addColumn<int>("dH");
    QTest::addColumn<int>("dM");
    QTest::addColumn<bool>("night");

    struct Form
    {
        const char *name;
        int aH, aM, dH, dM;
    };
    // The -1 values mark a part that is absent, and the last four forms hold numbers outside the
    // clock, so the expressions meet parts that are not well-formed.
    const Form forms[] = {
        {"day 07:30-16:00", 7, 30, 16, 0},
        {"day 07:05-09:05", 7, 5, 9, 5},
        {"day 00:00-23:59", 0, 0, 23, 59},
        {"day 08:00-08:00", 8, 0, 8, 0},
        {"day 08:00-08:30", 8, 0, 8, 30},
        {"night 22:00-06:00", 22, 0, 6, 0},
        {"night 12:00-08:00", 12, 0, 8, 0},
        {"night 18:00-02:30", 18, 0, 2, 30},
        {"night 23:59-00:00", 23, 59, 0, 0},
        {"night 08:30-08:00", 8, 30, 8, 0},
        {"arrival only 07:30", 7, 30, -1, -1},
        {"arrival only 22:00", 22, 0, -1, -1},
        {"no schedule", -1, -1, -1, -1},
        {"departure only 16:00", -1, -1, 16, 0},
        {"hour 24", 24, 0, 16, 0},
        {"minute 60", 7, 60, 16, 0},
        {"negative minute", 7, -5, 16, 0},
        {"departure hour 99", 7, 30, 99, 0},
    };
    for (const Form &f : forms) {
        // The posting's own night flag, and the other one: the expressions are asked with both.
        const bool night = f.dH != -1 && f.aH != -1 && f.dH < f.aH;
        QTest::addRow("%s", f.name) << f.aH << f.aM << f.dH << f.dM << night;
        QTest::addRow("%s, night flag %s", f.name, night ? "off" : "on")
            << f.aH << f.aM << f.dH << f.dM << !night;
    }
}

void PostingExpressionsTest::calculatedAsTheDatabaseEvaluates()
{
    QFETCH(int, aH);
    QFETCH(int, aM);
    QFETCH(int, dH);
    QFETCH(int, dM);
    QFETCH(bool, night);

    QList<int> scheduled;
    // A part holding -1 adds no scheduled time; "minute 60" still adds 7 * 60 + 60 = 480, and
    // "departure hour 99" adds 5940, none of whose neighbours are on the clock.
    if (aH >= 0 && aM >= 0)
        scheduled << aH * 60 + aM;
    if (dH >= 0 && dM >= 0)
        scheduled << dH * 60 + dM;
    const QStringList times = timesAround(scheduled);
    QStringList expressions;
    for (const QString &time : times) {
        expressions << LateMinutesSql(time, aH, aM, dH, dM, night)
                    << EarlyLeaveMinutesSql(time, aH, aM, dH, dM, night);
    }
    QSqlQuery q(m_db.connection());
    // Each time adds two columns, its lateness and then its early leave, all in one statement.
    QVERIFY2(q.exec(QStringLiteral("SELECT ") + expressions.join(QStringLiteral(", "))) && q.next(),
             qPrintable(q.lastError().text()));

    for (qsizetype i = 0; i < times.size(); ++i) {
        const std::optional<int> calculated[] = {lateMinutes(times[i], aH, aM, dH, dM, night),
                                                 earlyLeaveMinutes(times[i], aH, aM, dH, dM, night)};
        for (int k = 0; k < 2; ++k) {
            // Time i's lateness is in column 2 * i and its early leave in 2 * i + 1.
            const QVariant evaluated = q.value(int(2 * i + k));
            const QString what =
                QStringLiteral("%1 of \"%2\": database %3, calculated %4")
                    .arg(k == 0 ? QStringLiteral("lateness") : QStringLiteral("early leave"), times[i],
                         evaluated.isNull() ? QStringLiteral("NULL") : evaluated.toString(),
                         calculated[k] ? QString::number(*calculated[k]) : QStringLiteral("nothing"));
            // The database must give NULL exactly where the C++ gives no value, and a value
            // wherever it gives one.
            QVERIFY2(evaluated.isNull() == !calculated[k], qPrintable(what));
            if (!calculated[k])
                continue;
            // A whole number of minutes, whatever the number of decimals the server shows.
            bool ok = false;
            // Read through the text so that an integer, a decimal or a text result all parse the
            // same; a value that does not parse fails the check.
            const double value = evaluated.toString().toDouble(&ok);
            QVERIFY2(ok && value == double(*calculated[k]), qPrintable(what));
        }
    }
}

// The schedule texts the posting reads, and what the minute rules then get.
void PostingExpressionsTest::scheduleTexts_data()
{
    QTest::addColumn<QString>("arrival");
    QTest::addColumn<QString>("departure");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QList<int>>("expected"); // aH, aM, dH, dM, night

    using L = QList<int>;
    QTest::newRow("day") << "07:30"
                         << "16:00" << true << L{7, 30, 16, 0, 0};
    QTest::newRow("night") << "22:00"
                           << "06:00" << true << L{22, 0, 6, 0, 1};
    QTest::newRow("equal times") << "08:00"
                                 << "08:00" << true << L{8, 0, 8, 0, 0};
    QTest::newRow("arrival only") << "07:30"
                                  << "" << true << L{7, 30, -1, -1, 0};
    QTest::newRow("no schedule") << ""
                                 << "" << true << L{-1, -1, -1, -1, 0};
    // A departure without an arrival is dropped too, so all four parts come back as -1.
    QTest::newRow("departure only") << ""
                                    << "16:00" << true << L{-1, -1, -1, -1, 0};
    // Seconds are ignored rather than rounded: 16:15:59 gives 16 and 15.
    QTest::newRow("with seconds") << "07:30:00"
                                  << "16:15:59" << true << L{7, 30, 16, 15, 0};
    QTest::newRow("night with seconds") << "22:00:00"
                                        << "06:30:00" << true << L{22, 0, 6, 30, 1};
    // Any character between hour and minute is accepted, unlike a hour of one digit in the next
    // row.
    QTest::newRow("other separator") << "07.30"
                                     << "16.00" << true << L{7, 30, 16, 0, 0};
    QTest::newRow("one-digit hour") << "7:30"
                                    << "16:00" << false << L{};
    QTest::newRow("letters") << "ab:cd"
                             << "16:00" << false << L{};
    // One unreadable part makes the whole schedule unreadable, even with a good arrival.
    QTest::newRow("departure unreadable") << "07:30"
                                          << "16:x0" << false << L{};
    QTest::newRow("hour 25") << "25:00"
                             << "16:00" << false << L{};
    QTest::newRow("minute 60") << "07:60"
                               << "16:00" << false << L{};
    QTest::newRow("one character") << "7"
                                   << "16:00" << false << L{};
}

void PostingExpressionsTest::scheduleTexts()
{
    QFETCH(QString, arrival);
    QFETCH(QString, departure);
    QFETCH(bool, readable);
    QFETCH(QList<int>, expected);

    const std::optional<DaySchedule> s = readDaySchedule(arrival, departure);
    QCOMPARE(bool(s), readable);
    if (s) {
        // The night flag is compared as 0 or 1 in the fifth place of the expected list.
        QCOMPARE((QList<int>{s->arrivalHour, s->arrivalMinute, s->departureHour, s->departureMinute,
                             int(s->night)}),
                 expected);
    }
}

// Runs the tests without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(PostingExpressionsTest)
#include "tst_posting_expressions.moc"
