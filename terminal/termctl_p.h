#pragma once

// Internals shared by the files that implement TermCtl.

#include "terminal/errorcodes.h"
#include "terminal/eventcapture.h"
#include "terminal/protocol.h"
#include "terminal/termctl.h"
#include "terminal/terminalsession.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <optional>
#include <span>

namespace kelvara::terminal {

// Where a prepared long read stands. The terminal freezes a snapshot at prepare time and hands it out in
// batches; the control hands the batches out one record at a time.
struct RecordCursor
{
    qint32 selection = 0; // what was prepared; 0 = nothing
    QList<qint32> batch;
    qsizetype next = 0;
    bool ended = false;
    qint64 announced = 0; // items the terminal counted when it froze the read
    qint64 handedOut = 0;

    void prepare(qint32 which, qint32 count)
    {
        *this = RecordCursor();
        selection = which;
        announced = count;
    }
};

class TermCtlPrivate
{
public:
    explicit TermCtlPrivate(TermCtl *owner);

    bool fail(qint32 code)
    {
        lastError = code;
        return false;
    }
    bool succeed()
    {
        lastError = Success;
        return true;
    }

    // One request/reply; on success the reader stands after the reply's status. Sets lastError on failure.
    std::optional<protocol::PayloadReader> call(protocol::Op op, const protocol::PayloadWriter &request);
    // Accepts a reply whose values were all read and none was missing; otherwise the reply was not what
    // the request asked for: ReadFail, and the connection is dropped.
    bool finish(const protocol::PayloadReader &reply);
    // A request whose reply carries nothing but the status.
    bool command(protocol::Op op, const protocol::PayloadWriter &request);

    bool openSession(TerminalSession &session, const QHostAddress &address, quint16 port, int timeoutMs);
    // Hello on the current session; the terminal's device id, or nothing (lastError set).
    std::optional<qint32> hello(qint32 terminal, qint32 password);

    // The next item of a prepared long read, fetching a batch when the current one is used up. An end before
    // the count the terminal announced is a broken read (ReadFail), never the end of the log.
    std::optional<std::span<const qint32>> nextItem(RecordCursor &cursor, qint32 selection, int valuesPerItem,
                                                    protocol::Op fetchOp,
                                                    const protocol::PayloadWriter &fetch);
    bool prepareLog(qint32 terminal, protocol::LogSelection which);
    // The reply of a prepare request: its item count. A negative count is a broken reply.
    std::optional<qint32> preparedCount(std::optional<protocol::PayloadReader> reply);
    bool nextLogRecord(qint32 terminal, protocol::LogSelection which, std::span<qint32 *const> out);

    void dropConnection();

    TermCtl *q;
    TerminalSession session;
    EventCapture *events; // child of q, so it follows q to another thread
    qint32 lastError = Success;
    int timeoutMs = 5000;
    QHostAddress discoveryAddress{QHostAddress::Broadcast};
    quint16 discoveryPort = 5010;
    QHash<qint32, QString> serialPaths;
    qint32 readMark = 1;
    // The terminal number for requests whose callers give none (ExecuteXmlCommand without a MachineID).
    qint32 deviceId = 0;
    // The terminal keeps one read of each log family, so attendance and management reads can interleave.
    RecordCursor generalLogCursor;
    RecordCursor superLogCursor;
    RecordCursor userCursor;

    RecordCursor &logCursor(protocol::LogSelection which)
    {
        const bool general =
            which == protocol::LogSelection::NewGeneral || which == protocol::LogSelection::AllGeneral;
        return general ? generalLogCursor : superLogCursor;
    }
};

// a.b.c.d with four decimal parts of 0-255; the relaxed forms inet_aton accepts ("10.1", "0x7f.1")
// would connect somewhere the operator did not mean.
std::optional<QHostAddress> parseIPv4(const QString &text);

} // namespace kelvara::terminal
