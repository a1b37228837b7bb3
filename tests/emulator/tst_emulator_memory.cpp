// The terminal's memory: what it keeps, what it derives, and that a reopened state file holds it all.

#include "emulator/terminalmemory.h"
#include "emulator/xmlcommands.h"

#include "terminal/protocol.h"
#include "terminal/xmlmessage.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

using namespace kelvara::emulator;
using namespace kelvara::terminal;

namespace {

// Consecutive values starting at seed fill a whole template. The same seed always gives the same
// template and different seeds give different ones, which the duplicate-fingerprint rows rely on.
QList<qint32> fingerprint(qint32 seed)
{
    QList<qint32> values(protocol::kTemplateSize);
    std::iota(values.begin(), values.end(), seed);
    return values;
}

// Builds a bare attendance record with machine 1 and verify mode 1, for adding straight to the log
// without going through punch().
GLogRecord record(qint32 enroll, const QDateTime &when)
{
    GLogRecord r;
    r.enroll = enroll;
    r.machine = 1;
    r.verifyMode = 1;
    r.time = Stamp::fromDateTime(when);
    return r;
}

// Reduces records to their enroll numbers, so a test can check which records a read returned and
// in what order.
QList<qint32> enrolls(const QList<GLogRecord> &records)
{
    QList<qint32> out;
    for (const GLogRecord &r : records)
        out.append(r.enroll);
    return out;
}

// Reduces records to their ids, which is the form markAttendanceRead() takes.
QList<qint64> ids(const QList<GLogRecord> &records)
{
    QList<qint64> out;
    for (const GLogRecord &r : records)
        out.append(r.id);
    return out;
}

} // namespace

// Every test uses its own temporary directory holding state.db. reopen() builds a new
// TerminalMemory on the same file, so a test can check what really reached the file.
class TestEmulatorMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void stateSurvivesReopen();
    void refusesFileThatIsNotState();
    void stateFileHeldByOneEmulator();
    void statusCountersFollowData();
    void newAndAllAttendanceReads();
    void searchRangeLimitsReads();
    void enrollBackupNumbers_data();
    void enrollBackupNumbers();
    void settingsAreChecked_data();
    void settingsAreChecked();
    void managementActionsAreLogged();
    void doorCommands_data();
    void doorCommands();
    void sleepMessageGlyphs_data();
    void sleepMessageGlyphs();
    void xmlCommands_data();
    void xmlCommands();
    void xmlPhotoRoundTrip();
    void companyNameMustFitXml();
    void punchNotStoredIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TerminalMemory> m_memory;
    QString statePath() const { return m_dir->filePath(QStringLiteral("state.db")); }
    void reopen();
};

// m_memory is dropped before m_dir is replaced. The previous test's memory is therefore closed
// before the QTemporaryDir that held its file is destroyed.
void TestEmulatorMemory::init()
{
    m_memory.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    reopen();
}

// The assignment destroys the old memory before open() is called on the new one. This matters
// because stateFileHeldByOneEmulator shows that a second open of a file still held fails with "in
// use".
void TestEmulatorMemory::reopen()
{
    m_memory = std::make_unique<TerminalMemory>();
    QString error;
    QVERIFY2(m_memory->open(statePath(), &error), qPrintable(error));
}

