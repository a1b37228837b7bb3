/*
 * Holds the emulated terminal's memory: numbered device settings checked against a rule table,
 * password, clock offset, door and alarm state, bells, long-info blocks, department and work-type
 * names, company texts and the sleep-screen glyphs, with users in m_users and logs in m_logs. The
 * constructor sets defaults; open() opens the state database and loads stored values over them.
 * Each setter checks its input, updates the member and writes it through store() under a text key.
 * Changes the terminal journals also call writeManagement(), which appends a management record
 * stamped with the emulated clock and emits managementRecorded. Results go back as Success,
 * InvalidParam, NonCarryOut or Memory.
 */
#include "emulator/terminalmemory.h"

#include "terminal/protocol.h"
#include "terminal/xmlmessage.h"

#include <limits>

namespace kelvara::emulator {

using terminal::InvalidParam;
using terminal::Memory;
using terminal::NonCarryOut;
using terminal::Success;
namespace protocol = terminal::protocol;

namespace {

// Used together as a rule's range, these two accept any qint32, for settings whose values are
// encoded addresses or are not checked.
constexpr qint32 kAny = std::numeric_limits<qint32>::min();
constexpr qint32 kAnyMax = std::numeric_limits<qint32>::max();
constexpr qint32 kLoopbackIp = 0x7F000001; // 127.0.0.1 in the settings' IPv4 encoding

// Text limits: a terminal has small fixed fields; they also keep one request from filling the memory.
constexpr int kMaxUserName = 64;
constexpr int kMaxDepartName = 64;
constexpr int kMaxCompanyName = 128;
constexpr int kMaxSleepMessage = 256;
constexpr int kMaxGlyphs = 256;

// One row per setting: the value a fresh memory starts with, the inclusive range that
// setDeviceInfo and loadValues accept, and the management action a change is logged as.
struct SettingRule
{
    qint32 defaultValue;
    qint32 min;
    qint32 max;
    ManagementAction action;
};

using MA = ManagementAction;
// Indexed by setting number - 1.
constexpr SettingRule kSettingRules[TerminalMemory::kSettingCount] = {
    {10, 0, 255, MA::ModifySystemInfo},       // 1 manager count
    {1, 1, 255, MA::ModifyCommSetting},       // 2 device id
    {0, 0, 31, MA::ModifySystemInfo},         // 3 language
    {0, 0, 65535, MA::ModifySystemInfo},      // 4 power off time
    {5, 0, 255, MA::ModifySystemInfo},        // 5 lock release time (seconds)
    {1000, 0, 65535, MA::ModifyLogSetting},   // 6 GLog warning
    {100, 0, 65535, MA::ModifyLogSetting},    // 7 SLog warning
    {1, 0, 255, MA::ModifyLogSetting},        // 8 re-verify time (minutes)
    {4, 0, 4, MA::ModifyCommSetting},         // 9 baud rate: 9600, 19200, 38400, 57600, 115200
    {0, 0, 2, MA::ModifyCommSetting},         // 10 parity
    {0, 0, 1, MA::ModifyCommSetting},         // 11 stop bit
    {0, 0, 3, MA::ModifySystemInfo},          // 12 date separator
    {0, 0, 15, MA::ModifySystemInfo},         // 13 identification mode
    {1, 0, 3, MA::ModifySystemInfo},          // 14 lock operate
    {0, 0, 2, MA::ModifySystemInfo},          // 15 door sensor type
    {30, 0, 255, MA::ModifySystemInfo},       // 16 door open time limit
    {0, 0, 2, MA::ModifySystemInfo},          // 17 anti-pass
    {5, 0, 255, MA::ModifySystemInfo},        // 18 auto sleep time
    {0, 0, 3, MA::ModifySystemInfo},          // 19 daylight offset
    {0, kAny, kAnyMax, MA::ModifyCommSetting},// 20 UDP server
    {0, 0, 1, MA::ModifyCommSetting},         // 21 DHCP use
    {0, kAny, kAnyMax, MA::ModifySystemInfo}, // 22 not supported
    {kLoopbackIp, kAny, kAnyMax, MA::ModifyCommSetting}, // 23 manager PC
    {1, 0, 3, MA::ModifyCommSetting},         // 24 event send type
};
// Setting 22 always reads back as 0, and a write to it is accepted but neither stored nor logged.
constexpr qint32 kUnsupportedSetting = 22;

QList<qint32> defaultLongInfo(qint32 kind)
{
    // Starts from a zero block of the size the protocol gives for the kind. Kinds 1 and 2 become
    // exactly the four listed values, and kinds 3 and 4 repeat their five-value entry. Other kinds
    // stay all zero.
    QList<qint32> block(protocol::longInfoSize(kind), 0);
    const auto fillEntries = [&block](std::initializer_list<qint32> entry) {
        // Copies only whole entries: a block of 12 receives entries at 0 and 5, and positions 10
        // and 11 stay 0.
        for (qsizetype i = 0; i + qsizetype(entry.size()) <= block.size(); i += qsizetype(entry.size()))
            std::copy(entry.begin(), entry.end(), block.begin() + i);
    };
    switch (kind) {
    case 1:
        block = {3, 31, 2, 0}; // daylight saving begins: month, day, hour, minute
        break;
    case 2:
        block = {10, 27, 3, 0};
        break;
    case 3:
        fillEntries({0, 0, 23, 59, 5});
        break;
    case 4:
        fillEntries({0, 0, 0, 23, 59});
        break;
    default:
        break;
    }
    return block;
}

// Stored as comma-separated decimal text, e.g. {3, 31, 2, 0} becomes "3,31,2,0". unpackInts
// reverses it and skips empty parts, and QString::toInt reads a part that is not a number as 0.
QVariant packInts(const QList<qint32> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (qint32 v : values)
        parts.append(QString::number(v));
    return parts.join(u',');
}

QList<qint32> unpackInts(const QString &text)
{
    QList<qint32> values;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
        values.append(part.toInt());
    return values;
}

// Picks the long-info kinds whose change is logged as a time-zone change rather than a system-info
// change.
bool isTimeZoneBlock(qint32 kind)
{
    return kind == 3 || kind == 4 || kind == 5 || kind == 7;
}

} // namespace

// Sets defaults that loadValues may later overwrite. The door timer is single-shot, and when it
// fires while the door is still in state 3 it moves the door to state 5.
TerminalMemory::TerminalMemory(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < kSettingCount; ++i)
        m_settings[i] = kSettingRules[i].defaultValue;
    m_serial = QStringLiteral("KVEMU0000000001");
    m_product = QStringLiteral("TC2960");
    m_bellTable = QByteArray(protocol::kBellTableSize, '\0');
    for (qint32 kind = 1; kind <= 7; ++kind)
        m_longInfo.insert(kind, defaultLongInfo(kind));
    m_doorTimer.setSingleShot(true);
    connect(&m_doorTimer, &QTimer::timeout, this, [this] {
        if (m_doorState == 3)
            setDoorState(5);
    });
}

