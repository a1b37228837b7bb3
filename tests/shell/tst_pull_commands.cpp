// When pulls start and what may not start while one runs: the scheduler through Timer1 ticks with a set
// clock, the manual pull buttons, a second request from inside a running pull, and "Empty Data ".

#include "seams/clock.h"
#include "seams/dialogs.h"
#include "terminal/errorcodes.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/shell/pullfixture.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

namespace {

const QDate kToday(2024, 5, 6);
const QString kRefused = QStringLiteral("Penarikan data sedang berjalan; permintaan ini diabaikan.");
const QString kEmptyingRefused =
    QStringLiteral("Pengosongan log mesin sedang berjalan; permintaan ini diabaikan.");
const QString kWarningText = QStringLiteral(
    "PERHATIAN: Tindakan ini akan MENGOSONGKAN seluruh data absensi pegawai pada memori fisik di mesin "
    "fingerprint.\n\nPastikan Anda SUDAH melakukan penarikan data absensi terbaru terlebih dahulu agar tidak "
    "ada data hilang.\n\nApakah Anda yakin ingin MELANJUTKAN KOSONGKAN DATA di Mesin Fingerprint?");

bool finishedPull(const QLabel *message)
{
    return message->text().startsWith(QLatin1String("Proses Transfer SELESAI ("));
}

void tick(MainWindow &w, const QString &hhmm)
{
    Clock::setFixed(QDateTime(kToday, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
    QVERIFY(QMetaObject::invokeMethod(test::form(w).Timer1, "timeout"));
}

} // namespace

class TestPullCommands : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_pull_commands")};

    static QPushButton *button(QWidget *w, const QString &name) { return w->findChild<QPushButton *>(name); }
    // Twelve employees, one arrival each today.
    bool startTwelveArrivals()
    {
        QList<int> staff;
        QList<test::Punch> arrivals;
        for (int e = 101; e <= 112; ++e) {
            staff << e;
            arrivals << punch(e, QStringLiteral("2024-05-06 07:%1").arg(e - 70));
        }
        return m_fx.resetDatabase(staff) && m_fx.startTerminal(arrivals);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
    }

    void init()
    {
        seams::Dialogs::setTestMode(true);
        Clock::setFixed(QDateTime());
    }

    void cleanup() { Clock::setFixed(QDateTime()); }

    void schedulerStartsPulls_data()
    {
        QTest::addColumn<QString>("time1");
        QTest::addColumn<QString>("time2");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("pulls"); // one character per tick: 1 = a pull started

        QTest::newRow("first daily time") << "08:30"
                                          << "16:20" << QStringList{"08:28", "08:29", "08:30"} << "001";
        QTest::newRow("second daily time") << "08:30"
                                           << "16:20" << QStringList{"16:19", "16:20", "16:21"} << "010";
        QTest::newRow("blanks around the time") << " 08:30 "
                                                << "" << QStringList{"08:30"} << "1";
        QTest::newRow("no leading zero never matches") << "8:30"
                                                       << "" << QStringList{"08:30"} << "0";
        QTest::newRow("two ticks in one minute") << "08:30"
                                                 << "" << QStringList{"08:30", "08:30"} << "10";

        QStringList minutes;
        for (int m = 1; m <= 15; ++m)
            minutes << QStringLiteral("10:%1").arg(m, 2, 10, QChar(u'0'));
        QTest::newRow("every tenth new minute, no times") << ""
                                                          << "" << minutes.mid(0, 11) << "00000000010";
        // A pull at a daily time starts the count again.
        QTest::newRow("a daily time restarts the count") << "10:05"
                                                         << "" << minutes << "000010000000001";
        QTest::newRow("repeated minutes are not counted")
            << ""
            << "" << (minutes.mid(0, 5) + minutes.mid(4, 1) + minutes.mid(5, 5)) << "00000000001";
    }

    void schedulerStartsPulls()
    {
        QFETCH(QString, time1);
        QFETCH(QString, time2);
        QFETCH(QStringList, ticks);
        QFETCH(QString, pulls);
        QCOMPARE(ticks.size(), pulls.size());

        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45")),
                                     punch(101, QStringLiteral("2024-05-05 07:40"))}),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        test::typeInto(test::form(w).Text1, time1);
        test::typeInto(test::form(w).Text2, time2);
        QCOMPARE(w->minuteCount(), 1);