// Writes every kind of state the memory keeps, reopens the file and reads each kind back.
void TestEmulatorMemory::stateSurvivesReopen()
{
    QCOMPARE(m_memory->setEnrollData(7, 1, 0, 1, fingerprint(100), 0), Success);
    // The password is written under kBackupPasswordAlias and read back below under
    // kBackupPassword. The enrollBackupNumbers rows show the same mapping, with 10 stored as 15.
    QCOMPARE(m_memory->setEnrollData(7, 1, kBackupPasswordAlias, 1, {}, 0x5432), Success);
    QCOMPARE(m_memory->setUserName(7, QStringLiteral("Dewi Ñ")), Success);
    QCOMPARE(m_memory->setUserPhoto(7, QByteArray(8192, 'j')), Success);
    QCOMPARE(m_memory->modifyDuress(7, 0, true), Success);
    QCOMPARE(m_memory->setDeviceInfo(3, 2), Success);
    QCOMPARE(m_memory->setDepartName(4, 0, QStringLiteral("Keuangan")), Success);
    // The block must have exactly longInfoSize(5) entries; here every entry is 2.
    QList<qint32> zones(protocol::longInfoSize(5), 2);
    QCOMPARE(m_memory->setLongInfo(5, zones), Success);
    QCOMPARE(m_memory->setBells(2, QByteArray(protocol::kBellTableSize, '\3')), Success);
    QCOMPARE(m_memory->punch(7, 1), Success);
    m_memory->setPassword(4321);
    const QDateTime target(QDate(2031, 5, 6), QTime(7, 8, 9));
    QCOMPARE(m_memory->setClock(Stamp::fromDateTime(target)), Success);

    reopen();

    qint32 privilege = -1;
    EnrollItem item;
    QCOMPARE(m_memory->enrollData(7, 0, privilege, item), Success);
    QCOMPARE(item.fingerprint, fingerprint(100));
    QCOMPARE(privilege, 1);
    QCOMPARE(m_memory->enrollData(7, kBackupPassword, privilege, item), Success);
    QCOMPARE(item.value, 0x5432);
    QString name;
    QCOMPARE(m_memory->userName(7, name), Success);
    QCOMPARE(name, QStringLiteral("Dewi Ñ"));
    QByteArray photo;
    QCOMPARE(m_memory->userPhoto(7, photo), Success);
    QCOMPARE(photo, QByteArray(8192, 'j'));
    QCOMPARE(m_memory->users().listing().mid(0, 5), (QList<qint32>{7, 1, 0, 1, 1 + 256}));
    qint32 value = -1;
    QCOMPARE(m_memory->deviceInfo(3, value), Success);
    QCOMPARE(value, 2);
    QCOMPARE(m_memory->departName(4, 0, name), Success);
    QCOMPARE(name, QStringLiteral("Keuangan"));
    QList<qint32> block;
    QCOMPARE(m_memory->longInfo(5, block), Success);
    QCOMPARE(block, zones);
    QCOMPARE(m_memory->bellCount(), 2);
    QCOMPARE(m_memory->bellTable(), QByteArray(protocol::kBellTableSize, '\3'));
    QCOMPARE(m_memory->logs().attendance().size(), 1);
    QCOMPARE(m_memory->logs().attendance().at(0).enroll, 7);
    QVERIFY(m_memory->logs().attendance().at(0).photo >= 0); // the user's photo stood in for the camera
    QCOMPARE(m_memory->password(), 4321);
    // The clock set before the reopen must still hold afterwards. Five seconds are allowed for the
    // time that passes during the test.
    QVERIFY(qAbs(m_memory->now().secsTo(target)) <= 5);
}

void TestEmulatorMemory::refusesFileThatIsNotState()
{
    // The memory is dropped first so the state file is free to overwrite. 4096 bytes of 'x' must
    // make open() fail with an error message, not start an empty state.
    m_memory.reset();
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    TerminalMemory memory;
    QString error;
    QVERIFY(!memory.open(statePath(), &error));
    QVERIFY(!error.isEmpty());
}

// Two emulators on one file would each keep their own memory and number their records alike: the second's
// punches failed to reach the file (same ids) yet were answered as recorded, and vanished on restart.
void TestEmulatorMemory::stateFileHeldByOneEmulator()
{
    // m_memory still holds the file, so a second open on it must fail with an "in use" message.
    TerminalMemory second;
    QString error;
    QVERIFY(!second.open(statePath(), &error));
    QVERIFY2(error.contains(QStringLiteral("in use")), qPrintable(error));

    QCOMPARE(m_memory->punch(7, 1), Success);
    m_memory.reset();
    // Once the first memory is gone, the same TerminalMemory object can open the file, and it sees
    // the punch written by the first.
    QVERIFY2(second.open(statePath(), &error), qPrintable(error));
    QCOMPARE(second.logs().attendance().size(), 1);
    QCOMPARE(second.punch(8, 1), Success);
    // Closing the second memory's database lets reopen() take the file while second is still
    // alive. The new memory must then see both punches.
    second.db().close();
    reopen();
    QCOMPARE(m_memory->logs().attendance().size(), 2);
}

