#include "terminal/terminalaccess.h"

namespace kelvara::terminal {

TerminalAccess::TerminalAccess(QObject *parent) : QObject(parent), m_control(new TermCtl(this))
{
    m_control->setObjectName(QStringLiteral("TermCtl1"));
}

TerminalAccess::~TerminalAccess() = default;

void TerminalAccess::setMachineNumber(qint32 number)
{
    if (number == m_machineNumber)
        return;
    m_machineNumber = number;
    Q_EMIT machineNumberChanged(number);
}

TerminalAccess::Claim TerminalAccess::claim(TerminalHolder holder, const QString &description)
{
    if (isHeld() || holder == TerminalHolder::None)
        return Claim(nullptr, refusalText());
    m_holder = holder;
    m_description = description;
    return Claim(this);
}

QString TerminalAccess::holderText() const
{
    return QStringLiteral("Mesin sedang dipakai (%1)").arg(m_description);
}

QString TerminalAccess::refusalText() const
{
    return holderText() + QStringLiteral("; perintah ini tidak dikirim.");
}

void TerminalAccess::release()
{
    m_holder = TerminalHolder::None;
    m_description.clear();
    Q_EMIT released();
}

TerminalAccess::Claim::Claim(Claim &&other) noexcept
    : m_access(std::exchange(other.m_access, nullptr)), m_refusal(std::move(other.m_refusal))
{
}

TerminalAccess::Claim::~Claim()
{
    if (m_access)
        m_access->release();
}

} // namespace kelvara::terminal
