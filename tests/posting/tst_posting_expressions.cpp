// Lateness and early leave as the database evaluates them, for day and night schedules.

#include "minutesql.h"
#include "postingfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;

class PostingExpressionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void evaluated_data();
    void evaluated();

private:
    test::TestDatabase m_db;
};

void PostingExpressionsTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
}

void PostingExpressionsTest::evaluated_data()
{
    QTest::addColumn<QString>("schedule"); // "HH:MM-HH:MM"
    QTest::addColumn<QString>("time");
    QTest::addColumn<QVariant>("late"); // invalid: not asked
    QTest::addColumn<QVariant>("early");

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
    QTest::newRow("day, leading zeros") << "07:05-09:05"
                                        << "08:00" << QVariant(55) << QVariant(65);
    QTest::newRow("night, evening") << "22:00-06:00"
                                    << "22:30" << QVariant(30) << any;
    QTest::newRow("night, after midnight") << "22:00-06:00"
                                           << "00:15" << QVariant(135) << any;
    QTest::newRow("night, before arrival") << "22:00-06:00"
                                           << "21:50" << QVariant(0) << any;
    QTest::newRow("night, morning") << "22:00-06:00"
                                    << "05:00" << any << QVariant(60);
    QTest::newRow("night, late evening") << "22:00-06:00"
                                         << "23:00" << any << QVariant(420);
    QTest::newRow("night, midday") << "22:00-06:00"
                                   << "12:00" << any << QVariant(0);
    QTest::newRow("night, at departure") << "22:00-06:00"
                                         << "06:00" << QVariant(480) << QVariant(0);
    QTest::newRow("empty time") << "07:30-16:00"
                                << "" << QVariant(0) << QVariant(0);
}

void PostingExpressionsTest::evaluated()
{
    QFETCH(QString, schedule);
    QFETCH(QString, time);
    QFETCH(QVariant, late);
    QFETCH(QVariant, early);

    const int aH = schedule.mid(0, 2).toInt(), aM = schedule.mid(3, 2).toInt();
    const int dH = schedule.mid(6, 2).toInt(), dM = schedule.mid(9, 2).toInt();
    const bool night = dH < aH;
    const auto evaluate = [&](const QString &expression) {
        QSqlQuery q(m_db.connection());
        if (!q.exec(QStringLiteral("SELECT ") + expression) || !q.next())
            qWarning() << q.lastError().text();
        return q.value(0);
    };
    if (late.isValid()) {
        const QVariant value = evaluate(LateMinutesSql(time, aH, aM, dH, dM, night));
        QVERIFY(!value.isNull());
        QCOMPARE(value.toDouble(), late.toDouble());
    }
    if (early.isValid()) {
        const QVariant value = evaluate(EarlyLeaveMinutesSql(time, aH, aM, dH, dM, night));
        QVERIFY(!value.isNull());
        QCOMPARE(value.toDouble(), early.toDouble());
    }
}

QTEST_GUILESS_MAIN(PostingExpressionsTest)
#include "tst_posting_expressions.moc"
