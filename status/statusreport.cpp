/*
 * Turns a pull-log snapshot into a verdict for each terminal and renders that as aligned text or
 * JSON. assess measures each terminal's last pull against the snapshot's server clock, classifies
 * it as failed, stale or ok, and sorts the list worst first. The count helpers then work on that
 * sorted list. parseDuration and durationText share one day, hour, minute and second table: the
 * first reads thresholds such as "1h30m", and the second writes ages back in at most two units.
 * reportText and reportJson read only the finished report, so both show the same order and counts.
 */
#include "status/statusreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace kelvara::status {

namespace {

struct Unit
{
    char letter;
    qint64 seconds;
};
// Largest unit first: durationText depends on this order to write the biggest units first, and
// parseDuration looks unit letters up here.
constexpr Unit kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

struct StateText
{
    TerminalState state;
    const char *name;
};
constexpr StateText kStateNames[] = {
    {TerminalState::Failed, "FAILED"}, {TerminalState::Stale, "STALE"}, {TerminalState::Ok, "OK"}};

QString utcText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("-");
}

QString isoText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Only non-Ok rows get a remark. A terminal absent from lastSuccess has no sinceSuccessSeconds and
// is described as never having pulled well.
QString remark(const TerminalStatus &t)
{
    if (t.state == TerminalState::Ok)
        return {};
    if (!t.sinceSuccessSeconds)
        return QStringLiteral(" [never pulled well]");
    return QStringLiteral(" [last good pull %1 ago]").arg(durationText(*t.sinceSuccessSeconds));
}

} // namespace

bool StatusReport::healthy() const
{
    // The isEmpty test is needed because an empty list would otherwise pass, with zero Ok rows
    // equal to zero terminals.
    return !terminals.isEmpty() && count(TerminalState::Ok) == terminals.size();
}

int StatusReport::count(TerminalState state) const
{
    return int(std::count_if(terminals.cbegin(), terminals.cend(),
                             [state](const TerminalStatus &t) { return t.state == state; }));
}

StatusReport assess(const posting::PullLogSnapshot &snapshot, qint64 staleAfterSeconds)
{
    StatusReport report;
    report.generated = snapshot.serverNow;
    report.staleAfterSeconds = staleAfterSeconds;
    for (const posting::PullLogEntry &last : snapshot.latest) {
        TerminalStatus t;
        t.last = last;
        // A row logged a moment after the clock was read is not from the future.
        t.ageSeconds = std::max<qint64>(0, last.loggedAt.secsTo(snapshot.serverNow));
        // Looked up by terminal name; the time since the last success is clamped at zero like the
        // age.
        const auto success = snapshot.lastSuccess.constFind(last.terminal);
        if (success != snapshot.lastSuccess.cend())
            t.sinceSuccessSeconds = std::max<qint64>(0, success->secsTo(snapshot.serverNow));
        // Failure is tested first, so a failed pull is Failed however recent it is. An age equal
        // to the threshold is still Ok: with 3600, an age of 3600 is Ok and 3601 is Stale.
        if (!last.succeeded)
            t.state = TerminalState::Failed;
        else if (t.ageSeconds > staleAfterSeconds)
            t.state = TerminalState::Stale;
        else
            t.state = TerminalState::Ok;
        report.terminals.append(t);
    }
    // Worst first; within a state the longest silent first.
    std::sort(report.terminals.begin(), report.terminals.end(),
              [](const TerminalStatus &a, const TerminalStatus &b) {
                  // Lower enum values sort first. Within a state the larger age comes first, and
                  // the terminal name settles any remaining tie.
                  if (a.state != b.state)
                      return a.state < b.state;
                  if (a.ageSeconds != b.ageSeconds)
                      return a.ageSeconds > b.ageSeconds;
                  return a.last.terminal < b.last.terminal;
              });
    return report;
}

