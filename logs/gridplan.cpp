/*
 * Maps a read's 1-based record numbers onto the three stacked grids and counts the grids on show.
 */
#include "logs/gridplan.h"

namespace kelvara::logs {

GridSlot gridSlot(qint64 number)
{
    // Number 30000 lands in grid 0 at row 29999 and 30001 in grid 1 at row 0; every number past
    // 60000 goes to grid 2.
    const int grid = number <= kGridCapacity ? 0 : number <= 2 * kGridCapacity ? 1 : 2;
    return {grid, number - firstNumberOf(grid)};
}

qint64 firstNumberOf(int grid)
{
    return qint64(grid) * kGridCapacity + 1;
}

qint64 readLimit(AttendanceRead read)
{
    return read == AttendanceRead::New ? kMaxReadNew : kMaxReadAll;
}

int gridsShown(qint64 shown, AttendanceRead read)
{
    const int lastGrid = read == AttendanceRead::New ? 2 : 3;
    const int grids = shown >= 2 * kGridCapacity ? 3 : shown >= kGridCapacity ? 2 : 1;
    return std::min(grids, lastGrid);
}

} // namespace kelvara::logs