// Data set up: user 1 has two fingerprints and privilege 0, user 2 has a card and privilege 2,
// user 3 has a password and a card and privilege 1, and there are two punches. Reading the
// expected values against this data: index 1 counts 2 managers, index 2 counts 3 users, index 3
// counts 2 fingerprints, index 4 counts 1 password, index 6 counts 2 punches and index 7 counts 2
// cards.
void TestEmulatorMemory::statusCountersFollowData()
{
    QCOMPARE(m_memory->setEnrollData(1, 1, 0, 0, fingerprint(1), 0), Success);
    QCOMPARE(m_memory->setEnrollData(1, 1, 1, 0, fingerprint(2), 0), Success);
    QCOMPARE(m_memory->setEnrollData(2, 1, kBackupCard, 2, {}, 123456), Success);
    QCOMPARE(m_memory->setEnrollData(3, 1, kBackupPasswordAlias, 1, {}, 0x21), Success);
    QCOMPARE(m_memory->setEnrollData(3, 1, kBackupCard, 1, {}, 99), Success);
    QCOMPARE(m_memory->punch(1, 1), Success);
    QCOMPARE(m_memory->punch(2, 3), Success);
    const qint32 slogCount = qint32(m_memory->logs().management().size());

    // A refused index gives -1, which no expected count equals, so a refusal cannot pass
    // unnoticed.
    const auto status = [this](qint32 index) {
        qint32 value = -1;
        return m_memory->deviceStatus(index, value) == Success ? value : -1;
    };
    QCOMPARE(status(1), 2); // managers: users 2 and 3
    QCOMPARE(status(2), 3);
    QCOMPARE(status(3), 2);
    QCOMPARE(status(4), 1);
    QCOMPARE(status(5), slogCount);
    QCOMPARE(status(6), 2);
    QCOMPARE(status(7), 2);
    QCOMPARE(status(8), 0);
    // The valid indices run from 1 to 24: index 24 answers, while 25 and 0 below are refused.
    QCOMPARE(status(24), 0);
    qint32 value = 0;
    QCOMPARE(m_memory->deviceStatus(25, value), InvalidParam);
    QCOMPARE(m_memory->deviceStatus(0, value), InvalidParam);

    // Deleting a user's last item removes the user.
    QCOMPARE(m_memory->deleteEnrollData(2, kBackupCard), Success);
    // User 2 had only the card, so the user is gone after the delete: users fall from 3 to 2 and
    // cards from 2 to 1.
    QCOMPARE(status(2), 2);
    QCOMPARE(status(7), 1);
}

// attendanceSnapshot(true) returns only the records not yet marked read; attendanceSnapshot(false)
// returns all of them.
void TestEmulatorMemory::newAndAllAttendanceReads()
{
    for (qint32 enroll : {11, 12, 13})
        QCOMPARE(m_memory->punch(enroll, 1), Success);
    LogBook &logs = m_memory->logs();
    const QList<GLogRecord> fresh = logs.attendanceSnapshot(true);
    QCOMPARE(enrolls(fresh), (QList<qint32>{11, 12, 13}));

    // Marks the records for 11 and 12 read, leaving only 13 as new; the full read still returns
    // all three.
    logs.markAttendanceRead(ids(fresh.mid(0, 2)));
    QCOMPARE(enrolls(logs.attendanceSnapshot(true)), QList<qint32>{13});
    QCOMPARE(enrolls(logs.attendanceSnapshot(false)), (QList<qint32>{11, 12, 13}));

    // Read marks are part of the state.
    reopen();
    QCOMPARE(enrolls(m_memory->logs().attendanceSnapshot(true)), QList<qint32>{13});

    // A snapshot is a copy: emptying the log does not take records out of it.
    const QList<GLogRecord> all = m_memory->logs().attendanceSnapshot(false);
    // Emptying the log also appends a DeleteAllLogData entry to the management log.
    m_memory->emptyGeneralLog();
    QCOMPARE(all.size(), 3);
    QVERIFY(m_memory->logs().attendanceSnapshot(false).isEmpty());
    QCOMPARE(m_memory->logs().management().constLast().action, qint32(ManagementAction::DeleteAllLogData));
}

