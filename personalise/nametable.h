#pragma once

// The terminal's two tables of 20 names: department names (kind 0, indices 0 to 19) and work-type names
// (kind 1, indices 1 to 20), and how their windows number and show them.

#include <QString>

namespace kelvara::personalise {

inline constexpr int kNameSlots = 20;
// The characters the terminal keeps of one name.
inline constexpr int kMaxNameLength = 64;

enum class NameKind : qint32
{
    Department = 0,
    WorkType = 1,
};

struct NameWindowSpec
{
    NameKind kind;
    const char *objectName;
    const char *caption;
    const char *tableName; // for messages: "department names"
    int firstIndex;        // the terminal's index (and the list's number) of slot 0
};

const NameWindowSpec &nameWindowSpec(NameKind kind);

// The index the terminal knows slot `slot` by.
qint32 terminalIndex(NameKind kind, int slot);
// "[No.] 01  [Name] Keuangan". Slot 0 of the department names shows as "00", so every number has two digits.
QString nameLine(NameKind kind, int slot, const QString &name);

} // namespace kelvara::personalise
