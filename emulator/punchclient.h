#pragma once

// Punch mode: connect to a running emulator as a client, say Hello, record one punch with ControlPunch.

#include <QString>

namespace kelvara::emulator {

struct PunchRequest
{
    QString host;
    quint16 port = 0;
    qint32 password = 0;
    qint32 deviceId = 1;
    qint32 enroll = 0;
    qint32 verifyMode = 1;
    int timeoutMs = 5000;
};

// True when the punch was recorded; `message` says what happened either way.
bool sendPunch(const PunchRequest &request, QString &message);

} // namespace kelvara::emulator
