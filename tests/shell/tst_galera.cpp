#include "tests/support/galeracluster.h"
#include "tests/shell/pullfixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara::shell::test;
using kelvara::testsupport::EmulatorProcess;
using kelvara::testsupport::GaleraCluster;

// Copies of the program beside different terminals post into one database through different nodes of a
// Galera cluster, the program run headless as a site's scheduler runs it. A named lock of the server holds
// only on the node that gave it, so whatever keeps two programs on one server from both writing an
// employee's day must hold across nodes too. Whether two programs meet inside the window where it matters
// is chance, so every concurrent case runs the rounds its row names (KELVARA_GALERA_ROUNDS overrides them)
// and reports each round that went wrong.
class TestGalera : public QObject
{
    Q_OBJECT

    GaleraCluster m_cluster;
    QTemporaryDir m_dir;
    int m_runs = 0;

    static QString program()
    {
        return QString::fromLocal8Bit(qgetenv("KELVARA_BUILD_DIR")) + QStringLiteral("/shell/kelvara");
    }

    // The case's own number, or KELVARA_GALERA_ROUNDS to measure how often a case goes wrong.
    static int roundsOf(int forTheCase)
    {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("KELVARA_GALERA_ROUNDS", &ok);
        return ok && n > 0 ? n : forTheCase;
    }

    // Each round's problem is printed as it comes (a test's failure message is cut short); the summary
    // is printed also when no round went wrong.
    static void report(QStringList &failures, int round, const QString &problem)
    {
        if (problem.isEmpty())
            return;
        failures << QStringLiteral("round %1: %2").arg(round).arg(problem);
        qInfo("%s", qPrintable(failures.last()));
    }
    static QString summary(const QStringList &failures, int of)
    {
        const QString text = QStringLiteral("%1 of %2 rounds wrong").arg(failures.size()).arg(of);
        qInfo("%s", qPrintable(text));
        return failures.isEmpty() ? text : text + QStringLiteral(", first ") + failures.first();
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Without a display, pointed at one node.
    QProcessEnvironment environment(int node) const
    {
        const auto &db = m_cluster.node(node);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("KELVARA_DB_HOST"), db.host());
        env.insert(QStringLiteral("KELVARA_DB_PORT"), QString::number(db.port()));
        env.insert(QStringLiteral("KELVARA_DB_USER"), db.user());
        env.insert(QStringLiteral("KELVARA_DB_PASSWORD"), db.password());
        env.insert(QStringLiteral("KELVARA_DB_NAME"), db.database());
        return env;
    }

    // `kelvara --pull <range>` of `terminal` into `node`, with a new journal of its own: every run posts
    // all the punches of its range again.
    void start(QProcess &p, const EmulatorProcess &terminal, int node, const QString &range)
    {
        p.setProcessEnvironment(environment(node));
        p.start(program(),
                {QStringLiteral("--pull"), range, QStringLiteral("--ip"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("--port"), QString::number(terminal.tcpPort()), QStringLiteral("--password"),
                 QStringLiteral("0"), QStringLiteral("--skpd"), QStringLiteral("1021"),
                 QStringLiteral("--lokasi"), QStringLiteral("Kantor A"), QStringLiteral("--journal"),
                 m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(++m_runs))});
    }