// Records for enrolls 100 to 104 fall on 1 to 5 March, one a day. The record for 102, on 3 March,
// is marked read. With the range 2 to 4 March inclusive, the full read gives 101, 102 and 103, and
// the unread read gives 101 and 103. The range survives a reopen, and std::nullopt clears it.
void TestEmulatorMemory::searchRangeLimitsReads()
{
    const QDateTime base(QDate(2024, 3, 1), QTime(8, 0));
    for (int day = 0; day < 5; ++day)
        QVERIFY(m_memory->addAttendance(record(100 + day, base.addDays(day))));
    LogBook &logs = m_memory->logs();
    logs.markAttendanceRead({logs.attendance().at(2).id});
    logs.setSearchRange(DateRange{QDate(2024, 3, 2), QDate(2024, 3, 4)});

    QCOMPARE(enrolls(logs.attendanceSnapshot(false)), (QList<qint32>{101, 102, 103}));
    QCOMPARE(enrolls(logs.attendanceSnapshot(true)), (QList<qint32>{101, 103}));
    reopen();
    QCOMPARE(enrolls(m_memory->logs().attendanceSnapshot(false)), (QList<qint32>{101, 102, 103}));
    m_memory->logs().setSearchRange(std::nullopt);
    QCOMPARE(m_memory->logs().attendanceSnapshot(false).size(), 5);
}

// storedAs is the item number the backup ends up under: 10, 30 and 35 become 15; 31 becomes 11; 23
// becomes fingerprint 3 without the duplicate check. The 50 to 59 range is kept as given, while
// 12, -1, 40 and 60 are refused.
void TestEmulatorMemory::enrollBackupNumbers_data()
{
    QTest::addColumn<qint32>("backup");
    QTest::addColumn<bool>("sameTemplateAsOther");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<qint32>("storedAs"); // -1: nothing stored

    QTest::newRow("fingerprint") << 3 << false << qint32(Success) << 3;
    QTest::newRow("duplicate fingerprint") << 3 << true << qint32(InvalidParam) << -1;
    QTest::newRow("duplicate without check") << 23 << true << qint32(Success) << 3;
    QTest::newRow("password alias") << 10 << false << qint32(Success) << 15;
    QTest::newRow("password without check") << 30 << false << qint32(Success) << 15;
    QTest::newRow("card without check") << 31 << false << qint32(Success) << 11;
    QTest::newRow("password") << 35 << false << qint32(Success) << 15;
    QTest::newRow("time zones") << 14 << false << qint32(Success) << 14;
    QTest::newRow("department") << 16 << false << qint32(Success) << 16;
    QTest::newRow("unknown backup") << 12 << false << qint32(InvalidParam) << -1;
    QTest::newRow("negative backup") << -1 << false << qint32(InvalidParam) << -1;
    QTest::newRow("beyond the offset range") << 40 << false << qint32(InvalidParam) << -1;
    QTest::newRow("item of another kind") << 50 << false << qint32(Success) << 50;
    QTest::newRow("last item of another kind") << 59 << false << qint32(Success) << 59;
    QTest::newRow("beyond the other kinds") << 60 << false << qint32(InvalidParam) << -1;
}

