#pragma once

// Faults a test switches on with ControlFault. They belong to the emulator process, not to one session,
// and are never stored: a restart clears them.

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"

#include <QHash>
#include <optional>

namespace kelvara::emulator {

class FaultPlan
{
public:
    using ErrorCode = terminal::ErrorCode;
    using Fault = terminal::protocol::Fault;

    // InvalidParam for an unknown fault or arguments it cannot use.
    ErrorCode set(qint32 fault, qint32 a, qint32 b);
    void clear();

    std::optional<qint32> refusal(quint16 op) const;
    // Whether this call of `op` is one of the calls planned to be refused (RefuseOpTimes); counts it.
    bool takeCountedRefusal(quint16 op);
    int replyDelay() const { return m_delayMs; }
    bool takeMalformedReply();
    // The value that replaces the last integer of a successful reply of `op`, when one is planned.
    std::optional<qint32> replyValue(quint16 op) const;
    // Whether a call of `op` whose first value after the terminal number is `argument` is refused.
    bool refusesArgument(quint16 op, qint32 argument) const;
    // The position of the element that XML replies leave out, when one is planned.
    std::optional<qint32> omittedXmlElement() const { return m_omittedXmlElement; }

    // How many records an attendance read hands out before it ends; nothing when it hands out all.
    std::optional<qint32> readLimit() const { return m_readLimit; }
    // The enrolment number of the made-up punches an endless attendance read hands out, when planned.
    std::optional<qint32> endlessRead() const { return m_endlessRead; }

    // How many more log records may go out before the connection is cut; nothing when no cut is planned.
    std::optional<qint32> recordBudget() const { return m_recordBudget; }
    // Records were sent; returns true when the budget is now used up (the cut then happens and is disarmed).
    bool spendRecords(qint32 count);

    static constexpr int kMaxDelayMs = 60000;

private:
    QHash<quint16, qint32> m_refused;
    QHash<quint16, qint32> m_refusalsLeft;
    int m_delayMs = 0;
    bool m_malformedReply = false;
    QHash<quint16, qint32> m_replyValues;
    QMultiHash<quint16, qint32> m_refusedArguments;
    std::optional<qint32> m_omittedXmlElement;
    std::optional<qint32> m_recordBudget;
    std::optional<qint32> m_readLimit;
    std::optional<qint32> m_endlessRead;
};

} // namespace kelvara::emulator