    static Run finish(QProcess &p)
    {
        Run r;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("did not finish within 3 minutes");
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    Run run(const EmulatorProcess &terminal, int node, const QString &range)
    {
        QProcess p;
        start(p, terminal, node, range);
        return finish(p);
    }

    static QString describe(const Run &r, int node)
    {
        return QStringLiteral("the program on node %1 exited %2: %3 %4")
            .arg(node)
            .arg(r.exitCode)
            .arg(r.err.trimmed(), r.out.trimmed().section(u'\n', -3));
    }

    // Two programs at once, the first on node 1, the second on node 2; empty when both exit 0, else why not.
    QString runAtOnce(const EmulatorProcess &first, const EmulatorProcess &second, const QString &range)
    {
        QProcess a, b;
        start(a, first, 1, range);
        start(b, second, 2, range);
        const Run ra = finish(a), rb = finish(b);
        QStringList problems;
        if (ra.exitCode != 0)
            problems << describe(ra, 1);
        if (rb.exitCode != 0)
            problems << describe(rb, 2);
        return problems.join(QStringLiteral("; "));
    }

    static QList<int> staffOf(int count)
    {
        QList<int> staff;
        for (int e = 1001; e < 1001 + count; ++e)
            staff << e;
        return staff;
    }

    // Employees of work unit 1021 scheduled 07:30-16:00 every day, and no attendance rows.
    bool resetStaff(const QList<int> &staff)
    {
        QString columns = QStringLiteral("idtbPegawai, idelektronik, skpd, shift, kedudukanHukum");
        for (int day = 1; day <= 7; ++day)
            columns += QStringLiteral(", m%1, k%1").arg(day);
        QStringList rows;
        for (int e : staff) {
            QString values = QStringLiteral("('P-%1', %1, '1021', '07', 'Aktif'").arg(e);
            for (int day = 1; day <= 7; ++day)
                values += QStringLiteral(", '07:30', '16:00'");
            rows << values + u')';
        }
        return m_cluster.execute(1, QStringLiteral("DELETE FROM tbRwKehadiran; DELETE FROM tbPegawai; "
                                                   "INSERT INTO tbPegawai (%1) VALUES %2")
                                        .arg(columns, rows.join(u',')));
    }

    // Empties the attendance table and the program's record of what it posted through node 1; true once
    // every node has no row left.
    bool clearAttendance()
    {
        const bool recorded =
            m_cluster.select(1, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                               "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kelvara_posted_punch'")) ==
            QStringList{"1"};
        if (!m_cluster.execute(1, QStringLiteral("DELETE FROM tbRwKehadiran")) ||
            (recorded && !m_cluster.execute(1, QStringLiteral("DELETE FROM kelvara_posted_punch"))))
            return false;
        for (int n = 1; n <= GaleraCluster::kNodes; ++n) {
            if (m_cluster.select(n, QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")) != QStringList{"0"})
                return false;
            if (recorded &&
                m_cluster.select(n, QStringLiteral("SELECT COUNT(*) FROM kelvara_posted_punch")) != QStringList{"0"})
                return false;
        }
        return true;
    }

    // Every column but the row id, read on node 3, which neither program posts through.
    QStringList table()
    {
        return m_cluster.select(
            3, QStringLiteral("SELECT id_contact, tgl, masuk, keluar, jadwal_masuk, jadwal_keluar, "
                              "terlambat, pulang_awal, lembur, status, hadir, verifikasi, lokasi, "
                              "lokasi_keluar, ceklog2, ceklog3, id_shift, idtbPegawai, skpd "
                              "FROM tbRwKehadiran ORDER BY tgl, CAST(id_contact AS UNSIGNED), "
                              "masuk, keluar, lembur"));
    }

    QStringList doubledDays()
    {
        return m_cluster.select(3, QStringLiteral("SELECT id_contact, tgl, COUNT(*) FROM tbRwKehadiran GROUP "
                                                  "BY id_contact, tgl HAVING COUNT(*) > 1 ORDER BY tgl, "
                                                  "CAST(id_contact AS UNSIGNED)"));
    }

    // Why a concurrent round's table is wrong; empty when it is one of `serial`.
    QString tableProblem(const QList<QStringList> &serial)
    {
        const QStringList doubled = doubledDays();
        if (!doubled.isEmpty()) {
            return QStringLiteral("%1 (id_contact, tgl) pairs have more than one row, first %2")
                .arg(doubled.size())
                .arg(doubled.first());
        }
        const QStringList rows = table();
        if (serial.contains(rows))
            return {};
        const QStringList &expected = serial.first();
        qsizetype i = 0;
        while (i < rows.size() && i < expected.size() && rows.at(i) == expected.at(i))
            ++i;
        return QStringLiteral(
                   "the table is no serial run's: %1 rows for %2, first difference \"%3\" for \"%4\"")
            .arg(rows.size())
            .arg(expected.size())
            .arg(rows.value(i), expected.value(i));
    }

    // A pull earlier in the day has marked today's absences, so that the rounds exercise the posting
    // alone (absenceMarkingThroughTwoNodes exercises the marking). The terminal holds no punch of today.
    bool markToday(const EmulatorProcess &terminal, int staff)
    {
        const Run r = run(terminal, 1, QStringLiteral("today"));
        return r.exitCode == 0 &&
               m_cluster.select(1,
                                QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran WHERE tgl = CURDATE()")) ==
                   QStringList{QString::number(staff)};
    }

    // Arrivals at 07:<e % 30> on `days` days from Monday 6 May 2024, each day's departures at `departure`
    // (empty: 16:<e % 30>), in the order they were made.
    static QList<Punch> punchesOf(const QList<int> &staff, int days, const QString &departure = {})
    {
        QList<Punch> punches;
        for (int d = 0; d < days; ++d) {
            const QString day = QDate(2024, 5, 6).addDays(d).toString(Qt::ISODate);
            const auto minute = [](int e) { return QStringLiteral("%1").arg(e % 30, 2, 10, QChar(u'0')); };
            for (int e : staff)
                punches << punch(e, QStringLiteral("%1 07:%2").arg(day, minute(e)));
            for (int e : staff) {
                punches << punch(e, QStringLiteral("%1 %2").arg(day, departure.isEmpty()
                                                                         ? QStringLiteral("16:") + minute(e)
                                                                         : departure));
            }
        }
        return punches;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
        QVERIFY(m_dir.isValid());
        QElapsedTimer started;
        started.start();
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qInfo("the three-node cluster started in %.1f s (%s)", double(started.elapsed()) / 1000,
              qPrintable(m_cluster.directory()));
    }

    // Otherwise the cases below could pass against three servers that share nothing.
    void nodesAreOneCluster()
    {
        for (int n = 1; n <= GaleraCluster::kNodes; ++n) {
            QCOMPARE(m_cluster.select(
                         n, QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                           "WHERE VARIABLE_NAME IN ('wsrep_cluster_size', "
                                           "'wsrep_local_state_comment') ORDER BY VARIABLE_NAME")),
                     (QStringList{"3", "Synced"}));
        }
        QVERIFY2(resetStaff({4711}), qPrintable(m_cluster.error()));
        for (int n = 1; n <= GaleraCluster::kNodes; ++n)
            QCOMPARE(m_cluster.select(n, QStringLiteral("SELECT idelektronik FROM tbPegawai")),
                     QStringList{"4711"});
    }

    // Both terminals hold every punch (an employee may punch at either): each day row once, and the table
    // as one program after the other leaves it.
    void samePunchesThroughTwoNodes_data()
    {
        QTest::addColumn<int>("employees");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rounds");
        QTest::newRow("600 punches of 60 employees") << 60 << 5 << 3;
        QTest::newRow("3000 punches of 300 employees") << 300 << 5 << 3;
    }

    void samePunchesThroughTwoNodes()
    {
        QFETCH(int, employees);
        QFETCH(int, days);
        QFETCH(int, rounds);
        const QList<int> staff = staffOf(employees);
        const QList<Punch> punches = punchesOf(staff, days);
        EmulatorProcess first, second;
        QString error;
        QVERIFY2(startEmulator(first, punches, {}, error), qPrintable(error));
        QVERIFY2(startEmulator(second, punches, {}, error), qPrintable(error));
        QVERIFY2(resetStaff(staff), qPrintable(m_cluster.error()));

        QVERIFY(clearAttendance());
        QVERIFY(markToday(first, employees));
        for (const auto &[terminal, node] : {std::pair{&first, 1}, std::pair{&second, 2}}) {
            const Run r = run(*terminal, node, QStringLiteral("all"));
            QVERIFY2(r.exitCode == 0, qPrintable(describe(r, node)));
        }
        QCOMPARE(doubledDays(), QStringList());
        const QStringList serial = table();
        QCOMPARE(serial.size(), employees * (days + 1));

        QStringList failures;
        for (int round = 1; round <= roundsOf(rounds); ++round) {
            QVERIFY(clearAttendance());
            QVERIFY(markToday(first, employees));
            QString problem = runAtOnce(first, second, QStringLiteral("all"));
            if (problem.isEmpty())
                problem = tableProblem({serial});
            report(failures, round, problem);
        }
        const QString outcome = summary(failures, roundsOf(rounds));
        QVERIFY2(failures.isEmpty(), qPrintable(outcome));
    }

    // Arrivals on both terminals; the departures at 16:30 on one, at 17:30 on the other. The last departure
    // posted decides the overtime, so the two orders leave different tables, and running at once must leave
    // one of them.
    void differentDeparturesThroughTwoNodes_data()
    {
        QTest::addColumn<int>("employees");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rounds");
        // Each terminal's punches fit one posting batch: a program's batches in between the other's would
        // leave days of both orders.
        QTest::newRow("600 punches of 60 employees on each terminal") << 60 << 5 << 3;
    }

    void differentDeparturesThroughTwoNodes()
    {
        QFETCH(int, employees);
        QFETCH(int, days);
        QFETCH(int, rounds);
        const QList<int> staff = staffOf(employees);
        EmulatorProcess first, second;
        QString error;
        QVERIFY2(startEmulator(first, punchesOf(staff, days, QStringLiteral("16:30")), {}, error),
                 qPrintable(error));
        QVERIFY2(startEmulator(second, punchesOf(staff, days, QStringLiteral("17:30")), {}, error),
                 qPrintable(error));
        QVERIFY2(resetStaff(staff), qPrintable(m_cluster.error()));

        QList<QStringList> serial;
        using Step = std::pair<const EmulatorProcess *, int>;
        for (const auto &order :
             {std::pair{Step{&first, 1}, Step{&second, 2}}, std::pair{Step{&second, 2}, Step{&first, 1}}}) {
            QVERIFY(clearAttendance());
            QVERIFY(markToday(first, employees));
            for (const Step &step : {order.first, order.second}) {
                const Run r = run(*step.first, step.second, QStringLiteral("all"));
                QVERIFY2(r.exitCode == 0, qPrintable(describe(r, step.second)));
            }
            QCOMPARE(doubledDays(), QStringList());
            serial << table();
            QCOMPARE(serial.last().size(), employees * (days + 1));
        }
        QVERIFY2(serial.first() != serial.last(),
                 "the two orders leave the same table: the case shows nothing");

        QStringList failures;
        for (int round = 1; round <= roundsOf(rounds); ++round) {
            QVERIFY(clearAttendance());
            QVERIFY(markToday(first, employees));
            QString problem = runAtOnce(first, second, QStringLiteral("all"));
            if (problem.isEmpty())
                problem = tableProblem(serial);
            report(failures, round, problem);
        }
        const QString outcome = summary(failures, roundsOf(rounds));
        QVERIFY2(failures.isEmpty(), qPrintable(outcome));
    }

    // The day's first pulls of two programs at the same moment: one absence row per employee, whichever
    // program wrote it, and both pulls complete.
    void absenceMarkingThroughTwoNodes_data()
    {
        QTest::addColumn<int>("employees");
        QTest::addColumn<int>("rounds");
        // The programs meet inside the marking's window in about one round of three.
        QTest::newRow("60 employees") << 60 << 10;
        QTest::newRow("300 employees") << 300 << 10;
    }

    void absenceMarkingThroughTwoNodes()
    {
        QFETCH(int, employees);
        QFETCH(int, rounds);
        // A punch of another day only: the pulls of today write nothing but the absences.
        EmulatorProcess first, second;
        QString error;
        QVERIFY2(startEmulator(first, {punch(1001, QStringLiteral("2024-05-06 07:45"))}, {}, error),
                 qPrintable(error));
        QVERIFY2(startEmulator(second, {punch(1002, QStringLiteral("2024-05-06 07:50"))}, {}, error),
                 qPrintable(error));
        QVERIFY2(resetStaff(staffOf(employees)), qPrintable(m_cluster.error()));

        QStringList failures;
        for (int round = 1; round <= roundsOf(rounds); ++round) {
            QVERIFY(clearAttendance());
            QString problem = runAtOnce(first, second, QStringLiteral("today"));
            const QStringList rows = m_cluster.select(
                3, QStringLiteral(
                       "SELECT COUNT(*), COUNT(DISTINCT id_contact), SUM(status = 'TK') FROM tbRwKehadiran "
                       "WHERE tgl = CURDATE()"));
            const QStringList expected{QStringLiteral("%1 %1 %1").arg(employees)};
            if (rows != expected)
                problem += QStringLiteral("%1today's rows, employees, TK rows: %2 (expected %3)")
                               .arg(problem.isEmpty() ? QString() : QStringLiteral("; "), rows.join(u','),
                                    expected.first());
            report(failures, round, problem);
        }
        const QString outcome = summary(failures, roundsOf(rounds));
        QVERIFY2(failures.isEmpty(), qPrintable(outcome));
    }
};

QTEST_MAIN(TestGalera)
#include "tst_galera.moc"