TerminalMemory::~TerminalMemory() = default;

bool TerminalMemory::open(const QString &path, QString *error)
{
    // The database must be open before values, users and logs are read from it; if it fails,
    // nothing is loaded and the defaults stay.
    if (!m_db.open(path, error))
        return false;
    loadValues();
    m_users.load();
    m_logs.load();
    return true;
}

// Only keys present in the file replace the defaults. A stored setting outside its rule's range, a
// bell table of the wrong size or a long-info block of the wrong length is ignored, so those
// values pass the same checks as the setters. Keys match the ones store() writes, e.g. setting 6
// lives under "setting/6".
void TerminalMemory::loadValues()
{
    const QHash<QString, QVariant> values = m_db.loadValues();
    for (int i = 0; i < kSettingCount; ++i) {
        const auto it = values.constFind(QStringLiteral("setting/%1").arg(i + 1));
        if (it == values.cend())
            continue;
        const qint32 v = it->toInt();
        if (v >= kSettingRules[i].min && v <= kSettingRules[i].max)
            m_settings[i] = v;
    }
    const auto text = [&values](const QString &key, QString &target) {
        if (values.contains(key))
            target = values.value(key).toString();
    };
    m_password = values.value(QStringLiteral("password"), m_password).toInt();
    text(QStringLiteral("serial"), m_serial);
    text(QStringLiteral("product"), m_product);
    m_backupNumber = values.value(QStringLiteral("backup_number"), m_backupNumber).toInt();
    m_clockOffset = values.value(QStringLiteral("clock_offset"), 0).toLongLong();
    m_doorState = values.value(QStringLiteral("door"), m_doorState).toInt();
    m_alarm = values.value(QStringLiteral("alarm"), 0).toInt();
    m_bellCount = values.value(QStringLiteral("bell_count"), 0).toInt();
    const QByteArray bells = values.value(QStringLiteral("bell_table")).toByteArray();
    if (bells.size() == protocol::kBellTableSize)
        m_bellTable = bells;
    for (qint32 kind = 1; kind <= 7; ++kind) {
        const auto it = values.constFind(QStringLiteral("longinfo/%1").arg(kind));
        if (it == values.cend())
            continue;
        const QList<qint32> block = unpackInts(it->toString());
        if (block.size() == protocol::longInfoSize(kind))
            m_longInfo[kind] = block;
    }
    // Departments are keyed 0..19 and work types 1..20, the index ranges departName accepts, so
    // work type i sits in m_workTypes[i - 1].
    for (int i = 0; i < 20; ++i) {
        text(QStringLiteral("depart/0/%1").arg(i), m_departments[i]);
        text(QStringLiteral("depart/1/%1").arg(i + 1), m_workTypes[i]);
    }
    text(QStringLiteral("company"), m_company);
    text(QStringLiteral("customer"), m_customer);
    text(QStringLiteral("sleep/text"), m_sleep.text);
    m_sleep.width = values.value(QStringLiteral("sleep/width"), 0).toInt();
    m_sleep.height = values.value(QStringLiteral("sleep/height"), 0).toInt();
    m_sleep.count = values.value(QStringLiteral("sleep/count"), 0).toInt();
    m_sleep.glyphs = values.value(QStringLiteral("sleep/glyphs")).toByteArray();
}

