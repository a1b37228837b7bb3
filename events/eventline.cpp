/*
 * Turns one event's XML into a monitor line: a header with date, time, machine and event type,
 * followed by that type's fields from a fixed table. Every element is read through the terminal
 * control's parse calls. For each known type, the table lists which elements follow, the label
 * written before each, and whether each is read as a number or as text. An event whose machine id
 * does not fit in 16 bits gives no line at all.
 */
#include "events/eventline.h"

#include "terminal/termctl.h"

#include <limits>

namespace kelvara::events {

namespace {

// Long fields are read with XmlParseLong and printed in decimal. String fields are copied as the
// control returns them.
enum class Kind
{
    Long,
    String,
};

// One element of an event type: its XML name, the label written before it, and how it is read.
struct Field
{
    const char *element;
    const char *label; // written before the value
    Kind kind;
};

// An event type name, matched exactly against EventType, with its fields in the order they are
// written.
struct EventType
{
    const char *name;
    std::initializer_list<Field> fields;
};

// In the order they are tried; the first exact match appends its fields.
const EventType kEventTypes[] = {
    {"Management Log",
     {{"ManagerID", "Manager ID=", Kind::Long},
      {"UserID", ", User ID=", Kind::Long},
      {"Action", ", Action=", Kind::String},
      {"Result", ", Result=", Kind::Long}}},
    {"Time Log",
     {{"UserID", "User ID=", Kind::Long},
      {"AttendanceStatus", ", AttendanceStatus=", Kind::String},
      {"VerificationMode", ", VerificationMode=", Kind::String},
      {"AntipassStatus", ", AntipassStatus=", Kind::String},
      {"Photo", ", Photo=", Kind::String}}},
    {"Verification Success",
     {{"UserID", "User ID=", Kind::Long}, {"VerificationMode", ", VerificationMode=", Kind::String}}},
    {"Verification Failure",
     {{"UserID", "User ID=", Kind::Long},
      {"VerificationMode", ", VerificationMode=", Kind::String},
      {"ReasonOfFailure", ", ReasonOfFailure=", Kind::String}}},
    {"Alarm On", {{"UserID", "User ID=", Kind::Long}, {"AlarmType", ", AlarmType=", Kind::String}}},
    {"Alarm Off",
     {{"UserID", "User ID=", Kind::Long},
      {"AlarmType", ", AlarmType=", Kind::String},
      {"AlarmOffMethod", ", AlarmOffMethod=", Kind::String}}},
    {"DoorBell", {{"InputType", "InputType=", Kind::String}}},
};

// Gives the text the parse call leaves in value, which starts out empty.
QString parseString(terminal::TermCtl &control, const QString &xml, const char *element)
{
    QString value;
    control.XmlParseString(xml, QString::fromLatin1(element), value);
    return value;
}

} // namespace

std::optional<QString> eventLine(terminal::TermCtl &control, const QString &xml)
{
    const auto number = [&](const char *element) {
        return control.XmlParseInt(xml, QString::fromLatin1(element));
    };
    // The header elements are each read by their own parse call, one after another in this order.
    const qint32 year = number("Year");
    const qint32 month = number("Month");
    const qint32 day = number("Day");
    const qint32 hour = number("Hour");
    const qint32 minute = number("Minute");
    const qint32 second = number("Second");
    number("Weekday"); // read in its turn like every header element, but not shown
    const QString machineType = parseString(control, xml, "MachineType");
    const qint32 machineId = number("MachineID");
    const QString eventType = parseString(control, xml, "EventType");
    // The machine id is kept in 16 bits; one that does not fit there cannot make a line.
    if (machineId < std::numeric_limits<qint16>::min() || machineId > std::numeric_limits<qint16>::max())
        return std::nullopt;

    // Date and time parts have no zero padding, so 8:07:09 shows as 8:7:9. Each arg fills the
    // lowest remaining placeholder, %1 to %9 in turn. The header ends in ", ", ready for the
    // fields.
    QString line = QStringLiteral("%1-%2-%3 %4:%5:%6 [%7:%8] %9, ")
                       .arg(year)
                       .arg(month)
                       .arg(day)
                       .arg(hour)
                       .arg(minute)
                       .arg(second)
                       .arg(machineType)
                       .arg(machineId)
                       .arg(eventType);
    // Only the first type whose name matches exactly adds fields. A type not in the table adds
    // nothing and leaves the trailing ", ".
    for (const EventType &type : kEventTypes) {
        if (eventType != QLatin1String(type.name))
            continue;
        for (const Field &field : type.fields) {
            // The first label has no comma and each later one starts with one. So "Alarm On" with
            // user 25 and alarm type X gives "User ID=25, AlarmType=X".
            line += QLatin1String(field.label);
            line += field.kind == Kind::Long
                        ? QString::number(control.XmlParseLong(xml, QString::fromLatin1(field.element)))
                        : parseString(control, xml, field.element);
        }
        break;
    }
    return line;
}

} // namespace kelvara::events
