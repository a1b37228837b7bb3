/*
 * Checks TermCtl::ErrorText, which is called on the class with a result code and returns its name.
 * Codes 0 through 8 each map to one fixed name, and codes outside that range give a null QString.
 */
#include "terminal/termctl.h"

#include <QTest>

using kelvara::terminal::TermCtl;

class TestErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
};

void TestErrorText::text_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "SUCCESS";
    QTest::newRow("1") << 1 << "ERR_COMPORT_ERROR";
    QTest::newRow("2") << 2 << "ERR_WRITE_FAIL";
    QTest::newRow("3") << 3 << "ERR_READ_FAIL";
    QTest::newRow("4") << 4 << "ERR_INVALID_PARAM";
    QTest::newRow("5") << 5 << "ERR_NON_CARRYOUT";
    QTest::newRow("6") << 6 << "ERR_LOG_END";
    QTest::newRow("7") << 7 << "ERR_MEMORY";
    QTest::newRow("8") << 8 << "ERR_MULTIUSER";
    // Codes on either side of the 0 to 8 range, and one far above it, must all give no name rather
    // than a nearby or default one.
    QTest::newRow("-1") << -1 << QString();
    QTest::newRow("9") << 9 << QString();
    QTest::newRow("100") << 100 << QString();
}

void TestErrorText::text()
{
    QFETCH(qint32, code);
    QFETCH(QString, expected);
    QCOMPARE(TermCtl::ErrorText(code), expected);
}

// No application object is created, which is enough here because ErrorText is called without an
// instance and needs no event loop.
QTEST_APPLESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
