// What the main window and the progress log window tell the operator: every caption and status text
// whole, the last result gone when a new attempt starts, the database label true to the connection,
// every failure with its reason, and a progress bar while a pull reads. Against the emulator over a
// real socket and a private MariaDB.

#include "seams/dialogs.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/support/unusedport.h"
#include "tests/shell/pullfixture.h"
#include "tests/support/windowprobe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::testsupport::unusedPort;

namespace {

// Why a caption or label of `window` does not show its whole text; empty when every one does.
QStringList clippedTexts(const QWidget *window)
{
    QStringList clipped;
    const auto report = [&clipped](const QWidget *w, const QString &text, const QSize &needed) {
        clipped << QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                       .arg(w->objectName(), text)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(w->width())
                       .arg(w->height());
    };
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        const QSize needed = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                               : label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            report(label, label->text(), needed);
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            continue;
        const QSize needed = button->sizeHint();
        if (needed.width() > button->width() || needed.height() > button->height())
            report(button, button->text(), needed);
    }
    for (const QGroupBox *frame : window->findChildren<QGroupBox *>()) {
        // The title is what the frame's minimum width is made of.
        const QSize needed = frame->minimumSizeHint();
        if (needed.width() > frame->width())
            report(frame, frame->title(), needed);
    }
    return clipped;
}

// The message area shows the whole of lblMessage without scrolling.
bool messageFits(const MainWindow &w)
{
    const auto *area = w.findChild<QScrollArea *>(QStringLiteral("lblMessageArea"));
    return area && test::form(w).lblMessage->heightForWidth(area->viewport()->width()) <= area->viewport()->height();
}

void saveScreenshot(QWidget *w, const QString &name)
{
    testsupport::saveScreenshot(*w, name);
}

} // namespace

