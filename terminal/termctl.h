#pragma once

// The program's terminal control: every operation the windows call on an attendance terminal.
//
// Operations keep the names, argument order and results the program has always used: a Boolean result,
// false = failed, and the reason is then fetched with GetLastError. Inputs are passed by value, outputs
// by reference. Every call is synchronous with a timeout, so a dead terminal turns into false and an
// error code, never a hang. Calls are made from the thread that owns the object (the UI thread).

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <span>

namespace kelvara::terminal {

using EnrollTemplate = std::array<qint32, 354>; // one fingerprint template as the terminal exchanges it
using BellTable = std::array<quint8, 72>;       // use flags 0-23, hours 24-47, minutes 48-71

class TermCtlPrivate;

class TermCtl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 ReadMark READ ReadMark WRITE SetReadMark)

public:
    explicit TermCtl(QObject *parent = nullptr);
    ~TermCtl() override;

    // Settings of this implementation, not part of the classic interface.
    void setTimeout(int milliseconds);                                // every call; default 5000
    int timeout() const;
    void setDiscoveryTarget(const QHostAddress &address, quint16 port); // GetTerminalIP; default broadcast:5010
    void setSerialPortPath(qint32 comPort, const QString &path);      // default /dev/ttyS(n-1)
    QString serialPortPath(qint32 comPort) const;

    // ReadMark: 1 = records fetched by GetGeneralLogData are marked read on the terminal.
    qint32 ReadMark() const;
    void SetReadMark(qint32 value);

    // False when ConnectByIP would refuse the address (dotted IPv4) or port (1-65535) with InvalidParam
    // before trying the terminal; after a true here, InvalidParam from ConnectByIP is the terminal's own
    // answer: wrong password or terminal number.
    static bool acceptsAddress(const QString &address, qint32 port);
    bool ConnectByIP(qint32 terminal, const QString &address, qint32 port, qint32 password);
    qint32 ConnectP2p(const QString &deviceId, const QString &address, qint32 port, qint32 password,
                      qint32 &mode);
    void Disconnect();
    void GetLastError(qint32 &code);
    bool GetTerminalIP(const QString &productName, qint32 terminal, QString &address);

    bool EnableDevice(qint32 terminal, qint32 flag);

    bool GetEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                       qint32 &privilege, EnrollTemplate &enrollData, qint32 &password);
    bool SetEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                       qint32 privilege, const EnrollTemplate &enrollData, qint32 password);
    bool DeleteEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber);
    bool EnableUser(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                    qint32 enable);
    bool ModifyPrivilege(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                         qint32 privilege);
    bool ModifyDuressFP(qint32 terminal, qint32 enrollNumber, qint32 backupNumber, qint32 duress);
    bool ReadAllUserID(qint32 terminal);
    bool GetAllUserID(qint32 terminal, qint32 &enrollNumber, qint32 &eMachineNumber, qint32 &backupNumber,
                      qint32 &privilege, qint32 &enable);
    bool EmptyEnrollData(qint32 terminal);
    bool ClearKeeperData(qint32 terminal);
    bool GetUserName(qint32 terminal, qint32 enrollNumber, QString &name);
    bool SetUserName(qint32 terminal, qint32 enrollNumber, const QString &name);
    bool SetCompany(qint32 terminal, qint32 set, const QString &companyName);

    bool ReadGeneralLogData(qint32 terminal);
    bool GetGeneralLogData(qint32 terminal, qint32 &photoNumber, qint32 &enrollNumber, qint32 &eMachineNumber,
                           qint32 &verifyMode, qint32 &year, qint32 &month, qint32 &day, qint32 &hour,
                           qint32 &minute, qint32 &second);
    bool ReadAllGLogData(qint32 terminal);
    bool GetAllGLogData(qint32 terminal, qint32 &photoNumber, qint32 &enrollNumber, qint32 &eMachineNumber,
                        qint32 &verifyMode, qint32 &year, qint32 &month, qint32 &day, qint32 &hour,
                        qint32 &minute, qint32 &second);
    bool ReadSuperLogData(qint32 terminal);
    bool GetSuperLogData(qint32 terminal, qint32 &tMachineNumber, qint32 &sEnrollNumber, qint32 &sMachineNumber,
                         qint32 &gEnrollNumber, qint32 &gMachineNumber, qint32 &manipulation,
                         qint32 &backupNumber, qint32 &year, qint32 &month, qint32 &day, qint32 &hour,
                         qint32 &minute, qint32 &second);
    bool ReadAllSLogData(qint32 terminal);
    bool GetAllSLogData(qint32 terminal, qint32 &tMachineNumber, qint32 &sEnrollNumber, qint32 &sMachineNumber,
                        qint32 &gEnrollNumber, qint32 &gMachineNumber, qint32 &manipulation,
                        qint32 &backupNumber, qint32 &year, qint32 &month, qint32 &day, qint32 &hour,
                        qint32 &minute, qint32 &second);
    bool EmptyGeneralLogData(qint32 terminal);
    bool EmptySuperLogData(qint32 terminal);

    bool GetDeviceStatus(qint32 terminal, qint32 index, qint32 &value);
    bool GetDeviceInfo(qint32 terminal, qint32 index, qint32 &value);
    bool SetDeviceInfo(qint32 terminal, qint32 index, qint32 value);
    bool GetDeviceTime(qint32 terminal, qint32 &year, qint32 &month, qint32 &day, qint32 &hour, qint32 &minute,
                       qint32 &second, qint32 &dayOfWeek);
    bool SetDeviceTime(qint32 terminal); // sets the terminal's clock to this PC's clock
    bool PowerOnDevice();
    bool PowerOffDevice(qint32 terminal);
    bool GetSerialNumber(qint32 terminal, QString &serialNumber);
    qint32 GetBackupNumber(qint32 terminal); // 0 = failed
    bool GetProductCode(qint32 terminal, QString &productCode);

    bool GetDoorStatus(qint32 terminal, qint32 &state);
    bool SetDoorStatus(qint32 terminal, qint32 command);
    bool GetBellTime(qint32 terminal, qint32 &bellCount, BellTable &bellTable);
    bool SetBellTime(qint32 terminal, qint32 bellCount, const BellTable &bellTable);
    // The block must hold at least the kind's number of integers (4, 4, 2000, 50, 50, 768, 250 for kinds 1-7).
    bool ReadLongInfo(qint32 terminal, qint32 kind, std::span<qint32> block);
    bool WriteLongInfo(qint32 terminal, qint32 kind, std::span<const qint32> block);
    bool GetDepartName(qint32 terminal, qint32 index, qint32 kind, QString &name);
    bool SetDepartName(qint32 terminal, qint32 index, qint32 kind, const QString &name);

    // Runs an XML request on the terminal; on success the request text is replaced by the reply.
    bool ExecuteXmlCommand(QString &xml);

    // kind 0: listen for events pushed over UDP on port `rate` from the IPv4 address `address` (0 = any);
    // kind 1: read events from serial port COM`address` at `rate` baud.
    bool StartEventCapture(qint32 kind, qint32 address, qint32 rate);
    void StopEventCapture();

    // XML texts: a message is "<Message>" followed by one element per value and "</Message>"; the Add
    // operations append an element (an empty text starts a new message), the Parse operations read the
    // first element of that name. Bytes travel as base64.
    bool XmlAddInt(QString &xml, const QString &name, qint32 value);
    bool XmlAddLong(QString &xml, const QString &name, qint32 value);
    bool XmlAddBoolean(QString &xml, const QString &name, bool value);
    bool XmlAddString(QString &xml, const QString &name, const QString &value);
    bool XmlAddStringEx(QString &xml, const QString &name, const QString &value);
    bool XmlAddBytes(QString &xml, const QString &name, std::span<const quint8> bytes, qint32 count);
    bool XmlAddMessageGlyphs(QString &xml, const QString &message, qint32 glyphWidth, qint32 glyphHeight,
                             const QString &fontDescription);
    qint32 XmlParseInt(const QString &xml, const QString &name);
    qint32 XmlParseLong(const QString &xml, const QString &name);
    bool XmlParseString(const QString &xml, const QString &name, QString &value);
    bool XmlParseStringEx(const QString &xml, const QString &name, QString &value, qint32 maxLength);
    bool XmlParseBinary(const QString &xml, const QString &name, std::span<quint8> buffer, qint32 size);

    static QString ErrorText(qint32 code);

    // A connection is open (it may still have gone unnoticed until the next request).
    bool isConnected() const;

Q_SIGNALS:
    // One terminal event, as its XML text.
    void OnReceiveEventXML(const QString &eventXml);
    // The terminal closed the connection by itself while the program was not talking to it.
    void connectionLost();

private:
    std::unique_ptr<TermCtlPrivate> d;
};

// Starts `xml` afresh with what every request opens with: "REQUEST" (the command), "MSGTYPE" "request" and
// "MachineID". False when the control refuses one of them; the request is then incomplete.
bool startXmlRequest(TermCtl &control, QString &xml, const QString &command, qint32 machineId);

} // namespace kelvara::terminal
