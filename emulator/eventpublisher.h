#pragma once

// Turns punches and management actions into event messages and pushes them: by UDP to the addresses that
// settings 23 and 20 hold, as setting 24 selects, and optionally on a serial line.

#include "emulator/records.h"

#include "terminal/xmlmessage.h"

#include <QObject>
#include <QUdpSocket>

class QSerialPort;

namespace kelvara::emulator {

class TerminalMemory;

class EventPublisher : public QObject
{
    Q_OBJECT

public:
    EventPublisher(TerminalMemory &memory, quint16 eventPort, QObject *parent = nullptr);
    ~EventPublisher() override;

    bool openSerial(const QString &path, qint32 baud, QString *error);

    // Pushes an event of the terminal's own header (its clock, product code and device id) with any header
    // element of `elements` in place of the terminal's, followed by the other elements in order. For the
    // events a test cannot cause otherwise (verification results, alarms, the door bell).
    void publishCustom(const terminal::XmlMessage &elements);

    // The XML texts of the two event kinds.
    static QString attendanceEvent(const GLogRecord &record, const QString &machineType, qint32 machineId);
    static QString managementEvent(const SLogRecord &record, const QString &machineType, qint32 machineId);

private:
    void publish(const QString &xml);

    TerminalMemory &m_memory;
    quint16 m_port;
    QUdpSocket m_udp;
    QSerialPort *m_serial = nullptr;
    quint32 m_sequence = 0;
};

// Texts of the packed verify mode and of management actions, shared with the log readers' expectations.
QString verifyKindText(qint32 kind);
QString inOutText(qint32 state);
QString antipassText(qint32 state);
QString actionText(qint32 action);

} // namespace kelvara::emulator
