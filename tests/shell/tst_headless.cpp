#include "errorcodes.h"
#include "pullfixture.h"
#include "termctl.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell::test;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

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

    // Faults of the terminal that a script must be able to tell apart by the exit code alone.
    void terminalFaultsExitCodes_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("posted");   // day rows written
        QTest::addColumn<QString>("says"); // in the output
        QTest::newRow("terminal cannot be locked: held by another PC")
            << int(Fault::RefuseOp) << int(Op::EnableDevice) << int(terminal::MultiUser) << 4 << 0
            << terminal::TermCtl::ErrorText(terminal::MultiUser);
        QTest::newRow("terminal cannot be locked: refused")
            << int(Fault::RefuseOp) << int(Op::EnableDevice) << int(terminal::NonCarryOut) << 4 << 0
            << terminal::TermCtl::ErrorText(terminal::NonCarryOut);
        QTest::newRow("fewer read than held")
            << int(Fault::EndReadEarly) << 2 << 0 << 6 << 1
            << "PERINGATAN: hanya 2 dari 3 data di mesin terbaca; 1 data belum ditarik.";
    }

    void terminalFaultsExitCodes()
    {
        QFETCH(int, fault);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, exitCode);
        QFETCH(int, posted);
        QFETCH(QString, says);
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1001, "2024-05-06 16:10"),
                                         punch(1002, "2024-05-06 07:50")}));
        QVERIFY(m_fixture.setFault(Fault(fault), a, b));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort()));
        QVERIFY2(r.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.out)));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        QCOMPARE(m_fixture.postedRows().size(), posted);
    }

    void journalExportFailureExitsSeven()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        const QStringList pull = QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                                 terminalArguments(m_fixture.terminal().tcpPort());
        QCOMPARE(run(pull).exitCode, 0);

        // A folder that cannot exist: its parent is a file (a permission would not stop root).
        const QString notAFolder = m_dir.filePath(QStringLiteral("export-parent.txt"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString journal = pull.last();
        const Run r = run({QStringLiteral("--journal-export"), notAFolder + QStringLiteral("/journal.csv"),
                           QStringLiteral("--journal"), journal});
        QCOMPARE(r.exitCode, 7);
        QVERIFY2(r.err.contains(notAFolder), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Jurnal ditulis")), qPrintable(r.out));

        // The same journal exports where it can.
        const QString csv = m_dir.filePath(QStringLiteral("journal.csv"));
        const Run written =
            run({QStringLiteral("--journal-export"), csv, QStringLiteral("--journal"), journal});
        QCOMPARE(written.exitCode, 0);
        QVERIFY2(written.out.contains(QStringLiteral("Jurnal ditulis ke ") + csv), qPrintable(written.out));
        QVERIFY(QFileInfo(csv).size() > 0);
    }

    // A file named with --journal that is not a punch journal is the user's: the program refuses it and
    // changes nothing, neither the file nor the database.
    void namedFileThatIsNotAJournal_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("pull") << QStringList{QStringLiteral("--pull"), QStringLiteral("all")};
        QTest::newRow("export") << QStringList{QStringLiteral("--journal-export"),
                                               QStringLiteral("export.csv")};
    }

    void namedFileThatIsNotAJournal()
    {
        QFETCH(QStringList, command);
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString notes = folder.filePath(QStringLiteral("notes.txt"));
        const QByteArray text("Rapat Senin 08:00\nbawa laporan absensi\n");
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
        file.close();
        if (command.first() == QLatin1String("--journal-export"))
            command[1] = folder.filePath(command[1]);

        QStringList arguments = command + terminalArguments(m_fixture.terminal().tcpPort());
        arguments.last() = notes; // the value of --journal
        const Run r = run(arguments);
        QVERIFY2(r.exitCode == 1,
                 qPrintable(QStringLiteral("exit %1: %2 %3").arg(r.exitCode).arg(r.out, r.err)));
        QVERIFY2(r.err.contains(notes), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("never moved or changed")), qPrintable(r.err));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("notes.txt")});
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
