/*
 * Maps a name kind to its window spec and turns a slot into the terminal's index and a list line.
 * Any kind other than Department takes the work-type spec.
 */
#include "personalise/nametable.h"

namespace kelvara::personalise {

namespace {
const NameWindowSpec kSpecs[] = {
    {NameKind::Department, "frmDepartment", "Depart Management", "department names", 0},
    {NameKind::WorkType, "frmDaigong", "Daigong Depart", "work-type names", 1},
};
} // namespace

const NameWindowSpec &nameWindowSpec(NameKind kind)
{
    return kSpecs[kind == NameKind::Department ? 0 : 1];
}

qint32 terminalIndex(NameKind kind, int slot)
{
    return nameWindowSpec(kind).firstIndex + slot;
}

QString nameLine(NameKind kind, int slot, const QString &name)
{
    // Example: work-type slot 4 named "Sales" gives "[No.] 05  [Name] Sales".
    return QStringLiteral("[No.] %1  [Name] %2").arg(terminalIndex(kind, slot), 2, 10, QChar(u'0')).arg(name);
}

} // namespace kelvara::personalise
