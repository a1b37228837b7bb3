#pragma once

// The emulated terminal on the network: the TCP service, the relay service, discovery over UDP and the
// events it pushes. The terminal's memory is handed in; faults and the keypad lock live here.

#include "emulator/faults.h"

#include "terminal/errorcodes.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

class QTcpServer;
class QUdpSocket;

namespace kelvara::terminal {
class XmlMessage;
}

namespace kelvara::emulator {

class EventPublisher;
class Session;
class TerminalMemory;

struct EmulatorConfig
{
    QHostAddress host = QHostAddress::Any;
    quint16 port = 5005;
    std::optional<quint16> relayPort; // relay service off when absent
    QString p2pId;                    // the 15-character device id the relay knows
    QString directHost;               // address the relay tells clients; empty = our own listening address
    quint16 directPort = 0;
    std::optional<quint16> discoveryPort = quint16(5010);
    quint16 eventPort = 5005;
    QString serialEventsPath;
    qint32 serialBaud = 115200;
    // A connection that has not said Hello by then is closed, so clients that connect and go quiet
    // cannot take every session slot.
    int helloTimeoutMs = 10000;
};

class Emulator : public QObject
{
    Q_OBJECT

public:
    using ErrorCode = terminal::ErrorCode;

    Emulator(TerminalMemory &memory, EmulatorConfig config, QObject *parent = nullptr);
    ~Emulator() override;

    bool start(QString *error);
    quint16 tcpPort() const;
    quint16 relayPort() const;     // 0 when off
    quint16 discoveryPort() const; // 0 when off

    TerminalMemory &memory() { return m_memory; }
    int helloTimeoutMs() const;
    FaultPlan &faults() { return m_faults; }
    // Pushes an event made of `elements` (EventPublisher::publishCustom); NonCarryOut before start().
    ErrorCode publishEvent(const terminal::XmlMessage &elements);
    const EmulatorConfig &config() const { return m_config; }

    // The keypad lock of EnableDevice: one session at a time.
    ErrorCode lock(const Session *session);
    ErrorCode unlock(const Session *session);

    // A client that passed RelayHello may say Hello with terminal 0 on the direct port for a while.
    void grantDirectHello(const QHostAddress &peer);
    bool directHelloGranted(const QHostAddress &peer) const;
    // The address the relay hands out, as seen from a client connected through `local`.
    std::pair<QString, quint16> directAddress(const QHostAddress &local) const;

private:
    void acceptConnections(QTcpServer *server, bool relay);
    void onSessionClosed(Session *session);
    void onDiscoveryDatagrams();
    QString answerAddress(const QHostAddress &sender, const QHostAddress &receivedOn) const;

    TerminalMemory &m_memory;
    EmulatorConfig m_config;
    FaultPlan m_faults;
    QTcpServer *m_server = nullptr;
    QTcpServer *m_relay = nullptr;
    QUdpSocket *m_discovery = nullptr;
    std::unique_ptr<EventPublisher> m_events;
    QSet<Session *> m_sessions;
    const Session *m_lockOwner = nullptr;
    QHash<QString, QDeadlineTimer> m_directGrants;
};

} // namespace kelvara::emulator