std::optional<qint64> parseDuration(const QString &text)
{
    // whole accepts either one or more number-and-unit pairs or a single bare number. So "1h30"
    // and empty text fail, and lowercasing first lets "2H" pass.
    static const QRegularExpression whole(QStringLiteral("^(?:\\d+[dhms])+$|^\\d+$"));
    static const QRegularExpression part(QStringLiteral("(\\d+)([dhms]?)"));
    const QString trimmed = text.trimmed().toLower();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    qint64 total = 0;
    for (auto it = part.globalMatch(trimmed); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const qint64 number = m.captured(1).toLongLong(&ok);
        // An empty unit only occurs in the bare-number form, which counts as seconds.
        const QChar letter = m.captured(2).isEmpty() ? QChar(u's') : m.captured(2).at(0);
        // This lookup cannot miss, because whole admits only d, h, m and s, and an empty unit has
        // already become 's'.
        const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                       [letter](const Unit &u) { return letter == QLatin1Char(u.letter); });
        // Ten years in any unit is more than any threshold means, and keeps the sum far from overflow.
        constexpr qint64 kLongest = 10LL * 366 * 86400;
        // toLongLong fails on digits too long for qint64. Comparing with the limit divided by the
        // unit before multiplying keeps each product within ten years.
        if (!ok || number > kLongest / unit->seconds)
            return std::nullopt;
        total += number * unit->seconds;
    }
    // Zero ("0s") is rejected, and so is a sum of parts that passes ten years. For example,
    // "1h30m" gives 3600 + 1800 = 5400.
    if (total <= 0 || total > 10LL * 366 * 86400)
        return std::nullopt;
    return total;
}

QString durationText(qint64 seconds)
{
    // A negative value is written as "-" followed by the text for its magnitude.
    if (seconds < 0)
        return QStringLiteral("-") + durationText(-seconds);
    QStringList parts;
    for (const Unit &u : kUnits) {
        // A unit is written once the remainder reaches it. Seconds are also written when nothing
        // has been written yet, so 0 gives "0s".
        if (seconds >= u.seconds || (u.seconds == 1 && parts.isEmpty())) {
            parts << QString::number(seconds / u.seconds) + QLatin1Char(u.letter);
            seconds %= u.seconds;
        } else if (!parts.isEmpty()) {
            break; // "2d 0h" says nothing "2d" does not; a unit skipped ends the text
        }
        // Writing stops at two units or at a zero remainder: 93784 gives "1d 2h", and 90 gives "1m
        // 30s".
        if (parts.size() == 2 || (!parts.isEmpty() && seconds == 0))
            break;
    }
    return parts.join(u' ');
}