void TestEmulatorMemory::enrollBackupNumbers()
{
    QFETCH(qint32, backup);
    QFETCH(bool, sameTemplateAsOther);
    QFETCH(qint32, expected);
    QFETCH(qint32, storedAs);

    // User 1 holds the template fingerprint(1000). User 2 sends the same template or a different
    // one, which is what triggers or avoids the duplicate check.
    QCOMPARE(m_memory->setEnrollData(1, 1, 0, 0, fingerprint(1000), 0), Success);
    const QList<qint32> sent = sameTemplateAsOther ? fingerprint(1000) : fingerprint(2000);
    QCOMPARE(m_memory->setEnrollData(2, 1, backup, 0, sent, 77), ErrorCode(expected));

    const User *user = m_memory->users().find(2);
    if (storedAs < 0) {
        QVERIFY(!user);
        return;
    }
    QVERIFY(user);
    QCOMPARE(user->items.size(), size_t(1));
    QCOMPARE(user->items.begin()->first, storedAs);
    const EnrollItem &item = user->items.begin()->second;
    // Items above kLastFingerprint keep the value 77 and have no template; fingerprint items keep
    // the template and have value 0.
    QCOMPARE(item.fingerprint.isEmpty(), storedAs > kLastFingerprint);
    QCOMPARE(item.value, storedAs > kLastFingerprint ? 77 : 0);
}

// readBack is what deviceInfo returns after the set. A refused set leaves the default in place:
// device id 1, daylight offset 0, event send type 1. Index 22 accepts 9 but still reads back 0.
// Any 32-bit value, even a negative one, is taken for index 20.
void TestEmulatorMemory::settingsAreChecked_data()
{
    QTest::addColumn<qint32>("index");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<qint32>("readBack");

    QTest::newRow("device id") << 2 << 255 << qint32(Success) << 255;
    QTest::newRow("device id 0") << 2 << 0 << qint32(InvalidParam) << 1;
    QTest::newRow("device id 256") << 2 << 256 << qint32(InvalidParam) << 1;
    QTest::newRow("daylight offset") << 19 << 3 << qint32(Success) << 3;
    QTest::newRow("daylight offset 4") << 19 << 4 << qint32(InvalidParam) << 0;
    QTest::newRow("udp server") << 20 << -1062731320 << qint32(Success) << -1062731320;
    QTest::newRow("not supported") << 22 << 9 << qint32(Success) << 0;
    QTest::newRow("event send type 4") << 24 << 4 << qint32(InvalidParam) << 1;
}

void TestEmulatorMemory::settingsAreChecked()
{
    QFETCH(qint32, index);
    QFETCH(qint32, value);
    QFETCH(qint32, expected);
    QFETCH(qint32, readBack);

    QCOMPARE(m_memory->setDeviceInfo(index, value), ErrorCode(expected));
    qint32 got = -1;
    QCOMPARE(m_memory->deviceInfo(index, got), Success);
    QCOMPARE(got, readBack);
    // Valid setting indices run from 1 to kSettingCount, so both 0 and kSettingCount + 1 are
    // refused.
    QCOMPARE(m_memory->setDeviceInfo(0, 1), InvalidParam);
    QCOMPARE(m_memory->setDeviceInfo(TerminalMemory::kSettingCount + 1, 1), InvalidParam);
    QCOMPARE(m_memory->deviceInfo(TerminalMemory::kSettingCount + 1, got), InvalidParam);
}

// The five accepted calls log actions 3, 4, 7, 12 and 13, in order. The refused duplicate
// fingerprint logs nothing. Each logged entry is also announced once through managementRecorded.
void TestEmulatorMemory::managementActionsAreLogged()
{
    QList<SLogRecord> announced;
    connect(m_memory.get(), &TerminalMemory::managementRecorded, this,
            [&announced](const SLogRecord &r) { announced.append(r); });

    QCOMPARE(m_memory->setEnrollData(5, 1, 0, 0, fingerprint(5), 0), Success);
    QCOMPARE(m_memory->setEnrollData(6, 1, kBackupCard, 1, {}, 42), Success);
    QCOMPARE(m_memory->deleteEnrollData(6, kBackupCard), Success);
    QCOMPARE(m_memory->setDeviceInfo(9, 3), Success);
    QCOMPARE(m_memory->setLongInfo(3, QList<qint32>(protocol::longInfoSize(3), 1)), Success);
    QCOMPARE(m_memory->setEnrollData(6, 1, 0, 0, fingerprint(5), 0), InvalidParam); // refused: not logged

    QList<qint32> actions;
    for (const SLogRecord &r : m_memory->logs().management())
        actions.append(r.action);
    QCOMPARE(actions, (QList<qint32>{3, 4, 7, 12, 13}));
    QCOMPARE(announced.size(), 5);
    QCOMPARE(m_memory->logs().management().at(1).userEnroll, 6);
    QCOMPARE(m_memory->logs().management().at(1).backup, kBackupCard);

    m_memory->emptySuperLog();
    QVERIFY(m_memory->logs().management().isEmpty());
}

