#pragma once

// The wire protocol between the terminal control and a terminal (see PROTOCOL.md).
//
// Every message is one frame: a fixed 16-byte header followed by a payload of typed values.
// Nothing here touches a socket; both ends feed bytes in and take frames out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace kelvara::terminal::protocol {

inline constexpr char kMagic[4] = {'K', 'V', 'T', 'P'};
inline constexpr quint8 kVersion = 1;
inline constexpr int kHeaderSize = 16;
// A payload above this is refused before anything is allocated for it.
inline constexpr quint32 kMaxPayload = 1u << 20;

enum class FrameKind : quint8 {
    Request = 1,
    Reply = 2,
    Event = 3,          // pushed by a terminal (UDP datagram or serial line), payload: [string xml]
    DiscoveryQuery = 4, // UDP broadcast of GetTerminalIP
    DiscoveryAnswer = 5,
};

// Operation codes. The comment gives the request values -> the reply values that follow the status.
// i = i32, s = UTF-8 string, b = bytes, a = i32 array. Every reply starts with i status (an ErrorCode);
// a reply with a non-zero status carries nothing else.
// Every request from EnableDevice to SetDepartName starts with one more value, i terminal: the terminal
// number the caller addresses, which the terminal compares with its device id (setting 2). PowerOnDevice
// sends 0 there, which any terminal accepts.
enum class Op : quint16 {
    Hello = 1,              // i version, i terminal (0 = any), i password, s client -> i deviceId, s serial
    EnableDevice = 2,       // i flag (0 lock, else release) -> -
    GetEnrollData = 3,      // i enroll, i emachine, i backup -> i privilege, a template (354 or empty), i password
    SetEnrollData = 4,      // i enroll, i emachine, i backup, i privilege, a template, i password -> -
    DeleteEnrollData = 5,   // i enroll, i emachine, i backup -> -
    PrepareLog = 6,         // i which (LogSelection), i readMark -> i count
    FetchLog = 7,           // i which, i max -> a values (10 per attendance record, 13 per management record)
    GetDeviceStatus = 8,    // i index -> i value
    GetDeviceInfo = 9,      // i index -> i value
    SetDeviceInfo = 10,     // i index, i value -> -
    EnableUser = 11,        // i enroll, i emachine, i backup, i flag -> -
    GetDeviceTime = 12,     // - -> i year, i month, i day, i hour, i minute, i second, i dayOfWeek (1 = Sunday)
    SetDeviceTime = 13,     // i year, i month, i day, i hour, i minute, i second -> -
    PowerOnDevice = 14,     // - -> -
    PowerOffDevice = 15,    // - -> -
    ModifyPrivilege = 16,   // i enroll, i emachine, i backup, i privilege -> -
    PrepareUsers = 17,      // - -> i count
    FetchUsers = 18,        // i max -> a values (5 per item: enroll, emachine, backup, privilege, enable)
    GetSerialNumber = 19,   // - -> s serial
    GetBackupNumber = 20,   // - -> i backup number
    GetProductCode = 21,    // - -> s product code
    ClearKeeperData = 22,   // - -> -
    EmptyEnrollData = 23,   // - -> -
    EmptyGeneralLog = 24,   // - -> -
    EmptySuperLog = 25,     // - -> -
    GetUserName = 26,       // i enroll -> s name
    SetUserName = 27,       // i enroll, s name -> -
    SetCompany = 28,        // i flag (1 set, 0 delete), s name -> -
    GetDoorStatus = 29,     // - -> i state
    SetDoorStatus = 30,     // i command -> -
    GetBellTime = 31,       // - -> i count, b table (72)
    SetBellTime = 32,       // i count, b table (72) -> -
    ExecuteXml = 33,        // s request -> s reply
    ReadLongInfo = 34,      // i kind -> a block
    WriteLongInfo = 35,     // i kind, a block -> -
    ModifyDuressFP = 36,    // i enroll, i backup, i flag -> -
    GetDepartName = 37,     // i index, i kind -> s name
    SetDepartName = 38,     // i index, i kind, s name -> -

    // Relay service of the device-id connection.
    RelayHello = 60,        // s deviceId, i password -> s directAddress, i directPort
    RelayBridge = 61,       // - -> -  (from here the connection carries the terminal's own session)