        for (int i = 0; i < ticks.size(); ++i) {
            test::form(w).lblMessage->setText(QStringLiteral("-"));
            const qint32 countBefore = w->minuteCount();
            tick(*w, ticks.at(i));
            const bool pulled = pulls.at(i) == u'1';
            QVERIFY2(finishedPull(test::form(w).lblMessage) == pulled,
                     qPrintable(
                         QStringLiteral("tick %1 at %2: %3").arg(i).arg(ticks.at(i), test::form(w).lblMessage->text())));
            if (pulled) {
                QCOMPARE(w->minuteCount(), 1);
                // A scheduled pull keeps today's record only: new the first time, a repeat after that.
                const bool first = !pulls.left(i).contains(u'1');
                QCOMPARE(test::form(w).lblMessage->text(),
                         first
                             ? QStringLiteral(
                                   "Proses Transfer SELESAI (2 data diproses)\r\n2/2 (S:1 D:0 G:0) - 100%")
                             : QStringLiteral(
                                   "Proses Transfer SELESAI (2 data diproses)\r\n2/2 (S:0 D:1 G:0) - 100%"));
            }
            QVERIFY(test::form(w).Timer1->isActive());
            QCOMPARE(w->lastSchedulerMinute(), ticks.at(i));
            if (!pulled && i > 0 && ticks.at(i) == ticks.at(i - 1))
                QCOMPARE(w->minuteCount(), countBefore); // the same minute again changes nothing
        }
        // Only today's record, and only when a pull ran.
        QCOMPARE(m_fx.postedRows(), pulls.contains(u'1')
                                        ? QStringList{QStringLiteral("101 2024-05-06 07:45 NULL")}
                                        : QStringList());
    }

    void manualPullRestartsTheCount_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("all") << "Command1";
        QTest::newRow("today") << "Command4";
        QTest::newRow("this month") << "Command5";
    }

    void manualPullRestartsTheCount()
    {
        QFETCH(QString, button);
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45"))}),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        test::typeInto(test::form(w).Text1, QString());
        test::typeInto(test::form(w).Text2, QString());
        for (const char *minute : {"09:01", "09:02", "09:03", "09:04", "09:05", "09:06"})
            tick(*w, QString::fromLatin1(minute));
        QCOMPARE(w->minuteCount(), 7);

        Clock::setFixed(QDateTime(kToday, QTime(9, 7)));
        QTest::mouseClick(TestPullCommands::button(w.get(), button), Qt::LeftButton);
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (1 data diproses)\r\n1/1 (S:1 D:0 G:0) - 100%"));
        QCOMPARE(w->minuteCount(), 1);
        QVERIFY(test::form(w).Timer1->isActive());
        // So the scheduler's next pull is ten new minutes away again.
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        for (int m = 8; m <= 16; ++m)
            tick(*w, QStringLiteral("09:%1").arg(m, 2, 10, QChar(u'0')));
        QCOMPARE(test::form(w).lblMessage->text(), QStringLiteral("-"));
        QCOMPARE(w->minuteCount(), 10);
    }

    void manualPullOpensTheDatabase()
    {
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45"))}),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        QVERIFY(!test::databaseOpen());
        // An old failure: the database refused once.
        const QString port = test::form(w).txtDBPort->text();
        test::typeInto(test::form(w).txtDBPort, QStringLiteral("0"));
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(w->lastError(), QStringLiteral("Koneksi DB Gagal"));
        test::typeInto(test::form(w).txtDBPort, port);
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(test::databaseOpen());
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QCOMPARE(w->lastError(), QString());
        QCOMPARE(m_fx.postedRows(), QStringList{QStringLiteral("101 2024-05-06 07:45 NULL")});
    }

    // A request that would touch the terminal's log while a pull reads it is refused; the running pull
    // ends as if nothing had been asked.
    void secondRequestDuringAPull_data()
    {
        QTest::addColumn<QString>("window"); // where the button is
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answerYes");    // a confirmation, were one asked, would be answered Yes
        QTest::addColumn<bool>("connectFirst"); // "Konek ke Device" before the pull

        QTest::newRow("Tarik Semua Data") << "frmMain"
                                          << "Command1" << false << false;
        QTest::newRow("Tarik Data Hari ini") << "frmMain"
                                             << "Command4" << false << false;
        QTest::newRow("Tarik Data Bulan ini") << "frmMain"
                                              << "Command5" << false << false;
        QTest::newRow("Empty Data") << "frmMain"
                                    << "Command2" << true << false;
        QTest::newRow("Lihat Data") << "FrmLog2"
                                    << "Command1" << false << false;
        QTest::newRow("Hapus Log") << "FrmLog2"
                                   << "Command2" << true << false;
        // Connecting or disconnecting would drop the connection the pull is reading from.
        QTest::newRow("Konek ke Device") << "frmMain"
                                         << "cmdOpen" << false << false;
        QTest::newRow("Tutup Koneksi") << "frmMain"
                                       << "cmdClose" << false << true;
        // A tool window would send terminal commands of its own on that connection.
        QTest::newRow("System Info") << "frmMain"
                                     << "cmdSystemInfo" << false << true;
    }

    void secondRequestDuringAPull()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(bool, answerYes);
        QFETCH(bool, connectFirst);
        QVERIFY2(startTwelveArrivals(), qPrintable(m_fx.error()));
        // The stand-in window belongs to the main window's table of tool windows, as a real one does.
        int toolWindowsOpened = 0;
        auto w = m_fx.window({}, {{QStringLiteral("cmdSystemInfo"), [&](const frame::ToolContext &) {
                                       ++toolWindowsOpened;
                                       return new QWidget;
                                   }}});
        if (connectFirst) {
            QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
            QVERIFY(w->terminalConnected());
        }
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log && log->isVisible());
        QWidget *owner = window == QLatin1String("FrmLog2") ? static_cast<QWidget *>(log) : w.get();
        if (answerYes)
            seams::Dialogs::queueAnswer(QMessageBox::Yes);

        QString shownAfterRequest;
        QStringList logAtRequest;
        // While the pull posts, with five lines in the progress log.
        test::DuringPull second(
            [&] {
                return test::form(w).lblMessage->text().startsWith(QLatin1String("Proses ID [")) &&
                       test::logForm(log).List1->count() == 5;
            },
            [&] {
                logAtRequest = QStringList();
                for (int i = 0; i < test::logForm(log).List1->count(); ++i)
                    logAtRequest << test::logForm(log).List1->item(i)->text();
                QTest::mouseClick(TestPullCommands::button(owner, button), Qt::LeftButton);
                shownAfterRequest = test::form(w).lblMessage->text();
            });
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);

        QVERIFY(second.fired());
        QCOMPARE(shownAfterRequest, kRefused);
        QCOMPARE(logAtRequest.size(), 5); // "Lihat Data" would have cleared the list
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (12 data diproses)\r\n12/12 (S:12 D:0 G:0) - 100%"));
        QCOMPARE(test::logForm(log).List1->count(), 12);
        QCOMPARE(test::logForm(log).List1->item(0)->text(), logAtRequest.first());
        QVERIFY(seams::Dialogs::takeShown().isEmpty()); // not even asked
        QCOMPARE(toolWindowsOpened, 0);
        QCOMPARE(m_fx.terminalStatus(6), 12);
        QCOMPARE(m_fx.postedRows().size(), 12);
        QVERIFY(!w->pullRunning());
        QVERIFY(test::form(w).Timer1->isActive());

        // Once the pull is over, the same request is served again. The Yes queued above was never taken.
        seams::Dialogs::setTestMode(true);
        if (answerYes)
            seams::Dialogs::queueAnswer(QMessageBox::No);
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        QTest::mouseClick(TestPullCommands::button(owner, button), Qt::LeftButton);
        QVERIFY(test::form(w).lblMessage->text() != kRefused);
        QCOMPARE(seams::Dialogs::takeShown().size(), answerYes ? 1 : 0);
        QCOMPARE(toolWindowsOpened, button == QLatin1String("cmdSystemInfo") ? 1 : 0);
    }

    // The scheduler's tick during a pull starts nothing and does not count the minute.
    void scheduledTickDuringAPull()
    {
        QVERIFY2(startTwelveArrivals(), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        test::typeInto(test::form(w).Text1, QStringLiteral("08:30"));
        tick(*w, QStringLiteral("08:29"));
        QCOMPARE(w->lastSchedulerMinute(), QStringLiteral("08:29"));
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton); // the records are posted once already

        QString shownAfterTick;
        test::DuringPull during(
            [&] { return test::form(w).lblMessage->text().startsWith(QLatin1String("Proses ID [")); },
            [&] {
                shownAfterTick = test::form(w).lblMessage->text();
                tick(*w, QStringLiteral("08:30"));
                QCOMPARE(test::form(w).lblMessage->text(), shownAfterTick);
            });
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(during.fired());
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (12 data diproses)\r\n12/12 (S:0 D:12 G:0) - 100%"));
        QCOMPARE(w->lastSchedulerMinute(), QStringLiteral("08:29"));
        // The daily time is still due at the next tick.
        tick(*w, QStringLiteral("08:30"));
        QVERIFY(finishedPull(test::form(w).lblMessage));
    }

    // Closing the main window while a pull or "Lihat Data" reads waits for the read to end: the shutdown
    // would otherwise disconnect the terminal and close the database under it, and the read's own ending
    // would switch the scheduler (and the database) on again for a window that is gone.
    void closingDuringARead_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("Tarik Semua Data") << "Command1";
        QTest::newRow("scheduled pull") << "Timer1";
        QTest::newRow("Lihat Data") << "FrmLog2";
    }

    void closingDuringARead()
    {
        QFETCH(QString, read);
        QVERIFY2(startTwelveArrivals(), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton); // "Lihat Data" reads on this connection
        QVERIFY(w->terminalConnected());
        test::typeInto(test::form(w).Text1, QStringLiteral("08:30"));
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);

        bool closeAccepted = true;
        test::DuringPull closing([&] { return w->pullRunning() && test::logForm(log).List1->count() >= 5; },
                                 [&] { closeAccepted = w->close(); });
        if (read == QLatin1String("Timer1"))
            tick(*w, QStringLiteral("08:30"));
        else
            QTest::mouseClick(read == QLatin1String("FrmLog2") ? test::logForm(log).Command1 : test::form(w).Command1, Qt::LeftButton);

        QVERIFY(closing.fired());
        QVERIFY(!closeAccepted);
        // The read went on to its end as if nothing had been asked.
        QCOMPARE(test::logForm(log).List1->count(), 12);
        for (int i = 0; i < test::logForm(log).List1->count(); ++i)
            QVERIFY2(test::logForm(log).List1->item(i)->text().endsWith(QLatin1String("  ->  Sukses")),
                     qPrintable(test::logForm(log).List1->item(i)->text()));
        QCOMPARE(m_fx.postedRows().size(), 12);

        // Then the window closes as it was asked to, and stays shut down.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!test::form(w).Timer1->isActive());
        QVERIFY(!w->terminalConnected());
        QVERIFY(!test::databaseOpen());
        QVERIFY(!log->isVisible());
        terminal::TermCtl other;
        QVERIFY(other.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        QVERIFY(other.EnableDevice(1, 0));
        QVERIFY(other.EnableDevice(1, 1));
    }

    // From the check of the terminal's log until it is emptied the terminal stays locked, so no punch
    // arrives unseen in between. A request that would use the terminal meanwhile is refused; served, it
    // would reconnect or release the terminal under the emptying.
    void requestDuringEmptying_data()
    {
        QTest::addColumn<QString>("window"); // where the emptying button is
        QTest::addColumn<QString>("request");

        QTest::newRow("Empty Data , scheduled pull") << "frmMain"
                                                     << "Timer1";
        QTest::newRow("Empty Data , Tarik Semua Data") << "frmMain"
                                                       << "Command1";
        QTest::newRow("Empty Data , Lihat Data") << "frmMain"
                                                 << "FrmLog2";
        QTest::newRow("Hapus Log, scheduled pull") << "FrmLog2"
                                                   << "Timer1";
        QTest::newRow("Hapus Log, Tarik Data Hari ini") << "FrmLog2"
                                                        << "Command4";
        QTest::newRow("Hapus Log, Lihat Data") << "FrmLog2"
                                               << "FrmLog2";
    }

    void requestDuringEmptying()
    {
        QFETCH(QString, window);
        QFETCH(QString, request);
        QVERIFY2(startTwelveArrivals(), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        test::typeInto(test::form(w).Text1, QStringLiteral("08:30"));
        tick(*w, QStringLiteral("08:29"));
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        // Everything is pulled first, so emptying asks only its own question.
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(finishedPull(test::form(w).lblMessage));

        const auto heldByTheWindow = [&] {
            terminal::TermCtl probe;
            if (!probe.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0))
                return false;
            const bool held = !probe.EnableDevice(1, 0);
            if (!held)
                probe.EnableDevice(1, 1);
            probe.Disconnect();
            return held;
        };
        QString shownAfterRequest;
        bool stillHeld = false;
        test::DuringPull during(heldByTheWindow, [&] {
            test::form(w).lblMessage->setText(QStringLiteral("-"));
            if (request == QLatin1String("Timer1"))
                tick(*w, QStringLiteral("08:30"));
            else
                QTest::mouseClick(request == QLatin1String("FrmLog2") ? test::logForm(log).Command1
                                                                      : button(w.get(), request),
                                  Qt::LeftButton);
            shownAfterRequest = test::form(w).lblMessage->text();
            stillHeld = heldByTheWindow();
        });
        const qint32 linesBefore = test::logForm(log).List1->count();
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(button(window == QLatin1String("FrmLog2") ? static_cast<QWidget *>(log) : w.get(),
                                 QStringLiteral("Command2")),
                          Qt::LeftButton);

        QVERIFY(during.fired());
        QVERIFY(stillHeld);
        QCOMPARE(shownAfterRequest,
                 request == QLatin1String("Timer1") ? QStringLiteral("-") : kEmptyingRefused);
        QCOMPARE(w->lastSchedulerMinute(), QStringLiteral("08:29")); // the tick was not taken
        QCOMPARE(test::logForm(log).List1->count(), linesBefore);        // nothing was read or listed meanwhile
        QCOMPARE(m_fx.terminalStatus(6), 0);
        QVERIFY(!w->pullRunning());
        // Once the emptying is over, the same request is served again.
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        QTest::mouseClick(test::form(w).Command4, Qt::LeftButton);
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (0 data diproses)\r\n0/30000 (S:0 D:0 G:0) - 0%"));
    }

    // When the check cannot lock the terminal, it has read nothing into the journal; the emptying must not
    // go on then, even if the terminal is free again a moment later.
    void emptyingAfterACheckThatCouldNotLock_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("message");
        QTest::newRow("Empty Data ") << "frmMain"
                                     << "No Device";
        QTest::newRow("Hapus Log") << "FrmLog2"
                                   << "-";
    }

    void emptyingAfterACheckThatCouldNotLock()
    {
        QFETCH(QString, window);
        QFETCH(QString, message);
        QVERIFY2(startTwelveArrivals(), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        // Another client holds the terminal while the check runs and lets it go before the emptying would.
        terminal::TermCtl holder;
        QVERIFY(holder.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        QVERIFY(holder.EnableDevice(1, 0));
        int passes = 0;
        test::DuringPull release(
            [&] {
                if (passes == 0 && test::form(w).lblMessage->text() != QLatin1String("Working..."))
                    return false;
                return ++passes == 2;
            },
            [&] { holder.EnableDevice(1, 1); });
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(button(window == QLatin1String("FrmLog2") ? static_cast<QWidget *>(log) : w.get(),
                                 QStringLiteral("Command2")),
                          Qt::LeftButton);
        if (!release.fired())
            QVERIFY(holder.EnableDevice(1, 1));

        QCOMPARE(seams::Dialogs::takeShown().size(), 1); // only the window's own warning
        QCOMPARE(test::form(w).lblMessage->text(), message);
        QCOMPARE(m_fx.terminalStatus(6), 12); // no punch emptied unread
        QVERIFY(!w->pullRunning());
    }

    void emptyData_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("refusal");    // error code of a refused emptying, 0 for none
        QTest::addColumn<bool>("reachable"); // false: the terminal is gone by the time the operator answers
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("recordsLeft"); // -1: the terminal cannot be asked

        QTest::newRow("No leaves the terminal untouched") << QMessageBox::No << 0 << true << "-" << 3;
        QTest::newRow("Yes empties the log") << QMessageBox::Yes << 0 << true << "EmptyLogData OK" << 0;
        QTest::newRow("emptying refused") << QMessageBox::Yes << int(terminal::NonCarryOut) << true
                                          << terminal::TermCtl::ErrorText(terminal::NonCarryOut) << 3;
        QTest::newRow("unreachable terminal") << QMessageBox::Yes << 0 << false << "No Device" << -1;
    }

    void emptyData()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, refusal);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        QFETCH(int, recordsLeft);

        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45")),
                                     punch(101, QStringLiteral("2024-05-06 16:10")),
                                     punch(102, QStringLiteral("2024-05-06 07:50"))}),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        // As the warning asks, the records are pulled first.
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(finishedPull(test::form(w).lblMessage));
        const qint32 managementBefore = m_fx.terminalStatus(5);
        if (refusal)
            QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::EmptyGeneralLog), refusal));
        if (!reachable)
            m_fx.terminal().kill();
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        seams::Dialogs::queueAnswer(answer);
        QTest::mouseClick(button(w.get(), QStringLiteral("Command2")), Qt::LeftButton);

        const auto shown = seams::Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("Konfirmasi Hapus Log Mesin"));
        QCOMPARE(shown.first().text, kWarningText);
        QCOMPARE(shown.first().icon, QMessageBox::Warning);
        QCOMPARE(shown.first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown.first().defaultButton, QMessageBox::No);
        QCOMPARE(test::form(w).lblMessage->text(), message);
        if (recordsLeft >= 0) {
            QCOMPARE(m_fx.terminalStatus(6), recordsLeft);
            if (answer == QMessageBox::No)
                QCOMPARE(m_fx.terminalStatus(5), managementBefore);
            // Released again: another client can lock it.
            terminal::TermCtl other;
            QVERIFY(other.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
            QVERIFY(other.EnableDevice(1, 0));
            QVERIFY(other.EnableDevice(1, 1));
        }
    }

    void cleanupTestCase() { Clock::setFixed(QDateTime()); }
};

QTEST_MAIN(TestPullCommands)
#include "tst_pull_commands.moc"