// Each row is a sequence of door commands and the state left after them: 2 after 1 gives 2, 5
// after 1 gives 5, and 6 after 1 leaves state 1.
void TestEmulatorMemory::doorCommands_data()
{
    QTest::addColumn<QList<qint32>>("commands");
    QTest::addColumn<qint32>("state");

    QTest::newRow("unconditional open") << QList<qint32>{1} << 1;
    QTest::newRow("unconditional close") << QList<qint32>{1, 2} << 2;
    QTest::newRow("auto recover") << QList<qint32>{4} << 4;
    QTest::newRow("reboot closes") << QList<qint32>{1, 5} << 5;
    QTest::newRow("warning cancel keeps an open door") << QList<qint32>{1, 6} << 1;
}

void TestEmulatorMemory::doorCommands()
{
    QFETCH(QList<qint32>, commands);
    QFETCH(qint32, state);
    for (qint32 command : commands)
        QCOMPARE(m_memory->doorCommand(command), Success);
    QCOMPARE(m_memory->doorState(), state);
    // Commands 0 and 7 are refused and leave the door state unchanged.
    QCOMPARE(m_memory->doorCommand(7), InvalidParam);
    QCOMPARE(m_memory->doorCommand(0), InvalidParam);
    QCOMPARE(m_memory->doorState(), state);
}

// A glyph 16 bits wide takes two bytes a row for kGlyphHeight rows. The byte count must equal
// count times that: one byte short is refused, and so are width 8 and a negative count. No glyphs
// with no bytes is accepted.
void TestEmulatorMemory::sleepMessageGlyphs_data()
{
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint32>("expected");

    const int glyph = 2 * TerminalMemory::kGlyphHeight; // 16 bits wide: two bytes a row
    QTest::newRow("three glyphs") << 16 << 24 << 3 << 3 * glyph << qint32(Success);
    QTest::newRow("no glyphs") << 16 << 24 << 0 << 0 << qint32(Success);
    QTest::newRow("bytes short") << 16 << 24 << 3 << 3 * glyph - 1 << qint32(InvalidParam);
    QTest::newRow("other width") << 8 << 24 << 1 << 24 << qint32(InvalidParam);
    QTest::newRow("negative count") << 16 << 24 << -1 << 0 << qint32(InvalidParam);
}

void TestEmulatorMemory::sleepMessageGlyphs()
{
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QFETCH(qint32, count);
    QFETCH(int, bytes);
    QFETCH(qint32, expected);
    const GlyphSet glyphs{QStringLiteral("Selamat datang"), width, height, count, QByteArray(bytes, '\x55')};
    QCOMPARE(m_memory->setSleepMessage(glyphs), ErrorCode(expected));
    // The memory is fresh, so a refused message leaves sleepMessage() empty.
    QCOMPARE(m_memory->sleepMessage(), expected == Success ? glyphs.text : QString());
}

