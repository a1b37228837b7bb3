#pragma once

// One terminal event as the event monitor lists it:
//   2024-3-5 8:7:9 [T:1] Verification Success, User ID=25, VerificationMode=FP
// The elements are read with the terminal control's XML parse operations, as every window reads XML.

#include <QString>
#include <optional>

namespace kelvara::terminal {
class TermCtl;
}

namespace kelvara::events {

// Nothing when the event cannot make a line (a machine id beyond the 16 bits it is kept in): such an event
// is dropped without a message. An event type the monitor does not know gives the header alone, ending in
// ", ".
std::optional<QString> eventLine(terminal::TermCtl &control, const QString &eventXml);

} // namespace kelvara::events
