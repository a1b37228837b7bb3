#include "pullfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell::test;

// The program run without a window, as cron or a service manager runs it: its exit code is all an
// administrator's script can look at.
class TestHeadless : public QObject
{
    Q_OBJECT

    PullFixture m_fixture{QStringLiteral("tst_headless")};
    QTemporaryDir m_dir;

    static QString program()
    {
        return QString::fromLocal8Bit(qgetenv("KELVARA_BUILD_DIR")) + QStringLiteral("/shell/kelvara");
    }

    static int unusedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList &arguments, int databasePort = 0)
    {
        auto &db = m_fixture.database();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal-but-unused"));
        env.insert(QStringLiteral("KELVARA_DB_HOST"), db.host());
        env.insert(QStringLiteral("KELVARA_DB_PORT"),
                   QString::number(databasePort ? databasePort : db.port()));
        env.insert(QStringLiteral("KELVARA_DB_USER"), db.user());
        env.insert(QStringLiteral("KELVARA_DB_PASSWORD"), db.password());
        env.insert(QStringLiteral("KELVARA_DB_NAME"), db.database());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), arguments);
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QStringList terminalArguments(int port) const
    {
        return {QStringLiteral("--ip"),
                QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),
                QString::number(port),
                QStringLiteral("--password"),
                QStringLiteral("0"),
                QStringLiteral("--skpd"),
                QStringLiteral("1021"),
                QStringLiteral("--lokasi"),
                QStringLiteral("Kantor A"),
                QStringLiteral("--journal"),
                m_dir.filePath(QStringLiteral("journal-%1-%2.sqlite")
                                   .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                        QString::fromLatin1(QTest::currentDataTag())))};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QFile::exists(program()));
        QVERIFY2(m_fixture.startDatabase(), qPrintable(m_fixture.error()));
    }

    void completedPullPostsAndExitsZero()
    {
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1002, "2024-05-06 07:50"),
                                         punch(1001, "2024-05-06 16:10")}));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort()));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(
                     QStringLiteral("Proses Transfer SELESAI (3 data diproses) | 3/3 (S:3 D:0 G:0) - 100%")),
                 qPrintable(r.out));
        QCOMPARE(m_fixture.postedRows().size(), 2);
    }

    void failuresExitNonZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("badDatabase");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("terminal unreachable")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("today")} << false << 2;
        QTest::newRow("database unreachable")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("today")} << true << 3;
        QTest::newRow("unknown range")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("week")} << false << 1;
    }

    void failuresExitNonZero()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, badDatabase);
        QFETCH(int, exitCode);
        const Run r = run(arguments + terminalArguments(unusedPort()), badDatabase ? unusedPort() : 0);
        QCOMPARE(r.exitCode, exitCode);
    }

    void failedPostingsExitNonZero()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QStringList arguments = terminalArguments(m_fixture.terminal().tcpPort());
        arguments[7] = QStringLiteral("1021; drop table tbPegawai"); // a work-unit list the posting refuses
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 8);
        QVERIFY2(r.out.contains(QStringLiteral("(S:0 D:0 G:1)")), qPrintable(r.out));
        QVERIFY(m_fixture.postedRows().isEmpty());
    }

    void terminalPortMustBeANumber()
    {
        QStringList arguments = terminalArguments(5005);
        arguments[3] = QStringLiteral("50o5");
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("must be numbers")));
    }

    void helpNeedsNoDisplay()
    {
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QStringLiteral("--pull")));
        QVERIFY(r.out.contains(QStringLiteral("--journal-export")));
    }
};

QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