void TestEmulatorMemory::xmlCommands_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<QString>("element"); // in the reply
    QTest::addColumn<QString>("text");

    // Builds a request with MachineID 1 unless told otherwise. The "other machine" row uses 2,
    // which the default device id of 1 makes the memory refuse.
    const auto req = [](const QString &command, const QString &more = QString(), const QString &machine = u"1"_qs) {
        return QStringLiteral("<Message><REQUEST>%1</REQUEST><MSGTYPE>request</MSGTYPE><MachineID>%2</MachineID>%3"
                              "</Message>")
            .arg(command, machine, more);
    };
    QTest::newRow("glyph size") << req(u"GetSleepMsgGlyphSize"_qs) << qint32(Success) << "Width" << "16";
    QTest::newRow("customer info") << req(u"GetCustomerInfo"_qs) << qint32(Success) << "RESPONSE"
                                   << "GetCustomerInfo";
    QTest::newRow("set customer info")
        << req(u"SetCustomerInfo"_qs, u"<CompanyName>PT A</CompanyName><CustomerName>B</CustomerName>"_qs)
        << qint32(Success) << "MSGTYPE" << "response";
    QTest::newRow("customer name missing")
        << req(u"SetCustomerInfo"_qs, u"<CompanyName>PT A</CompanyName>"_qs) << qint32(InvalidParam) << "" << "";
    QTest::newRow("search range")
        << req(u"SetGLogSearchRange"_qs, u"<UseSearchRange>true</UseSearchRange><StartYear>2024</StartYear>"
                                         "<StartMonth>3</StartMonth><StartDate>1</StartDate><EndYear>2024</EndYear>"
                                         "<EndMonth>3</EndMonth><EndDate>31</EndDate>"_qs)
        << qint32(Success) << "MachineID" << "1";
    QTest::newRow("search range backwards")
        << req(u"SetGLogSearchRange"_qs, u"<UseSearchRange>true</UseSearchRange><StartYear>2024</StartYear>"
                                         "<StartMonth>3</StartMonth><StartDate>2</StartDate><EndYear>2024</EndYear>"
                                         "<EndMonth>3</EndMonth><EndDate>1</EndDate>"_qs)
        << qint32(InvalidParam) << "" << "";
    QTest::newRow("search range without dates")
        << req(u"SetGLogSearchRange"_qs, u"<UseSearchRange>true</UseSearchRange>"_qs) << qint32(InvalidParam) << ""
        << "";
    QTest::newRow("photo of nobody") << req(u"GetUserPhotoData"_qs, u"<UserID>9</UserID>"_qs)
                                     << qint32(NonCarryOut) << "" << "";
    QTest::newRow("glog photo missing") << req(u"GetGLogPhotoData"_qs, u"<PhotoPos>3</PhotoPos>"_qs)
                                        << qint32(NonCarryOut) << "" << "";
    QTest::newRow("other machine") << req(u"GetCustomerInfo"_qs, QString(), u"2"_qs) << qint32(InvalidParam) << ""
                                   << "";
    // A well-formed request with an unknown command gives NonCarryOut, while text that cannot be
    // parsed, or that lacks REQUEST, gives InvalidParam.
    QTest::newRow("unknown command") << req(u"FormatDisk"_qs) << qint32(NonCarryOut) << "" << "";
    QTest::newRow("not xml") << "<Message><REQUEST>GetCustomerInfo" << qint32(InvalidParam) << "" << "";
    QTest::newRow("no request") << "<Message><MSGTYPE>request</MSGTYPE></Message>" << qint32(InvalidParam) << ""
                                << "";
}

void TestEmulatorMemory::xmlCommands()
{
    QFETCH(QString, request);
    QFETCH(qint32, expected);
    QFETCH(QString, element);
    QFETCH(QString, text);

    QString reply;
    QCOMPARE(executeXmlCommand(*m_memory, request, reply), ErrorCode(expected));
    // A failed command must leave the reply empty. For a success, the named element's text in the
    // parsed reply is compared.
    if (expected != Success) {
        QVERIFY(reply.isEmpty());
        return;
    }
    const auto message = XmlMessage::parse(reply);
    QVERIFY(message);
    QCOMPARE(message->text(element), std::optional<QString>(text));
}