QString driftText(const std::optional<qint32> &seconds)
{
    if (!seconds)
        return QStringLiteral("-");
    // The sign is always written, so zero drift shows as "+0s".
    return (*seconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + durationText(qAbs(qint64(*seconds)));
}

QString stateName(TerminalState state)
{
    for (const StateText &s : kStateNames) {
        if (s.state == state)
            return QString::fromLatin1(s.name);
    }
    return {};
}

QString reportText(const StatusReport &report)
{
    // The two-argument arg fills %1 and %2 together; each single arg after it fills the lowest
    // placeholder still left.
    QString text =
        QStringLiteral("Kelvara status %1 UTC, stale after %2: %3 terminal(s), %4 failed, %5 stale, "
                       "%6 ok\n")
            .arg(utcText(report.generated), durationText(report.staleAfterSeconds))
            .arg(report.terminals.size())
            .arg(report.count(TerminalState::Failed))
            .arg(report.count(TerminalState::Stale))
            .arg(report.count(TerminalState::Ok));
    if (report.terminals.isEmpty())
        return text + QStringLiteral("No pull has been logged.\n");

    // The header row is the first entry in lines, so it goes through the same width pass as the
    // data rows.
    QList<QStringList> lines = {{QStringLiteral("STATE"), QStringLiteral("TERMINAL"),
                                 QStringLiteral("LAST PULL (UTC)"), QStringLiteral("AGE"),
                                 QStringLiteral("UNPOSTED"), QStringLiteral("DRIFT"),
                                 QStringLiteral("PULLED BY"), QStringLiteral("RESULT")}};
    for (const TerminalStatus &t : report.terminals) {
        const posting::PullLogEntry &e = t.last;
        lines.append(
            {stateName(t.state), e.terminal, utcText(e.loggedAt), durationText(t.ageSeconds),
             QString::number(e.unposted), driftText(e.clockDriftSeconds), e.program + u'@' + e.host,
             (e.exitCode ? QStringLiteral("exit %1: ").arg(*e.exitCode) : QString()) + e.result + remark(t)});
    }
    // Widths cover every column except the last. The free-text result is appended unpadded, so a
    // long result never widens the other columns.
    QList<qsizetype> widths(lines.first().size() - 1, 0);
    for (const QStringList &line : lines) {
        for (qsizetype i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], line.at(i).size());
    }
    for (const QStringList &line : lines) {
        QString out;
        for (qsizetype i = 0; i < widths.size(); ++i)
            out += line.at(i).leftJustified(widths[i]) + QStringLiteral("  ");
        text += out + line.constLast() + u'\n';
    }
    return text;
}

QByteArray reportJson(const StatusReport &report)
{
    QJsonArray terminals;
    for (const TerminalStatus &t : report.terminals) {
        const posting::PullLogEntry &e = t.last;
        // An empty optional becomes JSON null rather than a missing key, so every terminal object
        // carries the same keys.
        const auto orNull = [](const auto &value) {
            return value ? QJsonValue(qint64(*value)) : QJsonValue(QJsonValue::Null);
        };
        terminals.append(QJsonObject{
            {QStringLiteral("terminal"), e.terminal},
            {QStringLiteral("state"), stateName(t.state).toLower()},
            {QStringLiteral("serialNumber"),
             e.serialNumber.isEmpty() ? QJsonValue() : QJsonValue(e.serialNumber)},
            {QStringLiteral("address"), e.address},
            {QStringLiteral("terminalNumber"), e.terminalNumber},
            {QStringLiteral("program"), e.program},
            {QStringLiteral("host"), e.host},
            {QStringLiteral("lastPull"), isoText(e.loggedAt)},
            {QStringLiteral("ageSeconds"), t.ageSeconds},
            {QStringLiteral("secondsSinceSuccess"), orNull(t.sinceSuccessSeconds)},
            {QStringLiteral("started"), isoText(e.started)},
            {QStringLiteral("ended"), isoText(e.ended)},
            {QStringLiteral("range"), e.range},
            {QStringLiteral("succeeded"), e.succeeded},
            {QStringLiteral("exitCode"), orNull(e.exitCode)},
            {QStringLiteral("result"), e.result},
            {QStringLiteral("read"), e.read},
            {QStringLiteral("success"), e.success},
            {QStringLiteral("duplicate"), e.duplicate},
            {QStringLiteral("other"), e.other},
            {QStringLiteral("unposted"), e.unposted},
            {QStringLiteral("clockDriftSeconds"), orNull(e.clockDriftSeconds)},
            {QStringLiteral("version"), e.version},
        });
    }
    const QJsonObject root{
        {QStringLiteral("generated"), isoText(report.generated)},
        {QStringLiteral("staleAfterSeconds"), report.staleAfterSeconds},
        {QStringLiteral("healthy"), report.healthy()},
        {QStringLiteral("failed"), report.count(TerminalState::Failed)},
        {QStringLiteral("stale"), report.count(TerminalState::Stale)},
        {QStringLiteral("ok"), report.count(TerminalState::Ok)},
        {QStringLiteral("terminals"), terminals},
    };
    // Indented output, so the JSON is readable as printed.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace kelvara::status
