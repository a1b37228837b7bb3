/*
 * Reads the planned fault once, on the first pass through any point, and counts passes only
 * through that fault's point, so a fault fires on at most one pass.
 */
#include "posting/faulthook.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <csignal>

namespace kelvara::posting {

namespace {
struct Planned
{
    QByteArray point;
    int n = 0;
    QByteArray action;
};

Planned planned()
{
    const QList<QByteArray> parts = qgetenv("KELVARA_TEST_FAULT").split(':');
    if (parts.size() != 3)
        return {};
    return {parts[0], parts[1].toInt(), parts[2]};
}
} // namespace

FaultAction passFaultPoint(const char *point)
{
    static const Planned fault = planned();
    static QHash<QByteArray, int> passes;
    if (fault.point.isEmpty() || fault.point != point)
        return FaultAction::None;
    // Counting starts at 1, so an n of 0, a negative n or one that is not a number never matches.
    if (++passes[fault.point] != fault.n)
        return FaultAction::None;
    if (fault.action == "kill")
        std::raise(SIGKILL);
    else if (fault.action == "term")
        std::raise(SIGTERM);
    else if (fault.action == "lose")
        return FaultAction::Lose;
    return FaultAction::None;
}

} // namespace kelvara::posting