class TestStatus : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_status")};

    QStringList connectAndPullAll(MainWindow &w)
    {
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        if (!w.terminalConnected())
            return {QStringLiteral("not connected: ") + test::form(w).lblMessage->text()};
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.resetDatabase({1001, 1002}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1002, "2024-05-06 07:50")}),
                 qPrintable(m_fx.error()));
    }

    void init() { seams::Dialogs::setTestMode(true); }

    // Every caption at the platform's default font, in the window as it opens and enlarged to show the
    // frames outside its first client area, with the long texts a failed connection leaves.
    void captionsShowTheirWholeText_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window at first start") << "frmMain";
        QTest::newRow("main window after a failed connection") << "frmMain failed";
        QTest::newRow("progress log") << "FrmLog2";
    }

    void captionsShowTheirWholeText()
    {
        QFETCH(QString, window);
        auto w = m_fx.window();
        w->show();
        w->resize(w->centralWidget()->childrenRect().united(QRect(0, 0, 1, 1)).size() + QSize(8, 8));
        QWidget *shown = w.get();
        if (window == u"frmMain failed") {
            test::typeInto(test::form(w).txtPortNo, QStringLiteral("abc"));
            QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
            QVERIFY(test::form(w).lblFinger->text().startsWith(QStringLiteral("Koneksi FingerPrint : Gagal")));
        } else if (window == u"FrmLog2") {
            shown = test::openProgressLog(*w);
            QVERIFY(shown);
            // Its progress bar shares the row of its buttons.
            test::logForm(test::progressLog(*w)).prgPull->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QStringList clipped = clippedTexts(shown);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    }

    // As a new user first sees it: nothing stored yet, nothing connected, no pull running.
    void firstStart()
    {
        QTemporaryDir dir;
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvara"),
                  QStringLiteral("TAVU"))
            .remove(QStringLiteral("tst_status-first"));
        MainWindowOptions o;
        o.settingsSection = QStringLiteral("tst_status-first");
        o.journalPath = dir.filePath(QStringLiteral("journal.sqlite"));
        MainWindow w(o);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(test::form(w).prgPull->isHidden());
        QCOMPARE(test::form(w).lblMessage->text(), QString());
        const QStringList clipped = clippedTexts(&w);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        saveScreenshot(&w, QStringLiteral("first-start"));
    }

    // A result stays on screen only until the next attempt: the sequence of a pull, a bad port,
    // a connection attempt and another pull.
    void lastResultMakesWayForTheNextAttempt()
    {
        auto w = m_fx.window();
        const QStringList failure = connectAndPullAll(*w);
        QVERIFY2(failure.isEmpty(), qPrintable(failure.join(u' ')));
        QVERIFY2(test::form(w).lblMessage->text().startsWith(QStringLiteral("Proses Transfer SELESAI")),
                 qPrintable(test::form(w).lblMessage->text()));

        QTest::mouseClick(test::form(w).cmdClose, Qt::LeftButton);
        test::typeInto(test::form(w).txtPortNo, QStringLiteral("abc"));
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblMessage->text(), QStringLiteral("FingerPrint: Port dan Password harus berupa angka"));

        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
        QCOMPARE(test::form(w).lblMessage->text(), QStringLiteral("Alamat IP \"127.0.0.1\" atau port 0 tidak valid"));
    }

    // The connection's real state, not what the last command would have it be.
    void databaseLabelFollowsTheConnection()
    {
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QTest::mouseClick(test::form(w).cmdClose, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses")); // it stays open
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QTest::mouseClick(test::form(w).cmdClose, Qt::LeftButton);

        // A server gone while the window waited: the connection still calls itself open, but the next
        // attempt finds out, and says why.
        m_fx.database().kill();
        QVERIFY(test::databaseOpen());
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
        QVERIFY(!test::form(w).lblDb->toolTip().isEmpty());
        QVERIFY2(test::form(w).lblMessage->text().startsWith(QStringLiteral("Database: ")),
                 qPrintable(test::form(w).lblMessage->text()));
        QVERIFY2(m_fx.database().start(), qPrintable(m_fx.database().error()));

        // After a pull the label says what the pull left.
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QVERIFY(test::form(w).lblDb->toolTip().isEmpty());
    }

    // A terminal that stops under an idle window turns its label to a failure with the reason; the next
    // command of a tool window reaches it again, and the label says so.
    void terminalLabelFollowsTheTerminal()
    {
        auto w = m_fx.window();
        w->show();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));

        m_fx.terminal().kill();
        QTRY_COMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
        QVERIFY(!test::form(w).lblFinger->toolTip().isEmpty());
        QVERIFY2(test::form(w).lblMessage->text().contains(test::form(w).lblFinger->toolTip()),
                 qPrintable(test::form(w).lblMessage->text()));

        // Back, at a new port the operator types in: a command reconnects by itself.
        QVERIFY2(m_fx.terminal().start(), qPrintable(m_fx.terminal().error()));
        test::typeInto(test::form(w).txtPortNo, QString::number(m_fx.terminal().tcpPort()));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdSystemInfo")), Qt::LeftButton);
        QWidget *tool = test::existingToolWindow(*w, QStringLiteral("cmdSystemInfo"));
        QVERIFY(tool);
        QTest::mouseClick(tool->findChild<QPushButton *>(QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
        QCOMPARE(tool->findChild<QLabel *>(QStringLiteral("lblMessage"))->text(),
                 QStringLiteral("(1) = Manager count = 0"));
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));
        QVERIFY(test::form(w).lblFinger->toolTip().isEmpty());
        tool->close();
    }

    // "Gagal" with the reason beside it, whole on the window.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("reason");
        QTest::newRow("letters in the port") << "abc"
                                             << "0" << 1 << "Port dan Password harus berupa angka";
        QTest::newRow("wrong password") << ""
                                        << "1234" << 1
                                        << "Mesin menolak password atau nomor mesin (Device No); periksa "
                                           "keduanya (ERR_INVALID_PARAM)";
        QTest::newRow("wrong terminal number") << ""
                                               << "0" << 2
                                               << "Mesin menolak password atau nomor mesin (Device No); "
                                                  "periksa keduanya (ERR_INVALID_PARAM)";
        QTest::newRow("unreachable") << "unused"
                                     << "0" << 1
                                     << "Mesin tidak terjangkau di 127.0.0.1:%1 (ERR_COMPORT_ERROR)";
    }

    void failuresSayWhy()
    {
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(int, device);
        QFETCH(QString, reason);
        auto w = m_fx.window();
        w->show();
        if (port == u"unused") {
            port = QString::number(unusedPort());
            reason = reason.arg(port);
        }
        if (!port.isEmpty())
            test::typeInto(test::form(w).txtPortNo, port);
        test::typeInto(test::form(w).txtPassword, password);
        test::form(w).cmbMachineNumber->setCurrentIndex(device - 1);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);

        QVERIFY(!w->terminalConnected());
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
        QCOMPARE(test::form(w).lblFinger->toolTip(), reason);
        QCOMPARE(test::form(w).lblMessage->text(), QStringLiteral("FingerPrint: ") + reason);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY2(messageFits(*w), qPrintable(test::form(w).lblMessage->text()));
        QVERIFY2(test::form(w).lblFinger->sizeHint().width() <= test::form(w).lblFinger->width(), qPrintable(test::form(w).lblFinger->text()));

        // A connection that works takes the reason away again.
        test::typeInto(test::form(w).txtPortNo, QString::number(m_fx.terminal().tcpPort()));
        test::typeInto(test::form(w).txtPassword, QStringLiteral("0"));
        test::form(w).cmbMachineNumber->setCurrentIndex(0);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        QCOMPARE(test::form(w).lblMessage->text(), QString());
        QCOMPARE(test::form(w).lblFinger->toolTip(), QString());
    }

    // "IP local" writes the built-in user and password into the fields; the private server refuses
    // them, and the operator is told what the server said.
    void localServerFailureSaysWhy()
    {
        auto w = m_fx.window();
        test::form(w).Option2->setChecked(true);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).txtDBUser->text(), QStringLiteral("wbsrv"));
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
        QCOMPARE(w->lastError(), QStringLiteral("Koneksi DB Gagal"));
        QVERIFY2(test::form(w).lblDb->toolTip().contains(QStringLiteral("wbsrv")), qPrintable(test::form(w).lblDb->toolTip()));
        QVERIFY2(test::form(w).lblMessage->text().startsWith(QStringLiteral("Database: ") + test::form(w).lblDb->toolTip()),
                 qPrintable(test::form(w).lblMessage->text()));
        QVERIFY(w->terminalConnected()); // the terminal is still tried, and answers
    }

    // Both bars show the read's progress while it runs and are gone when it ends.
    void progressBarsDuringAPull()
    {
        QVERIFY2(m_fx.startTerminal({}, {QStringLiteral("--generate"), QStringLiteral("400")}),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        w->show();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QVERIFY(test::form(w).prgPull->isHidden());
        QVERIFY(test::logForm(log).prgPull->isHidden());

        int value = -1, maximum = -1, logValue = -1;
        test::DuringPull midway([&] { return test::form(w).prgPull->isVisible() && test::form(w).prgPull->value() >= 100; },
                                [&] {
                                    value = test::form(w).prgPull->value();
                                    maximum = test::form(w).prgPull->maximum();
                                    logValue = test::logForm(log).prgPull->isVisible() ? test::logForm(log).prgPull->value() : -1;
                                    saveScreenshot(w.get(), QStringLiteral("pull-progress"));
                                    saveScreenshot(log, QStringLiteral("pull-progress-log"));
                                });
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(midway.fired());
        QCOMPARE(maximum, 400);
        QVERIFY2(value >= 100 && value < 400, qPrintable(QString::number(value)));
        QCOMPARE(logValue, value);
        QVERIFY(test::form(w).prgPull->isHidden());
        QVERIFY(test::logForm(log).prgPull->isHidden());
        QVERIFY2(test::form(w).lblMessage->text().startsWith(QStringLiteral("Proses Transfer SELESAI (400 data")),
                 qPrintable(test::form(w).lblMessage->text()));
        QVERIFY2(m_fx.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1002, "2024-05-06 07:50")}),
                 qPrintable(m_fx.error()));
    }
};

QTEST_MAIN(TestStatus)
#include "tst_status.moc"
