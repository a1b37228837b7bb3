#pragma once

#include <QString>

namespace kelvara::terminal {

// The nine result codes a terminal reports through GetLastError.
enum ErrorCode : qint32 {
    Success = 0,
    ComPortError = 1,   // the terminal cannot be reached (connect failed, link down)
    WriteFail = 2,      // a request could not be sent
    ReadFail = 3,       // no (or no sane) answer arrived in time
    InvalidParam = 4,   // bad argument, wrong password or terminal number
    NonCarryOut = 5,    // the terminal refused or does not support the operation
    LogEnd = 6,         // no record left to fetch
    Memory = 7,         // a buffer is too small or a size is beyond the limits
    MultiUser = 8,      // another PC holds the terminal locked
};

// The text of an error code; empty for codes outside the table.
QString errorText(qint32 code);

} // namespace kelvara::terminal
