/*
 * Builds XML event messages and sends them as Event frames. The constructor hooks the memory's
 * attendance and management signals, so every record it logs is pushed at once. `publishCustom`
 * pushes events that are built from given elements. All events pass through `publish`, which
 * numbers the frames. It sends them by UDP to the addresses that setting 24 enables, and also to
 * the serial line when `openSerial` succeeded.
 */
#include "emulator/eventpublisher.h"

#include "emulator/terminalmemory.h"

#include "terminal/protocol.h"
#include "terminal/xmlmessage.h"

#include <QHostAddress>
#include <QSerialPort>
#include <QtGlobal>

namespace kelvara::emulator {

namespace protocol = terminal::protocol;

namespace {

struct CodeText
{
    qint32 code;
    const char *text;
};

// Linear search of a small table; codes that are not listed get the fallback text.
QString lookup(std::initializer_list<CodeText> table, qint32 code, const char *fallback)
{
    for (const CodeText &entry : table) {
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    return QString::fromLatin1(fallback);
}

// Every event starts with these ten elements in this order. A stamp with an invalid date gets
// Weekday 0 rather than a computed day.
void addHeader(terminal::XmlMessage &msg, const Stamp &t, const QString &machineType, qint32 machineId,
               const QString &eventType)
{
    msg.addInt(QStringLiteral("Year"), t.year);
    msg.addInt(QStringLiteral("Month"), t.month);
    msg.addInt(QStringLiteral("Day"), t.day);
    msg.addInt(QStringLiteral("Hour"), t.hour);
    msg.addInt(QStringLiteral("Minute"), t.minute);
    msg.addInt(QStringLiteral("Second"), t.second);
    msg.addInt(QStringLiteral("Weekday"), t.date().isValid() ? TerminalMemory::dayOfWeek(t.date()) : 0);
    msg.add(QStringLiteral("MachineType"), machineType);
    msg.addInt(QStringLiteral("MachineID"), machineId);
    msg.add(QStringLiteral("EventType"), eventType);
}

// Setting 24: which of the two configured addresses receive events.
constexpr qint32 kSendToManagerPc = 1;
// Bit values of setting 24. With value 3 both destinations receive each event; with 0 neither
// does.
constexpr qint32 kSendToUdpServer = 2;

} // namespace

QString verifyKindText(qint32 kind)
{
    return lookup({{0, "FP+ID"},        {1, "FP"},           {2, "Password"},    {3, "Card"},
                   {4, "FP+Card"},      {5, "FP+Pwd"},       {6, "Card+Pwd"},    {7, "FP+Card+Pwd"},
                   {10, "Hand Lock"},   {11, "Prog Lock"},   {12, "Prog Open"},  {13, "Prog Close"},
                   {14, "Auto Recover"}, {20, "Lock Over"},  {21, "Illegal Open"}, {22, "Duress alarm"},
                   {23, "Tamper detect"}},
                  kind, "Unknown");
}

QString inOutText(qint32 state)
{
    return lookup({{0, "DutyOn"}, {1, "DutyOff"}, {2, "OverOn"}, {3, "OverOff"}, {4, "GoIn"}, {5, "GoOut"}}, state,
                  "Unknown");
}

QString antipassText(qint32 state)
{
    return lookup({{1, "AP_In"}, {2, "AP_Out"}}, state, "None");
}

QString actionText(qint32 action)
{
    return lookup({{3, "Enroll User"},
                   {4, "Enroll Manager"},
                   {5, "Delete Fp Data"},
                   {6, "Delete Password"},
                   {7, "Delete Card Data"},
                   {8, "Delete All LogData"},
                   {9, "Modify System Info"},
                   {10, "Modify System Time"},
                   {11, "Modify Log Setting"},
                   {12, "Modify Comm Setting"},
                   {13, "Modify Timezone Setting"}},
                  action, "Unknown");
}

// Product code and device id are read at each event, so changes to them show in the very next
// event.
EventPublisher::EventPublisher(TerminalMemory &memory, quint16 eventPort, QObject *parent)
    : QObject(parent), m_memory(memory), m_port(eventPort)
{
    connect(&memory, &TerminalMemory::attendanceRecorded, this, [this](const GLogRecord &r) {
        publish(attendanceEvent(r, m_memory.productCode(), m_memory.deviceId()));
    });
    connect(&memory, &TerminalMemory::managementRecorded, this, [this](const SLogRecord &r) {
        publish(managementEvent(r, m_memory.productCode(), m_memory.deviceId()));
    });
}

EventPublisher::~EventPublisher() = default;

// The port is opened write-only. On failure it is deleted and `m_serial` is reset to null, so
// `publish` keeps sending by UDP only and never touches the failed device.
bool EventPublisher::openSerial(const QString &path, qint32 baud, QString *error)
{
    m_serial = new QSerialPort(path, this);
    m_serial->setBaudRate(baud);
    if (!m_serial->open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot open serial device %1: %2").arg(path, m_serial->errorString());
        delete m_serial;
        m_serial = nullptr;
        return false;
    }
    return true;
}

// verifyMode is packed: bits 0–7 hold the verification kind, bits 8–15 the in/out state, and bits
// 16–17 the antipass state. Example: 0x00010101 gives low 0x0101, so the state is 1 ("DutyOff")
// and the kind is 1 ("FP"); high is 1, giving "AP_In".
QString EventPublisher::attendanceEvent(const GLogRecord &record, const QString &machineType, qint32 machineId)
{
    terminal::XmlMessage msg;
    addHeader(msg, record.time, machineType, machineId, QStringLiteral("Time Log"));
    const qint32 low = record.verifyMode & 0xFFFF;
    const qint32 high = qint32(quint32(record.verifyMode) >> 16);
    msg.addInt(QStringLiteral("UserID"), record.enroll);
    msg.add(QStringLiteral("AttendanceStatus"), inOutText(low >> 8));
    msg.add(QStringLiteral("VerificationMode"), verifyKindText(low & 0xFF));
    msg.add(QStringLiteral("AntipassStatus"), antipassText(high & 3));
    // A photo index of 0 or more counts as a photo.
    msg.add(QStringLiteral("Photo"), record.photo >= 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    return msg.toString();
}

QString EventPublisher::managementEvent(const SLogRecord &record, const QString &machineType, qint32 machineId)
{
    terminal::XmlMessage msg;
    addHeader(msg, record.time, machineType, machineId, QStringLiteral("Management Log"));
    msg.addInt(QStringLiteral("ManagerID"), record.managerEnroll);
    msg.addInt(QStringLiteral("UserID"), record.userEnroll);
    msg.add(QStringLiteral("Action"), actionText(record.action));
    // Management events always report Result 0.
    msg.addInt(QStringLiteral("Result"), 0);
    return msg.toString();
}

// The terminal's header is built first, with an empty EventType. Each header element takes the
// value of a given element with the same name, if there is one. The given elements not named in
// the header are then appended in their own order. Example: given EventType and Alarm, the output
// is the ten header elements with EventType replaced, followed by Alarm.
void EventPublisher::publishCustom(const terminal::XmlMessage &elements)
{
    terminal::XmlMessage header;
    addHeader(header, Stamp::fromDateTime(m_memory.now()), m_memory.productCode(), m_memory.deviceId(),
              QString());
    terminal::XmlMessage msg;
    for (const terminal::XmlMessage::Element &own : header.elements())
        msg.add(own.name, elements.text(own.name).value_or(own.text));
    for (const terminal::XmlMessage::Element &given : elements.elements()) {
        if (!header.text(given.name))
            msg.add(given.name, given.text);
    }
    publish(msg.toString());
}

// The sequence is pre-incremented, so the first event carries 1. Setting 23 holds the address for
// bit 1 and setting 20 for bit 2, both as 32-bit IPv4 values. A zero address is skipped even when
// its bit is set. A serial write error is only logged; the UDP sends have already happened.
void EventPublisher::publish(const QString &xml)
{
    const QByteArray frame = protocol::encodeFrame(
        {protocol::FrameKind::Event, 0, ++m_sequence, protocol::PayloadWriter().str(xml).data()});
    const qint32 mode = m_memory.setting(24);
    for (const auto &[bit, setting] : {std::pair{kSendToManagerPc, 23}, std::pair{kSendToUdpServer, 20}}) {
        const quint32 address = quint32(m_memory.setting(setting));
        if ((mode & bit) && address != 0)
            m_udp.writeDatagram(frame, QHostAddress(address), m_port);
    }
    if (m_serial && m_serial->write(frame) < 0)
        qWarning("cannot write an event to %s: %s", qPrintable(m_serial->portName()),
                 qPrintable(m_serial->errorString()));
}

} // namespace kelvara::emulator
