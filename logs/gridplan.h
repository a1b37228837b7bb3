#pragma once

// Where the records of an attendance read go. Three grids are stacked in one display area; the first two
// hold kGridCapacity records each. The new-records read fills at most the first two and leaves the rest
// unread in the terminal control; the full read also fills the third, which holds kThirdGridCapacity, so
// that the read takes as many records as a terminal of this kind keeps (kMaxReadAll). A read ends in
// order when the last grid it may fill is full. Management reads put every record into the first grid.

#include "logs/logrecords.h"

namespace kelvara::logs {

inline constexpr qint64 kGridCapacity = 30000;
inline constexpr qint64 kThirdGridCapacity = 940000;
inline constexpr qint64 kMaxReadNew = 2 * kGridCapacity;
inline constexpr qint64 kMaxReadAll = 2 * kGridCapacity + kThirdGridCapacity;
inline constexpr int kGridCount = 3;

struct GridSlot
{
    int grid = 0;   // 0, 1 or 2
    qint64 row = 0; // 0-based row within that grid

    friend bool operator==(const GridSlot &, const GridSlot &) = default;
};

// The grid and row of record number `number` (1-based) of an attendance read.
GridSlot gridSlot(qint64 number);
// The first record number a grid holds.
qint64 firstNumberOf(int grid);
// The most records an attendance read fetches.
qint64 readLimit(AttendanceRead read);
// How many grids are on show once `shown` records of the read have been shown: the next grid appears as
// soon as the one before is full, even when no record follows, but never beyond the read's last grid.
int gridsShown(qint64 shown, AttendanceRead read);

} // namespace kelvara::logs
