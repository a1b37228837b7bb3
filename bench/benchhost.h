#pragma once

// The pull's host without a window: it keeps what a window would show (only counts and the latest
// texts, so that keeping them does not weigh on the memory figures) and never waits, so the figures
// show the work of a pull rather than the pauses it gives a real terminal.

#include "pull/logtransfer.h"

#include <QString>

namespace kelvara::bench {

class BenchHost : public pull::TransferHost
{
public:
    explicit BenchHost(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    void setMessage(const QString &text) override;
    void setLastError(const QString &text) override { m_lastError = text; }
    void enablePullTimer() override {}
    void reconnectDatabase() override;

    void setFingerStatus(const QString &text) override { m_fingerStatus = text; }
    void setConnected(bool) override {}
    void setBusy(bool) override {}
    void processEvents() override;
    void wait(int) override {}
    pull::ProgressLog *visibleLog() override { return nullptr; }

    void reset();
    qint64 messageCount() const { return m_messages; }
    QString lastMessage() const { return m_lastMessage; }
    QString fingerStatus() const { return m_fingerStatus; }
    int reconnects() const { return m_reconnects; }

private:
    QString m_connectionName;
    qint64 m_messages = 0;
    QString m_lastMessage;
    QString m_lastError;
    QString m_fingerStatus;
    int m_reconnects = 0;
};

} // namespace kelvara::bench
