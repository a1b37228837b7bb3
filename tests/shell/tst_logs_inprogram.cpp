// frmLog inside the program: opened by "Log Data Management", sharing the terminal with the scheduler's
// pull (a tick during a read is put off, never interleaved with it), and emptying the terminal's log
// through the program's own punch journal.

#include "seams/clock.h"
#include "seams/dialogs.h"
#include "journal/punchjournal.h"
#include "logs/loggridmodel.h"
#include "logs/logwindow.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/shell/pullfixture.h"
#include "tests/support/requestrecorder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::terminal::protocol::Op;

namespace {

const QDate kToday(2024, 5, 6);

QString message(QWidget *w)
{
    return w->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
}

void tick(MainWindow &w, const QString &hhmm)
{
    Clock::setFixed(QDateTime(kToday, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
    QVERIFY(QMetaObject::invokeMethod(test::form(w).Timer1, "timeout"));
}

} // namespace

class TestLogsInProgram : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_logs_inprogram")};

    // A main window connected through a request recorder, with frmLog opened by its button.
    std::unique_ptr<MainWindow> connectedWithLogWindow(testsupport::RequestRecorder &recorder,
                                                       logs::LogWindow *&tool, const QString &journalPath = {})
    {
        QWidget *window = nullptr;
        auto w = m_fx.connectedWithToolWindow(recorder, QStringLiteral("cmdLogData"), window, journalPath);
        tool = qobject_cast<logs::LogWindow *>(window);
        return w;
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

    void scheduledPullWaitsForARead()
    {
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:40"))},
                                    {QStringLiteral("--generate"), QStringLiteral("20000")}),
                 qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        logs::LogWindow *tool = nullptr;
        auto w = connectedWithLogWindow(recorder, tool);
        QVERIFY(w && w->terminalConnected() && tool && tool->isVisible());
        test::form(w).Text1->setText(QStringLiteral("08:30"));
        test::form(w).Text2->clear();
        tick(*w, QStringLiteral("08:28"));

        // The tick comes while the read lets pending events run, in the middle of the records.
        QList<quint16> sentBeforeTheTick;
        test::DuringPull during(
            [&] { return message(tool) == u"Getting..." && tool->gridModel(0)->recordCount() > 0; },
            [&] {
                sentBeforeTheTick = recorder.takeOps();
                tick(*w, QStringLiteral("08:30"));
            });
        QTest::mouseClick(tool->findChild<QPushButton *>(QStringLiteral("cmdAllGLogData")), Qt::LeftButton);
        QVERIFY(during.fired());
        QCOMPARE(message(tool), QStringLiteral("ReadAllGLogData OK"));
        QCOMPARE(tool->findChild<QLabel *>(QStringLiteral("LabelTotal"))->text(),
                 QStringLiteral("Total : 20001"));
        // Nothing of a pull reached the terminal during the read: no reconnect, no second read.
        QCOMPARE(sentBeforeTheTick.count(quint16(Op::Hello)), 0);
        const QList<quint16> rest = recorder.takeOps();
        QCOMPARE(rest.count(quint16(Op::Hello)), 0);
        QCOMPARE(rest.count(quint16(Op::PrepareLog)), 0);
        QCOMPARE(rest.last(), quint16(Op::EnableDevice));
        QVERIFY(m_fx.postedRows().isEmpty());
        ProgressLogWindow *log = test::progressLog(*w);
        QVERIFY(log);
        QCOMPARE(test::logForm(log).List1->item(test::logForm(log).List1->count() - 1)->text(),
                 QStringLiteral("08:30 Penarikan terjadwal ditunda: Mesin sedang dipakai (Manage Log Data). "
                                "Dicoba lagi pada menit berikutnya."));

        // The next tick takes the pull.
        tick(*w, QStringLiteral("08:31"));
        QCOMPARE(m_fx.postedRows().size(), 1);
    }

    // "and Delete" inside the program: the punches go into the program's own journal before the log is
    // emptied, and the operator was told how many had not reached the database.
    void readAndDeleteKeepsThePunchForThePull()
    {
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:40"))}),
                 qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        logs::LogWindow *tool = nullptr;
        QTemporaryDir journals;
        const QString journalPath = journals.filePath(QStringLiteral("journal.sqlite"));
        auto w = connectedWithLogWindow(recorder, tool, journalPath);
        QVERIFY(w && tool);
        QTest::mouseClick(tool->findChild<QCheckBox *>(QStringLiteral("chkAndDelete")), Qt::LeftButton);
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(tool->findChild<QPushButton *>(QStringLiteral("cmdGlogData")), Qt::LeftButton);
        QCOMPARE(message(tool), QStringLiteral("ReadGeneralLogData OK"));
        QCOMPARE(tool->gridModel(0)->recordCount(), qint64(1));
        QCOMPARE(m_fx.terminalStatus(6), 0);
        const QList<seams::Dialogs::Shown> asked = seams::Dialogs::takeShown();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().text.startsWith(
            QStringLiteral("1 attendance record on the terminal is NOT yet in the database")));
        journal::PunchJournal kept(journalPath);
        QVERIFY(kept.open().message.isEmpty());
        QCOMPARE(kept.unpostedCount(QStringLiteral("KVEMU0000000001")).count, qint64(1));
    }
};

QTEST_MAIN(TestLogsInProgram)
#include "tst_logs_inprogram.moc"
