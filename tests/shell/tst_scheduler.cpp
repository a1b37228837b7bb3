/*
 * Tests schedulerTick, which takes the current minute, two configured pull times, and a last-seen
 * minute and minute count that the caller keeps between calls, and returns whether a pull starts
 * now. The run helper plays a stretch of minutes through it and resets the count after each pull.
 * The data rows and single tests check three things: a matching time starts a pull, a tenth new
 * minute starts one, and a repeated minute changes nothing. The last test checks that the clock
 * seam can be fixed and released.
 */
#include "seams/clock.h"

#include <QTest>

using namespace kelvara::seams;

// The scheduler decides, minute by minute, when a pull of today's records starts.
class TestScheduler : public QObject
{
    Q_OBJECT

    struct Run
    {
        QString lastMinute;
        qint32 minuteCount = 1;
        QStringList pulls; // the minutes at which a pull started
    };

    static QString minute(int h, int m)
    {
        // Pads both parts to two digits, so minute(8, 5) gives "08:05", which is the form the pull
        // times are compared against.
        return QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0'));
    }

    // Ticks once a minute from `from` for `minutes` minutes, with the count reset after each pull as the
    // pull does.
    static Run run(const QString &t1, const QString &t2, int fromHour, int fromMinute, int minutes)
    {
        Run r;
        for (int i = 0; i < minutes; ++i) {
            const int total = fromHour * 60 + fromMinute + i;
            // Wraps past midnight: a total of 1445 minutes gives hour 0, minute 5.
            const QString now = minute((total / 60) % 24, total % 60);
            if (schedulerTick(now, t1, t2, r.lastMinute, r.minuteCount)) {
                r.pulls.append(now);
                // Starts counting from one again, as a real pull would, so the next tenth-minute
                // pull comes ten new minutes later.
                r.minuteCount = 1;
            }
        }
        return r;
    }

private Q_SLOTS:
    void pullTimes_data()
    {
        QTest::addColumn<QString>("time1");
        QTest::addColumn<QString>("time2");
        QTest::addColumn<QStringList>("expected");

        // From 08:25 for 12 minutes: the count reaches ten at 08:34 unless a pull time came first.
        QTest::newRow("daily time matches") << "08:30"
                                            << "16:20" << QStringList{"08:30"};
        QTest::newRow("blanks are trimmed") << " 08:30 "
                                            << "" << QStringList{"08:30"};
        QTest::newRow("second time") << ""
                                     << "08:27" << QStringList{"08:27"};
        // "8:30" never equals "08:30", so the count from 08:25 rules instead: 2 at 08:25, up to 10
        // at 08:33, then a pull at 08:34.
        QTest::newRow("no leading zero never matches") << "8:30"
                                                       << "" << QStringList{"08:34"};
        QTest::newRow("both empty: every tenth minute") << ""
                                                        << "" << QStringList{"08:34"};
    }

    void pullTimes()
    {
        QFETCH(QString, time1);
        QFETCH(QString, time2);
        QFETCH(QStringList, expected);
        QCOMPARE(run(time1, time2, 8, 25, 12).pulls, expected);
    }

    void everyTenthNewMinute()
    {
        const Run r = run(QString(), QString(), 9, 0, 35);
        // The count reaches ten at 09:08, so the pull comes at 09:09; after the reset the next
        // ones follow at 09:19 and 09:29, and 09:34 ends the run before 09:39.
        QCOMPARE(r.pulls, (QStringList{"09:09", "09:19", "09:29"}));
    }

    void twoTicksInOneMinuteStartOnePull()
    {
        QString last;
        qint32 count = 1;
        QVERIFY(schedulerTick("08:30", "08:30", "", last, count));
        // The same minute again does not start a second pull, and the count stays at one without
        // this test resetting it.
        QVERIFY(!schedulerTick("08:30", "08:30", "", last, count));
        QCOMPARE(count, 1);
    }

    void sameMinuteDoesNotCount()
    {
        QString last = "10:00";
        qint32 count = 9;
        // A repeated minute leaves the count alone; only 10:01, a new minute, raises it to ten.
        QVERIFY(!schedulerTick("10:00", "", "", last, count));
        QCOMPARE(count, 9);
        QVERIFY(!schedulerTick("10:01", "", "", last, count));
        QCOMPARE(count, 10);
        QVERIFY(schedulerTick("10:02", "", "", last, count));
    }

    void clockSeam()
    {
        const QDateTime fixed(QDate(2026, 3, 5), QTime(8, 30));
        Clock::setFixed(fixed);
        QCOMPARE(Clock::now(), fixed);
        // An empty QDateTime releases the fixed time, and now() follows the real clock again.
        Clock::setFixed({});
        QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
