/*
 * Keeps the faults that a test arms and reports them to whoever asks. `set` checks the arguments
 * of each fault kind, stores the fault, and answers InvalidParam when it cannot. The getters only
 * read. `takeMalformedReply`, `takeCountedRefusal` and `spendRecords` also use up what they
 * report, so a one-shot or counted fault fires the planned number of times and then disarms
 * itself.
 */
#include "emulator/faults.h"

#include "emulator/records.h"

namespace kelvara::emulator {

using terminal::InvalidParam;
using terminal::Success;

namespace {
// Op codes must be 1 to 0xFFFF so that the cast to quint16 keeps them unchanged.
bool isOpCode(qint32 value)
{
    return value > 0 && value <= 0xFFFF;
}
} // namespace

// A fault number outside the enum falls through the switch to InvalidParam. Arming a per-op fault
// again for the same op replaces its value. For RefuseOp, `b` must be an error code from
// ComPortError to MultiUser.
FaultPlan::ErrorCode FaultPlan::set(qint32 fault, qint32 a, qint32 b)
{
    switch (Fault(fault)) {
    case Fault::None:
        clear();
        return Success;
    case Fault::RefuseOp:
        if (!isOpCode(a) || b < terminal::ComPortError || b > terminal::MultiUser)
            return InvalidParam;
        m_refused.insert(quint16(a), b);
        return Success;
    case Fault::DropAfter:
        if (a < 0)
            return InvalidParam;
        m_recordBudget = a;
        return Success;
    case Fault::SlowReply:
        if (a < 0 || a > kMaxDelayMs)
            return InvalidParam;
        m_delayMs = a;
        return Success;
    case Fault::MalformedReply:
        m_malformedReply = true;
        return Success;
    case Fault::EndReadEarly:
        if (a < 0)
            return InvalidParam;
        m_readLimit = a;
        return Success;
    case Fault::ReplyValue:
        if (!isOpCode(a))
            return InvalidParam;
        m_replyValues.insert(quint16(a), b);
        return Success;
    case Fault::RefuseArgument:
        if (!isOpCode(a))
            return InvalidParam;
        m_refusedArguments.insert(quint16(a), b);
        return Success;
    case Fault::OmitXmlElement:
        if (a < 0)
            return InvalidParam;
        m_omittedXmlElement = a;
        return Success;
    case Fault::RefuseOpTimes:
        if (!isOpCode(a) || b < 0)
            return InvalidParam;
        // A count of 0 cancels a planned run of refusals instead of storing one that could never
        // fire.
        if (b == 0)
            m_refusalsLeft.remove(quint16(a));
        else
            m_refusalsLeft.insert(quint16(a), b);
        return Success;
    case Fault::EndlessRead:
        if (a < 1 || a > kMaxEnrollNumber)
            return InvalidParam;
        m_endlessRead = a;
        return Success;
    }
    return InvalidParam;
}

void FaultPlan::clear()
{
    m_refused.clear();
    m_delayMs = 0;
    m_malformedReply = false;
    m_recordBudget.reset();
    m_readLimit.reset();
    m_replyValues.clear();
    m_refusedArguments.clear();
    m_omittedXmlElement.reset();
    m_refusalsLeft.clear();
    m_endlessRead.reset();
}

// Example: armed with b = 2, the first two calls return true and the entry is erased; the third
// returns false.
bool FaultPlan::takeCountedRefusal(quint16 op)
{
    const auto it = m_refusalsLeft.find(op);
    if (it == m_refusalsLeft.end())
        return false;
    if (--*it == 0)
        m_refusalsLeft.erase(it);
    return true;
}

// Because this is a multi-hash, one op can refuse several arguments.
bool FaultPlan::refusesArgument(quint16 op, qint32 argument) const
{
    return m_refusedArguments.contains(op, argument);
}

std::optional<qint32> FaultPlan::replyValue(quint16 op) const
{
    const auto it = m_replyValues.constFind(op);
    if (it == m_replyValues.cend())
        return std::nullopt;
    return *it;
}

std::optional<qint32> FaultPlan::refusal(quint16 op) const
{
    const auto it = m_refused.constFind(op);
    if (it == m_refused.cend())
        return std::nullopt;
    return *it;
}

bool FaultPlan::takeMalformedReply()
{
    return std::exchange(m_malformedReply, false);
}

// Example: with a budget of 5, spending 3 leaves 2 and returns false; spending 3 more reaches -1,
// returns true and disarms. A budget of 0 fires on the first spend, even a spend of 0.
bool FaultPlan::spendRecords(qint32 count)
{
    if (!m_recordBudget)
        return false;
    *m_recordBudget -= count;
    if (*m_recordBudget > 0)
        return false;
    m_recordBudget.reset();
    return true;
}

} // namespace kelvara::emulator
