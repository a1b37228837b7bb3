#pragma once

// Receives the events a terminal pushes: Event frames in UDP datagrams or on a serial line. Each event's
// XML text is emitted on the thread that owns this object.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;
class QUdpSocket;

namespace kelvara::terminal {

class EventCapture : public QObject
{
    Q_OBJECT

public:
    explicit EventCapture(QObject *parent = nullptr);
    ~EventCapture() override;

    // Datagrams from `source` only (a null address accepts any sender).
    bool startUdp(quint16 port, const QHostAddress &source);
    bool startSerial(const QString &path, qint32 baudRate);
    void stop();
    bool isActive() const;

Q_SIGNALS:
    void eventXml(const QString &xml);

private:
    void readDatagrams();
    void readSerial();
    void deliver(const QByteArray &frameBytes);

    std::unique_ptr<QUdpSocket> m_udp;
    std::unique_ptr<QSerialPort> m_serial;
    QHostAddress m_source;
    QByteArray m_serialBuffer;
    int m_reading = 0; // read handlers under way (a slot may start another one)
};

} // namespace kelvara::terminal
