/*
 * Presents a StatusReport as a flat Qt table with one row per terminal in m_report and a fixed set
 * of columns. setReport replaces the whole report inside a model reset, so views drop their
 * indexes and query everything again. data answers the display role with formatted text and
 * kSortRole with raw numbers or times, so a sorting proxy orders rows by value. The background
 * role tints failed and stale rows, and the Result column's tooltip carries the bare result text.
 * Header text comes from a lookup table keyed by column.
 */
#include "status/statusmodel.h"

#include <QBrush>
#include <QColor>

namespace kelvara::status {

namespace {

struct ColumnText
{
    StatusModel::Column column;
    const char *header;
};
// Headers are found by matching the column, not by array position, so a column with no entry here
// gets no header text.
constexpr ColumnText kHeaders[] = {
    {StatusModel::State, "Status"},
    {StatusModel::Terminal, "Mesin"},
    {StatusModel::LastPull, "Tarikan terakhir (UTC)"},
    {StatusModel::Age, "Umur"},
    {StatusModel::Result, "Hasil"},
    {StatusModel::Unposted, "Belum diposting"},
    {StatusModel::Drift, "Selisih jam"},
    {StatusModel::Program, "Program"},
    {StatusModel::Host, "Komputer"},
    {StatusModel::Address, "Alamat"},
};

// Ok yields an invalid colour, which data turns into an empty variant, so the view's default
// background shows.
QColor stateColour(TerminalState state)
{
    switch (state) {
    case TerminalState::Failed:
        return QColor(0xf4, 0xb6, 0xb6);
    case TerminalState::Stale:
        return QColor(0xf7, 0xdf, 0x9c);
    case TerminalState::Ok:
        break;
    }
    return {};
}

} // namespace

void StatusModel::setReport(const StatusReport &report)
{
    // After the reset every index a view held is invalid, which is why the window remembers its
    // selection by terminal name before calling this.
    beginResetModel();
    m_report = report;
    endResetModel();
}

int StatusModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_report.terminals.size());
}

int StatusModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StatusModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from another model and child indexes before at() could be handed a row that
    // is not in the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TerminalStatus &t = m_report.terminals.at(index.row());
    const posting::PullLogEntry &e = t.last;
    if (role == Qt::BackgroundRole) {
        const QColor colour = stateColour(t.state);
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    if (role == Qt::ToolTipRole && index.column() == Result)
        return e.result;
    if (role != Qt::DisplayRole && role != kSortRole)
        return {};
    const bool sorting = role == kSortRole;
    switch (Column(index.column())) {
    case State:
        // The enum value ranks Failed before Stale before Ok, the same worst-first order assess
        // uses.
        return sorting ? QVariant(int(t.state)) : QVariant(stateName(t.state));
    case Terminal:
        return e.terminal;
    case LastPull:
        return sorting ? QVariant(e.loggedAt)
                       : QVariant(e.loggedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case Age:
        return sorting ? QVariant(t.ageSeconds) : QVariant(durationText(t.ageSeconds));
    case Result:
        // Exit code 2 with result "timeout" shows "exit 2: timeout". The sort role gets this same
        // text, so this column sorts as text.
        return (e.exitCode ? QStringLiteral("exit %1: ").arg(*e.exitCode) : QString()) + e.result;
    case Unposted:
        return e.unposted;
    case Drift:
        // Unknown sorts after every known drift, whichever way the column is sorted it stays together.
        if (sorting)
            return e.clockDriftSeconds ? QVariant(qAbs(qint64(*e.clockDriftSeconds))) : QVariant(qint64(-1));
        return driftText(e.clockDriftSeconds);
    case Program:
        return e.program;
    case Host:
        return e.host;
    case Address:
        return e.address;
    // ColumnCount is not a real column; it is listed so the switch names every enumerator.
    case ColumnCount:
        break;
    }
    return {};
}

QVariant StatusModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    for (const ColumnText &c : kHeaders) {
        if (c.column == section)
            return QString::fromLatin1(c.header);
    }
    return {};
}

} // namespace kelvara::status
