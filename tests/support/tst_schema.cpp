/*
 * Connects through the QMYSQL driver to the database named in the fixture's connection.env file.
 * It then checks each needed column name of two tables against information_schema, and checks that
 * an insert into the day-row table gets a key generated by the server. initTestCase must run
 * first, because every query uses the named connection "schema". cleanupTestCase releases that
 * handle before removing the connection.
 */
#include "tests/support/privatemariadb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Runs against the private server of the ctest fixture "mariadb" (scripts/private-mariadb.sh), and checks
// that the schema fixture holds every column the program reads or writes.
class TestSchema : public QObject
{
    Q_OBJECT

    QSqlDatabase m_db;

    // Lists the column names of `table` in the current database. A failed query gives an empty
    // list, so each needed column then fails its own check instead of the test stopping with an
    // error.
    QStringList columns(const QString &table)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                 "WHERE table_schema = DATABASE() AND table_name = ?"));
        q.addBindValue(table);
        QStringList names;
        if (q.exec()) {
            while (q.next())
                names.append(q.value(0).toString());
        }
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const auto values = kelvara::testsupport::PrivateMariaDb::readConnectionFile(
            qEnvironmentVariable("KELVARA_FIXTURE_DB_DIR") + QStringLiteral("/connection.env"));
        // With no values there is nothing to connect with, so setup stops here.
        QVERIFY2(!values.isEmpty(), "the mariadb fixture did not start");
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("schema"));
        m_db.setHostName(values.value(QStringLiteral("KELVARA_DB_HOST")));
        m_db.setPort(values.value(QStringLiteral("KELVARA_DB_PORT")).toInt());
        m_db.setUserName(values.value(QStringLiteral("KELVARA_DB_USER")));
        m_db.setPassword(values.value(QStringLiteral("KELVARA_DB_PASSWORD")));
        m_db.setDatabaseName(values.value(QStringLiteral("KELVARA_DB_NAME")));
        QVERIFY2(m_db.open(), qPrintable(m_db.lastError().text()));
    }

    void columnsTheProgramUses_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("needed");
        QStringList employee = {"idtbPegawai", "idelektronik", "skpd", "shift", "kedudukanHukum"};
        // Adds m1..m7 and k1..k7, one pair for each day d, which makes 19 names in all.
        for (int d = 1; d <= 7; ++d)
            employee << QStringLiteral("m%1").arg(d) << QStringLiteral("k%1").arg(d);
        QTest::newRow("employees") << "tbPegawai" << employee;
        QTest::newRow("day rows") << "tbRwKehadiran"
                                  << QStringList{"id",          "id_contact",   "tgl",           "masuk",
                                                 "keluar",      "jadwal_masuk", "jadwal_keluar", "terlambat",
                                                 "pulang_awal", "lembur",       "status",        "hadir",
                                                 "verifikasi",  "lokasi",       "lokasi_keluar", "ceklog2",
                                                 "ceklog3",     "id_shift",     "idtbPegawai",   "skpd"};
    }

    void columnsTheProgramUses()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, needed);
        const QStringList present = columns(table);
        for (const QString &column : needed)
            QVERIFY2(present.contains(column, Qt::CaseInsensitive), qPrintable(table + u'.' + column));
    }

    void dayRowsGetTheirKeyFromTheServer()
    {
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO tbRwKehadiran (id_contact, tgl, skpd) VALUES ('1', '2024-05-06', '1021')")));
        // The insert names no id, so a positive lastInsertId shows that the server generated the
        // key.
        QVERIFY(q.lastInsertId().toInt() > 0);
        // Removes the test row again by its id_contact.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM tbRwKehadiran WHERE id_contact = '1'")));
    }

    void cleanupTestCase()
    {
        m_db.close();
        // The handle is released before removeDatabase, which would otherwise warn that the
        // connection is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
