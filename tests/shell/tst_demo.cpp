// scripts/demo.sh on a machine without a display, as a new user meets it: the commands it prints are
// run exactly as printed, from another folder, and do what it says they do.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
};

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_stop; // the printed stop command, for cleanupTestCase when a check failed before it ran

    // A user's environment without any display, in a home folder of its own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KELVARA_DB_HOST", "KELVARA_DB_PORT",
              "KELVARA_DB_USER", "KELVARA_DB_PASSWORD", "KELVARA_DB_NAME", "KELVARA_DEMO_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        return env;
    }

    Run bash(const QString &script, const QProcessEnvironment &env, int timeoutMs = 180000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_home.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        Run r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
        }
        r.out = QString::fromLocal8Bit(p.readAll());
        if (p.exitStatus() == QProcess::NormalExit)
            r.exitCode = p.exitCode();
        return r;
    }

    // The indented command line of the demo's message that contains `text`.
    static QString printedCommand(const QString &out, const QString &text)
    {
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(QLatin1String("  ")) && line.contains(text))
                return line.trimmed();
        }
        return {};
    }

private Q_SLOTS:
    void printedCommandsWorkAsPrinted()
    {
        const QString source = qEnvironmentVariable("KELVARA_SOURCE_DIR");
        QVERIFY(QFile::exists(source + QStringLiteral("/scripts/demo.sh")));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("KELVARA_DEMO_DIR"), m_home.filePath(QStringLiteral("demo")));
        env.insert(QStringLiteral("KELVARA_DEMO_SKIP_BUILD"),
                   QStringLiteral("1")); // the test's build is current
        const Run demo = bash(source + QStringLiteral("/scripts/demo.sh"), env);
        m_stop = printedCommand(demo.out, QStringLiteral("demo.sh stop"));
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.out));
        QVERIFY2(demo.out.contains(QStringLiteral("Proses Transfer SELESAI")), qPrintable(demo.out));
        QVERIFY2(!demo.out.contains(QStringLiteral("posisi :")),
                 qPrintable(demo.out)); // inner steps: --verbose
        QVERIFY2(!demo.out.contains(QStringLiteral("ffbetnhyebcxz06")) &&
                     !demo.out.contains(QStringLiteral("kelvara-test-pw")),
                 qPrintable(demo.out)); // no password on a command line

        const QString pull = printedCommand(demo.out, QStringLiteral("--pull all"));
        QVERIFY2(!pull.isEmpty(), qPrintable(demo.out));
        QVERIFY(!m_stop.isEmpty());

        // As printed, in a fresh shell that knows nothing of the demo's environment.
        const Run again = bash(pull, environment());
        QVERIFY2(again.exitCode == 0, qPrintable(pull + u'\n' + again.out));
        QVERIFY2(again.out.contains(QStringLiteral("Proses Transfer SELESAI")), qPrintable(again.out));

        // The demo's settings went to its own profile, created for this user alone.
        const QString ini = m_home.filePath(QStringLiteral("config/Kelvara/TAVU.ini"));
        QCOMPARE(modeOf(ini), 0600);
        QCOMPARE(QSettings(ini, QSettings::IniFormat).childGroups(),
                 QStringList{QStringLiteral("kelvara-demo")});

        const Run stopped = bash(m_stop, environment());
        QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.out));
        m_stop.clear();
        const Run afterStop = bash(pull, environment());
        QVERIFY2(afterStop.exitCode == 3, qPrintable(afterStop.out)); // the database is gone with the demo
    }

    void cleanupTestCase()
    {
        if (!m_stop.isEmpty())
            bash(m_stop, environment());
    }
};

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