// An 8192-byte photo is the largest accepted. An empty PhotoData element is refused, while a
// request with no PhotoData element deletes the photo, as the end of this test shows.
void TestEmulatorMemory::xmlPhotoRoundTrip()
{
    QCOMPARE(m_memory->setEnrollData(55, 1, 0, 0, fingerprint(55), 0), Success);
    const QByteArray photo(8192, '\xd8');
    const auto run = [this](const QString &command, const std::optional<QByteArray> &data, QString &reply) {
        XmlMessage msg;
        msg.add(u"REQUEST"_qs, command);
        msg.add(u"MSGTYPE"_qs, u"request"_qs);
        msg.addInt(u"MachineID"_qs, 1);
        msg.addInt(u"UserID"_qs, 55);
        if (data)
            msg.addBytes(u"PhotoData"_qs, *data);
        return executeXmlCommand(*m_memory, msg.toString(), reply);
    };
    QString reply;
    QCOMPARE(run(u"SetUserPhotoData"_qs, photo + 'x', reply), InvalidParam); // 8193 bytes
    QCOMPARE(run(u"SetUserPhotoData"_qs, QByteArray(), reply), InvalidParam);
    QCOMPARE(run(u"SetUserPhotoData"_qs, photo, reply), Success);
    QCOMPARE(run(u"GetUserPhotoData"_qs, std::nullopt, reply), Success);
    QCOMPARE(XmlMessage::parse(reply)->toBytes(u"PhotoData"_qs), std::optional<QByteArray>(photo));

    // A punch keeps a copy as the record's photo, which the log reader fetches by position.
    QCOMPARE(m_memory->punch(55, 1), Success);
    // The punch stores its photo position on the record. GetGLogPhotoData must return the user's
    // photo from that position.
    const qint32 position = m_memory->logs().attendance().constLast().photo;
    XmlMessage get;
    get.add(u"REQUEST"_qs, u"GetGLogPhotoData"_qs);
    get.add(u"MSGTYPE"_qs, u"request"_qs);
    get.addInt(u"MachineID"_qs, 1);
    get.addInt(u"PhotoPos"_qs, position);
    QCOMPARE(executeXmlCommand(*m_memory, get.toString(), reply), Success);
    QCOMPARE(XmlMessage::parse(reply)->toBytes(u"PhotoData"_qs), std::optional<QByteArray>(photo));

    // Without photo data the request deletes the photo.
    QCOMPARE(run(u"SetUserPhotoData"_qs, std::nullopt, reply), Success);
    QCOMPARE(run(u"GetUserPhotoData"_qs, std::nullopt, reply), NonCarryOut);
}

// SetCompany arrives in the binary protocol, GetCustomerInfo answers in XML: a name with a control character
// was stored and then silently missing from the answer.
void TestEmulatorMemory::companyNameMustFitXml()
{
    QCOMPARE(m_memory->setCompany(1, QStringLiteral("PT Maju")), Success);
    QCOMPARE(m_memory->setCompany(1, QStringLiteral("PT\u0007Maju")), InvalidParam);
    QCOMPARE(m_memory->companyName(), QStringLiteral("PT Maju"));
}

// The trigger is added through a separate connection named "other". The block ends before
// removeDatabase so that no QSqlDatabase object for that connection is still alive when it is
// removed.
void TestEmulatorMemory::punchNotStoredIsRefused()
{
    QCOMPARE(m_memory->punch(7, 1), Success);
    // The state file stops taking records, as a full disk would: a trigger added by another connection.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(statePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("create trigger refuse before insert on glog "
                                       "begin select raise(abort, 'disk full'); end")),
                 qPrintable(q.lastError().text()));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // The refused insert is reported as Memory, and index 6 stays at 1, so the memory does not
    // count the punch it failed to store.
    QCOMPARE(m_memory->punch(8, 1), Memory);
    qint32 count = -1;
    QCOMPARE(m_memory->deviceStatus(6, count), Success);
    QCOMPARE(count, 1); // the refused punch is not counted either
}

QTEST_GUILESS_MAIN(TestEmulatorMemory)
#include "tst_emulator_memory.moc"
