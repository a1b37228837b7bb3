#include "sysinfo/ipaddress.h"

#include <QTest>

using namespace kelvara::sysinfo;

class TestIpAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toLong_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("expected");

        // 192*2^24 + 168*2^16 + 1*2^8 + 200 = 3232235976. That is at least 2^31, so it reads as
        // 3232235976 - 2^32 = -1062731320.
        QTest::newRow("private address above 2^31") << "192.168.1.200" << qint32(-1062731320);
        QTest::newRow("small address") << "10.0.0.1" << qint32(167772161);
        QTest::newRow("any") << "0.0.0.0" << qint32(0);
        QTest::newRow("broadcast") << "255.255.255.255" << qint32(-1);
        QTest::newRow("largest positive") << "127.255.255.255" << qint32(2147483647);
        QTest::newRow("smallest negative") << "128.0.0.0" << qint32(-2147483647 - 1);
        QTest::newRow("loopback") << "127.0.0.1" << qint32(2130706433);
        QTest::newRow("empty parts read as zero") << "10..0." << qint32(167772160);
        QTest::newRow("blanks around parts") << " 10 . 0 .0. 1" << qint32(167772161);
        QTest::newRow("leading zeros") << "010.000.000.001" << qint32(167772161);
        QTest::newRow("part above 255") << "192.168.1.256" << qint32(0);
        QTest::newRow("negative part") << "192.-1.1.1" << qint32(0);
        QTest::newRow("missing dot") << "192.168.1" << qint32(0);
        QTest::newRow("no dots") << "localhost" << qint32(0);
        QTest::newRow("empty text") << "" << qint32(0);
        QTest::newRow("fifth part") << "1.2.3.4.5" << qint32(0);
        QTest::newRow("letters") << "1.2.x.4" << qint32(0);
        QTest::newRow("hex is not decimal") << "0x1.2.3.4" << qint32(0);
        QTest::newRow("huge number") << "99999999999.0.0.1" << qint32(0);
    }

    void toLong()
    {
        QFETCH(QString, text);
        QFETCH(qint32, expected);
        QCOMPARE(IPToLong(text), expected);
    }

    void toText_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("negative form") << qint32(-1062731320) << "192.168.1.200";
        QTest::newRow("positive form") << qint32(167772161) << "10.0.0.1";
        QTest::newRow("zero") << qint32(0) << "0.0.0.0";
        QTest::newRow("minus one") << qint32(-1) << "255.255.255.255";
        QTest::newRow("minimum") << qint32(-2147483647 - 1) << "128.0.0.0";
    }

    void toText()
    {
        QFETCH(qint32, value);
        QFETCH(QString, expected);
        QCOMPARE(LongToIP(value), expected);
    }

    void roundTrip()
    {
        // Uses only addresses already written in plain form; as the table shows, forms with
        // leading zeros or blanks would come back as different text.
        for (const char *address : {"1.2.3.4", "172.16.254.1", "200.100.50.25", "8.8.4.4"})
            QCOMPARE(LongToIP(IPToLong(QString::fromLatin1(address))), QString::fromLatin1(address));
    }
};

QTEST_GUILESS_MAIN(TestIpAddress)
#include "tst_ipaddress.moc"
