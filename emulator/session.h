#pragma once

// One client connection: frames in, replies out, and what the terminal remembers for this client only
// (whether it said Hello, the prepared log and user reads).

#include "emulator/records.h"

#include "terminal/protocol.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace kelvara::emulator {

class Emulator;

// What a handler answers: the reply payload, and what the fault plan wants done with it.
struct Reply
{
    QByteArray payload;
    qsizetype cutAt = -1;    // >= 0: send only this many payload bytes, then close (DropAfter)
    bool closeAfter = false; // close once the reply is out
};

class Session : public QObject
{
    Q_OBJECT

public:
    enum class Stage {
        RelayHello,   // relay port: waiting for RelayHello
        RelayGranted, // relay port: the client knows the direct address; RelayBridge may follow
        Hello,        // waiting for Hello
        Ready,        // authenticated
    };

    // A prepared read: the snapshot taken by PrepareLog / PrepareUsers and how far it was fetched.
    struct GLogRead
    {
        qint32 selection = 0;
        QList<GLogRecord> records;
        qsizetype next = 0;
        bool markRead = false;
        // Fault::EndlessRead: past the snapshot the read hands out made-up punches of this enrolment.
        std::optional<qint32> endlessEnrolment;
    };
    struct SLogRead
    {
        qint32 selection = 0;
        QList<SLogRecord> records;
        qsizetype next = 0;
        bool markRead = false;
    };
    struct UserRead
    {
        QList<qint32> values;
        qsizetype next = 0;
    };

    Session(Emulator &emulator, QTcpSocket *socket, bool onRelayPort, QObject *parent = nullptr);
    ~Session() override;

    Stage stage() const { return m_stage; }
    void setStage(Stage stage) { m_stage = stage; }
    bool bridged() const { return m_bridged; }
    void setBridged() { m_bridged = true; }
    QHostAddress peerAddress() const;
    QHostAddress localAddress() const;

    std::optional<GLogRead> glogRead;
    std::optional<SLogRead> slogRead;
    std::optional<UserRead> userRead;

Q_SIGNALS:
    void closed(kelvara::emulator::Session *session);

private:
    void onReadyRead();
    void processFrames();
    void deliver(const terminal::protocol::Frame &request, const Reply &reply);
    void write(const terminal::protocol::Frame &request, const Reply &reply);

    Emulator &m_emulator;
    QPointer<QTcpSocket> m_socket;
    terminal::protocol::FrameReader m_reader;
    Stage m_stage;
    bool m_bridged = false;
    bool m_waiting = false; // a delayed reply is pending; later requests wait for it
    bool m_closing = false;
};

} // namespace kelvara::emulator
