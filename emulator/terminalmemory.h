#pragma once

// Everything the emulated terminal remembers, and the rules for changing it. Each operation answers with
// one of the terminal's error codes; management actions leave their management record and announce it.
// The network layer (Emulator, Session) only decodes requests and calls in here.

#include "emulator/logbook.h"
#include "emulator/records.h"
#include "emulator/statedb.h"
#include "emulator/usertable.h"

#include "terminal/errorcodes.h"

#include <QObject>
#include <QTimer>
#include <array>

namespace kelvara::emulator {

struct GlyphSet
{
    QString text;
    qint32 width = 0;
    qint32 height = 0;
    qint32 count = 0;
    QByteArray glyphs;
};

class TerminalMemory : public QObject
{
    Q_OBJECT

public:
    using ErrorCode = terminal::ErrorCode;

    static constexpr int kSettingCount = 24;
    static constexpr int kStatusCount = 24;
    static constexpr qint32 kGlyphWidth = 16;
    static constexpr qint32 kGlyphHeight = 24;

    explicit TerminalMemory(QObject *parent = nullptr);
    ~TerminalMemory() override;

    // Opens (or creates) the state file and loads it; ":memory:" or empty keeps everything in memory.
    bool open(const QString &path, QString *error);
    StateDb &db() { return m_db; }

    // Identity and access.
    qint32 deviceId() const { return m_settings[1]; }
    void setDeviceIdOverride(qint32 id); // command line; must be 1..255
    qint32 password() const { return m_password; }
    void setPassword(qint32 password);
    QString serialNumber() const { return m_serial; }
    void setSerialNumber(const QString &serial);
    QString productCode() const { return m_product; }
    void setProductCode(const QString &code);
    qint32 backupNumber() const { return m_backupNumber; }

    bool isPoweredOn() const { return m_poweredOn; }
    void setPoweredOn(bool on) { m_poweredOn = on; }

    // Settings and counters (1-based indices as the windows number them).
    ErrorCode deviceInfo(qint32 index, qint32 &value) const;
    ErrorCode setDeviceInfo(qint32 index, qint32 value);
    ErrorCode deviceStatus(qint32 index, qint32 &value) const;
    qint32 setting(qint32 index) const { return index >= 1 && index <= kSettingCount ? m_settings[index - 1] : 0; }

    // Clock: an offset from this machine's clock.
    QDateTime now() const;
    ErrorCode setClock(const Stamp &time);
    static qint32 dayOfWeek(const QDate &date); // 1 = Sunday ... 7 = Saturday

    // Users.
    const UserTable &users() const { return m_users; }
    ErrorCode enrollData(qint32 enroll, qint32 backup, qint32 &privilege, EnrollItem &item) const;
    ErrorCode setEnrollData(qint32 enroll, qint32 eMachine, qint32 backup, qint32 privilege,
                            const QList<qint32> &fingerprint, qint32 value);
    ErrorCode deleteEnrollData(qint32 enroll, qint32 backup);
    ErrorCode enableUser(qint32 enroll, qint32 backup, bool enabled);
    ErrorCode modifyPrivilege(qint32 enroll, qint32 backup, qint32 privilege);
    ErrorCode modifyDuress(qint32 enroll, qint32 backup, bool duress);
    ErrorCode userName(qint32 enroll, QString &name) const;
    ErrorCode setUserName(qint32 enroll, const QString &name);
    ErrorCode userPhoto(qint32 enroll, QByteArray &photo) const;
    ErrorCode setUserPhoto(qint32 enroll, const QByteArray &photo);
    ErrorCode mergeUser(const User &user); // imports and demo data: no management record

    // Logs.
    LogBook &logs() { return m_logs; }
    const LogBook &logs() const { return m_logs; }
    ErrorCode punch(qint32 enroll, qint32 verifyMode); // at the terminal's clock now
    bool addAttendance(GLogRecord record, const QByteArray &photo = {}); // imports: no event
    void emptyEnrollData();
    void clearKeeperData();
    void emptyGeneralLog();
    void emptySuperLog();

    // Door, bells, long information, names and texts.
    qint32 doorState() const { return m_doorState; }
    ErrorCode doorCommand(qint32 command);
    qint32 bellCount() const { return m_bellCount; }
    QByteArray bellTable() const { return m_bellTable; }
    ErrorCode setBells(qint32 count, const QByteArray &table);
    ErrorCode longInfo(qint32 kind, QList<qint32> &block) const;
    ErrorCode setLongInfo(qint32 kind, const QList<qint32> &block);
    ErrorCode departName(qint32 index, qint32 kind, QString &name) const;
    ErrorCode setDepartName(qint32 index, qint32 kind, const QString &name);
    ErrorCode setCompany(qint32 flag, const QString &name);
    QString companyName() const { return m_company; }
    QString customerName() const { return m_customer; }
    ErrorCode setCustomerInfo(const QString &company, const QString &customer);
    QString sleepMessage() const { return m_sleep.text; }
    const GlyphSet &sleepGlyphs() const { return m_sleep; }
    ErrorCode setSleepMessage(const GlyphSet &glyphs);
    qint32 alarmStatus() const { return m_alarm; }

Q_SIGNALS:
    void attendanceRecorded(const kelvara::emulator::GLogRecord &record);
    void managementRecorded(const kelvara::emulator::SLogRecord &record);

private:
    void loadValues();
    void writeManagement(ManagementAction action, qint32 userEnroll = 0, qint32 userMachine = 0, qint32 backup = 0);
    void setDoorState(qint32 state);
    void store(const QString &key, const QVariant &value) { m_db.setValue(key, value); }

    StateDb m_db;
    UserTable m_users{m_db};
    LogBook m_logs{m_db};
    std::array<qint32, kSettingCount> m_settings{};
    qint32 m_password = 0;
    QString m_serial;
    QString m_product;
    qint32 m_backupNumber = 1;
    qint64 m_clockOffset = 0; // seconds
    bool m_poweredOn = true;
    qint32 m_doorState = 5;
    qint32 m_alarm = 0;
    qint32 m_bellCount = 0;
    QByteArray m_bellTable;
    QHash<qint32, QList<qint32>> m_longInfo;
    std::array<QString, 20> m_departments;
    std::array<QString, 20> m_workTypes;
    QString m_company;
    QString m_customer;
    GlyphSet m_sleep;
    QTimer m_doorTimer;
};

} // namespace kelvara::emulator