void TerminalMemory::setDeviceIdOverride(qint32 id)
{
    // Checks against setting 2's range, and an id outside it is dropped without notice. Unlike
    // setDeviceInfo, no management record is written.
    if (id < kSettingRules[1].min || id > kSettingRules[1].max)
        return;
    m_settings[1] = id;
    store(QStringLiteral("setting/2"), id);
}

void TerminalMemory::setPassword(qint32 password)
{
    m_password = password;
    store(QStringLiteral("password"), password);
}

void TerminalMemory::setSerialNumber(const QString &serial)
{
    m_serial = serial;
    store(QStringLiteral("serial"), serial);
}

void TerminalMemory::setProductCode(const QString &code)
{
    m_product = code;
    store(QStringLiteral("product"), code);
}

TerminalMemory::ErrorCode TerminalMemory::deviceInfo(qint32 index, qint32 &value) const
{
    // Indexes are 1-based, matching kSettingRules being indexed by setting number - 1.
    if (index < 1 || index > kSettingCount)
        return InvalidParam;
    value = index == kUnsupportedSetting ? 0 : m_settings[index - 1];
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setDeviceInfo(qint32 index, qint32 value)
{
    if (index < 1 || index > kSettingCount)
        return InvalidParam;
    if (index == kUnsupportedSetting)
        return Success; // accepted and ignored, as the terminal has no such setting
    const SettingRule &rule = kSettingRules[index - 1];
    if (value < rule.min || value > rule.max)
        return InvalidParam;
    m_settings[index - 1] = value;
    store(QStringLiteral("setting/%1").arg(index), value);
    writeManagement(rule.action);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::deviceStatus(qint32 index, qint32 &value) const
{
    if (index < 1 || index > kStatusCount)
        return InvalidParam;
    const UserTable::Counts c = m_users.counts();
    // Status indexes 1..8 map in order to these counters, e.g. 6 gives the attendance record
    // count. Any other index up to kStatusCount reads 0.
    const qint32 counters[] = {c.managers,
                               c.users,
                               c.fingerprints,
                               c.passwords,
                               qint32(m_logs.management().size()),
                               qint32(m_logs.attendance().size()),
                               c.cards,
                               m_alarm};
    value = index <= qint32(std::size(counters)) ? counters[index - 1] : 0;
    return Success;
}

QDateTime TerminalMemory::now() const
{
    // The emulated clock is the host clock shifted by a stored number of seconds. It therefore
    // keeps running while the emulator is stopped, and setClock never changes the host clock.
    return QDateTime::currentDateTime().addSecs(m_clockOffset);
}

TerminalMemory::ErrorCode TerminalMemory::setClock(const Stamp &time)
{
    const QDateTime target = time.toDateTime();
    if (!target.isValid() || time.year < 2000 || time.year > 2099)
        return InvalidParam;
    // Only the difference is stored: a time one hour ahead stores 3600, and now() then keeps
    // returning host time + 3600.
    m_clockOffset = QDateTime::currentDateTime().secsTo(target);
    store(QStringLiteral("clock_offset"), m_clockOffset);
    writeManagement(MA::ModifySystemTime);
    return Success;
}

qint32 TerminalMemory::dayOfWeek(const QDate &date)
{
    // Monday 1 gives 2, Saturday 6 gives 7 and Sunday 7 gives 7 % 7 + 1 = 1, so the result counts
    // Sunday = 1 through Saturday = 7.
    return date.dayOfWeek() % 7 + 1; // Qt counts Monday = 1 ... Sunday = 7
}

TerminalMemory::ErrorCode TerminalMemory::enrollData(qint32 enroll, qint32 backup, qint32 &privilege,
                                                     EnrollItem &item) const
{
    if (backup == kBackupPasswordAlias)
        backup = kBackupPassword;
    return m_users.item(enroll, backup, privilege, item);
}

TerminalMemory::ErrorCode TerminalMemory::setEnrollData(qint32 enroll, qint32 eMachine, qint32 backup,
                                                        qint32 privilege, const QList<qint32> &fingerprint,
                                                        qint32 value)
{
    // A backup number in [kNoDuplicateCheckOffset, kFirstForeignBackup) carries a flag: the offset
    // is subtracted and the duplicate check is skipped for that item.
    bool checkDuplicate = true;
    if (backup >= kNoDuplicateCheckOffset && backup < kFirstForeignBackup) {
        backup -= kNoDuplicateCheckOffset;
        checkDuplicate = false;
    }
    if (backup == kBackupPasswordAlias)
        backup = kBackupPassword;
    const ErrorCode result = m_users.setItem(enroll, backup, privilege, EnrollItem{eMachine, value, fingerprint},
                                             checkDuplicate);
    // A new item is logged as a manager enrolment when privilege > 0, and as a user enrolment
    // otherwise.
    if (result == Success)
        writeManagement(privilege > 0 ? MA::EnrollManager : MA::EnrollUser, enroll, eMachine, backup);
    return result;
}

TerminalMemory::ErrorCode TerminalMemory::deleteEnrollData(qint32 enroll, qint32 backup)
{
    if (backup == kBackupPasswordAlias)
        backup = kBackupPassword;
    qint32 privilege = 0;
    EnrollItem item;
    // The machine id for the log is read from the item before it is removed; if the item cannot be
    // read, the terminal's own device id is used.
    const qint32 eMachine = m_users.item(enroll, backup, privilege, item) == Success ? item.eMachine : deviceId();
    const ErrorCode result = m_users.removeItem(enroll, backup);
    if (result == Success) {
        // Backups up to kLastFingerprint are logged as fingerprint deletions, the password backup
        // as a password deletion, and any other as a card deletion.
        const MA action = backup <= kLastFingerprint ? MA::DeleteFingerprint
                          : backup == kBackupPassword ? MA::DeletePassword
                                                      : MA::DeleteCard;
        writeManagement(action, enroll, eMachine, backup);
    }
    return result;
}

TerminalMemory::ErrorCode TerminalMemory::enableUser(qint32 enroll, qint32 backup, bool enabled)
{
    // Maps the password alias like the other item calls, but writes no management record.
    return m_users.setEnabled(enroll, backup == kBackupPasswordAlias ? kBackupPassword : backup, enabled);
}

TerminalMemory::ErrorCode TerminalMemory::modifyPrivilege(qint32 enroll, qint32 backup, qint32 privilege)
{
    const ErrorCode result =
        m_users.setPrivilege(enroll, backup == kBackupPasswordAlias ? kBackupPassword : backup, privilege);
    if (result == Success)
        writeManagement(privilege > 0 ? MA::EnrollManager : MA::EnrollUser, enroll, deviceId(), backup);
    return result;
}

TerminalMemory::ErrorCode TerminalMemory::modifyDuress(qint32 enroll, qint32 backup, bool duress)
{
    return m_users.setDuress(enroll, backup, duress);
}

TerminalMemory::ErrorCode TerminalMemory::userName(qint32 enroll, QString &name) const
{
    // An invalid enroll number gives InvalidParam, while a valid one with no user gives
    // NonCarryOut.
    if (!isValidEnroll(enroll))
        return InvalidParam;
    const User *user = m_users.find(enroll);
    if (!user)
        return NonCarryOut;
    name = user->name;
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setUserName(qint32 enroll, const QString &name)
{
    if (name.size() > kMaxUserName)
        return InvalidParam;
    return m_users.setName(enroll, name);
}

TerminalMemory::ErrorCode TerminalMemory::userPhoto(qint32 enroll, QByteArray &photo) const
{
    if (!isValidEnroll(enroll))
        return InvalidParam;
    const User *user = m_users.find(enroll);
    // An empty photo counts as no photo and gives NonCarryOut.
    if (!user || user->photo.isEmpty())
        return NonCarryOut;
    photo = user->photo;
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setUserPhoto(qint32 enroll, const QByteArray &photo)
{
    return m_users.setPhoto(enroll, photo);
}

TerminalMemory::ErrorCode TerminalMemory::mergeUser(const User &user)
{
    if (user.name.size() > kMaxUserName)
        return InvalidParam;
    // Every item is checked before anything is merged, so one bad item rejects the whole user.
    // Fingerprint backups must carry exactly protocol::kTemplateSize values.
    for (const auto &[backup, item] : user.items) {
        if (!isStoredBackup(backup)
            || (backup <= kLastFingerprint && item.fingerprint.size() != protocol::kTemplateSize))
            return InvalidParam;
    }
    return m_users.merge(user);
}

TerminalMemory::ErrorCode TerminalMemory::punch(qint32 enroll, qint32 verifyMode)
{
    // Bits 8..15 of verifyMode carry the in/out value, which must be 0..5; e.g. 0x0301 has in/out
    // 3 and low byte 1.
    const qint32 inOut = (verifyMode >> 8) & 0xFF;
    if (!isValidEnroll(enroll) || verifyMode < 0 || inOut > 5)
        return InvalidParam;
    GLogRecord record;
    record.enroll = enroll;
    record.machine = deviceId();
    record.verifyMode = verifyMode;
    record.time = Stamp::fromDateTime(now());
    // The emulator has no camera: a user's enrolment photo stands in for the photo taken at the punch.
    const User *user = m_users.find(enroll);
    // When the attendance log cannot take the record, the punch fails with Memory, and no alarm or
    // signal follows.
    if (!m_logs.appendAttendance(record, user ? user->photo : QByteArray()))
        return Memory;
    constexpr qint32 kIllegalOpen = 21;
    // Low byte 21 also raises the alarm and puts the door into state 7; warning cancel (command 6)
    // later returns it to state 5.
    if ((verifyMode & 0xFF) == kIllegalOpen) {
        m_alarm = 1;
        store(QStringLiteral("alarm"), m_alarm);
        setDoorState(7);
    }
    Q_EMIT attendanceRecorded(record);
    return Success;
}

// Unlike punch, stores the record as given, with no checks, no alarm and no signal.
bool TerminalMemory::addAttendance(GLogRecord record, const QByteArray &photo)
{
    return m_logs.appendAttendance(record, photo);
}

void TerminalMemory::emptyEnrollData()
{
    m_users.clear();
}

void TerminalMemory::clearKeeperData()
{
    // The three clears run inside one outer transaction, so they are committed together.
    m_db.begin();
    m_users.clear();
    m_logs.clearAttendance();
    m_logs.clearManagement();
    m_db.commit();
}

void TerminalMemory::emptyGeneralLog()
{
    m_logs.clearAttendance();
    // The clearing itself is logged, whereas emptySuperLog leaves no record.
    writeManagement(MA::DeleteAllLogData);
}

void TerminalMemory::emptySuperLog()
{
    m_logs.clearManagement();
}

TerminalMemory::ErrorCode TerminalMemory::doorCommand(qint32 command)
{
    switch (command) {
    // Commands 1, 2 and 4 become the door state of the same number, and any door timer still
    // pending is stopped.
    case 1: // unconditional open
    case 2: // unconditional close
    case 4: // auto recover
        setDoorState(command);
        return Success;
    case 3: // door open: closes again after the lock release time
        setDoorState(3);
        // Setting 5 is in seconds, so the default 5 starts a 5000 ms timer; with 0 the door stays
        // in state 3 until another command.
        if (setting(5) > 0)
            m_doorTimer.start(setting(5) * 1000);
        return Success;
    case 5: // reboot
    case 6: // warning cancel
        // Both clear the alarm. Reboot always leaves state 5, while warning cancel does so only
        // when the door is in state 7.
        m_alarm = 0;
        store(QStringLiteral("alarm"), 0);
        if (command == 5 || m_doorState == 7)
            setDoorState(5);
        return Success;
    default:
        return InvalidParam;
    }
}

void TerminalMemory::setDoorState(qint32 state)
{
    // Any state other than 3 stops a pending door timer, so the timer cannot undo a later command.
    if (state != 3)
        m_doorTimer.stop();
    m_doorState = state;
    store(QStringLiteral("door"), state);
}

TerminalMemory::ErrorCode TerminalMemory::setBells(qint32 count, const QByteArray &table)
{
    // Accepts 0..24 bells and only a table of exactly protocol::kBellTableSize bytes.
    if (count < 0 || count > 24 || table.size() != protocol::kBellTableSize)
        return InvalidParam;
    m_bellCount = count;
    m_bellTable = table;
    store(QStringLiteral("bell_count"), count);
    store(QStringLiteral("bell_table"), table);
    writeManagement(MA::ModifySystemInfo);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::longInfo(qint32 kind, QList<qint32> &block) const
{
    // Kinds for which the protocol gives size 0 are invalid; a valid kind returns its stored
    // block.
    if (protocol::longInfoSize(kind) == 0)
        return InvalidParam;
    block = m_longInfo.value(kind);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setLongInfo(qint32 kind, const QList<qint32> &block)
{
    const int size = protocol::longInfoSize(kind);
    // The block must have exactly the protocol's length for the kind, the same check loadValues
    // applies.
    if (size == 0 || block.size() != size)
        return InvalidParam;
    m_longInfo[kind] = block;
    store(QStringLiteral("longinfo/%1").arg(kind), packInts(block));
    writeManagement(isTimeZoneBlock(kind) ? MA::ModifyTimezoneSetting : MA::ModifySystemInfo);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::departName(qint32 index, qint32 kind, QString &name) const
{
    // Kind 0 reads departments 0..19 and kind 1 reads work types 1..20; any other kind or index
    // gives InvalidParam.
    if (kind == 0 && index >= 0 && index < 20)
        name = m_departments[index];
    else if (kind == 1 && index >= 1 && index <= 20)
        name = m_workTypes[index - 1];
    else
        return InvalidParam;
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setDepartName(qint32 index, qint32 kind, const QString &name)
{
    if (name.size() > kMaxDepartName)
        return InvalidParam;
    if (kind == 0 && index >= 0 && index < 20)
        m_departments[index] = name;
    else if (kind == 1 && index >= 1 && index <= 20)
        m_workTypes[index - 1] = name;
    else
        return InvalidParam;
    // The key keeps the index as given, e.g. "depart/1/20" for the last work type, stored in
    // m_workTypes[19].
    store(QStringLiteral("depart/%1/%2").arg(kind).arg(index), name);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setCompany(qint32 flag, const QString &name)
{
    // GetCustomerInfo hands the name out in XML, which has no way to carry some characters.
    if ((flag != 0 && flag != 1) || name.size() > kMaxCompanyName || !terminal::XmlMessage::isValidText(name))
        return InvalidParam;
    // Flag 1 stores the name and flag 0 clears the company.
    m_company = flag == 1 ? name : QString();
    store(QStringLiteral("company"), m_company);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setCustomerInfo(const QString &company, const QString &customer)
{
    // Unlike setCompany, takes no flag and does not check the text for XML.
    if (company.size() > kMaxCompanyName || customer.size() > kMaxCompanyName)
        return InvalidParam;
    m_company = company;
    m_customer = customer;
    store(QStringLiteral("company"), company);
    store(QStringLiteral("customer"), customer);
    return Success;
}

TerminalMemory::ErrorCode TerminalMemory::setSleepMessage(const GlyphSet &glyphs)
{
    if (glyphs.text.size() > kMaxSleepMessage || glyphs.width != kGlyphWidth || glyphs.height != kGlyphHeight
        || glyphs.count < 0 || glyphs.count > kMaxGlyphs)
        return InvalidParam;
    // (width + 7) / 8 rounds each row up to whole bytes: a width of 12 gives 2 bytes, so with
    // height 16 one glyph takes 32 bytes and 10 glyphs must total exactly 320.
    const qsizetype glyphBytes = qsizetype((glyphs.width + 7) / 8) * glyphs.height;
    if (glyphs.glyphs.size() != glyphBytes * glyphs.count)
        return InvalidParam;
    m_sleep = glyphs;
    store(QStringLiteral("sleep/text"), glyphs.text);
    store(QStringLiteral("sleep/width"), glyphs.width);
    store(QStringLiteral("sleep/height"), glyphs.height);
    store(QStringLiteral("sleep/count"), glyphs.count);
    store(QStringLiteral("sleep/glyphs"), glyphs.glyphs);
    return Success;
}

void TerminalMemory::writeManagement(ManagementAction action, qint32 userEnroll, qint32 userMachine, qint32 backup)
{
    // The terminal itself is recorded as the manager machine, with manager enroll 0. Calls that
    // pass only an action leave the user fields at the declaration's defaults.
    SLogRecord record;
    record.terminalMachine = deviceId();
    record.managerEnroll = 0;
    record.managerMachine = deviceId();
    record.userEnroll = userEnroll;
    record.userMachine = userMachine;
    record.action = qint32(action);
    record.backup = backup;
    record.time = Stamp::fromDateTime(now());
    m_logs.appendManagement(record);
    Q_EMIT managementRecorded(record);
}

} // namespace kelvara::emulator
