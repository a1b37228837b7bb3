#pragma once

// The pull's progress without a window: it keeps what a window would show (only counts and the latest
// texts, so that keeping them does not weigh on the memory figures) and never waits, so the figures
// show the work of a pull rather than the pauses it gives a real terminal. It is also the posting's host
// for the parts the bench runs without a pull (the whole-table key repair).

#include "posting/postinghost.h"
#include "pull/logtransfer.h"

#include <QString>

namespace kelvara::bench {

class BenchHost : public pull::PullProgress, public posting::PostingHost
{
public:
    explicit BenchHost(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    // pull::PullProgress
    void message(const QString &text) override;

    // posting::PostingHost
    void setMessage(const QString &text) override { message(text); }
    void setLastError(const QString &text) override { m_lastError = text; }
    void reconnectDatabase() override;

    void reset();
    qint64 messageCount() const { return m_messages; }
    QString lastMessage() const { return m_lastMessage; }
    int reconnects() const { return m_reconnects; }

private:
    QString m_connectionName;
    qint64 m_messages = 0;
    QString m_lastMessage;
    QString m_lastError;
    int m_reconnects = 0;
};

} // namespace kelvara::bench