    // Control operations of the emulator, for tests and demos.
    ControlPunch = 100,     // i enroll, i verifyMode -> -   (records a punch now and pushes its event)
    ControlFault = 101,     // i fault (Fault), i a, i b -> -
    ControlEvent = 102,     // s elements (an XML message) -> -   (pushes an event: the terminal's header, any
                            //   header element given replacing its own, then the other elements in order)
    ControlRecords = 103,   // i which (AllGeneral or AllSuper), a values (as FetchLog gives them) -> -   (stores
                            //   the records as given, photo number included, for values no punch makes)
};

enum class LogSelection : qint32 {
    NewGeneral = 1, // ReadGeneralLogData: records not read yet
    AllGeneral = 2, // ReadAllGLogData
    NewSuper = 3,   // ReadSuperLogData
    AllSuper = 4,   // ReadAllSLogData
};

// Faults a test can switch on in the emulator (ControlFault).
enum class Fault : qint32 {
    None = 0,          // clear every fault
    RefuseOp = 1,      // a = Op, b = error code: the next calls of that operation fail with that code
    DropAfter = 2,     // a = records: close the connection once that many log records were sent
    SlowReply = 3,     // a = milliseconds to wait before every reply
    MalformedReply = 4,// the next reply is garbage
    EndReadEarly = 5,  // a = records: attendance reads prepared from now on end (LogEnd) after that many,
                       // while the record count (GetDeviceStatus 6) still counts every record held
    ReplyValue = 6,    // a = Op, b = value: successful replies of that op carry b as their last integer
    RefuseArgument = 7,// a = Op, b = value: calls of that op whose first value after the terminal number is b
                       // fail with NonCarryOut (one slot of a table that cannot be read or written)
    OmitXmlElement = 8,// a = position from 0: XML replies leave out the element at that position
    RefuseOpTimes = 9, // a = Op, b = times: the next b calls of that operation fail with NonCarryOut, later
                       // ones are answered again (a terminal busy for a moment)
    EndlessRead = 10,  // a = enrolment number: attendance reads prepared from now on never end: past the
                       // records held they hand out made-up punches of that enrolment number, one a second
                       // after the last; the record count (GetDeviceStatus 6) counts only the records held
};

inline constexpr int kGLogValues = 10;
inline constexpr int kSLogValues = 13;
inline constexpr int kUserValues = 5;
inline constexpr int kTemplateSize = 354;
inline constexpr int kBellTableSize = 72;

// Number of integers in a long-information block of the given kind; 0 for unknown kinds.
int longInfoSize(qint32 kind);

struct Frame
{
    FrameKind kind = FrameKind::Request;
    quint16 op = 0;
    quint32 sequence = 0;
    QByteArray payload;
};

QByteArray encodeFrame(const Frame &frame);

// Collects bytes from a stream and hands out whole frames. A header that is not ours, a version we do not
// speak or a length above kMaxPayload puts the reader into a failed state: the stream cannot be trusted
// after that and must be closed.
class FrameReader
{
public:
    void feed(const QByteArray &bytes);
    std::optional<Frame> next();
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QByteArray m_buffer;
    QString m_error;
};

// Decodes a frame that arrives whole, such as a UDP datagram. Returns nothing (and sets error) when the
// bytes are not exactly one valid frame.
std::optional<Frame> decodeDatagram(const QByteArray &bytes, QString *error = nullptr);

using Value = std::variant<qint32, QString, QByteArray, QList<qint32>>;

class PayloadWriter
{
public:
    PayloadWriter &i32(qint32 v);
    PayloadWriter &str(const QString &v);
    PayloadWriter &bytes(const QByteArray &v);
    PayloadWriter &array(const QList<qint32> &v);
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
};

// Reads typed values in order. A value of the wrong type or a length beyond the payload makes every
// later read fail; check ok() (or the optional) before trusting the values.
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray &payload) : m_data(payload) {}
    std::optional<qint32> i32();
    std::optional<QString> str();
    std::optional<QByteArray> bytes();
    std::optional<QList<qint32>> array();
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    bool take(quint8 tag);
    std::optional<quint32> length();

    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace kelvara::terminal::protocol
