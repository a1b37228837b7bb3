/*
 * Holds the program's tool windows in one static table. Each entry pairs a main-window button's
 * object name and caption with its Button kind and a factory that takes a frame::ToolContext. The
 * template helpers turn a window type, or a shared window class with a fixed kind, into a plain
 * function whose address serves as the factory. toolWindowEntries exposes the table in order, and
 * addToolWindows registers each entry's name and factory with a ToolWindowTable.
 */
#include "shell/toolwindows.h"

#include "enrolment/enrollwindow.h"
#include "events/eventwindow.h"
#include "logs/logwindow.h"
#include "personalise/departmentwindow.h"
#include "personalise/screensaverwindow.h"
#include "schedules/bellwindow.h"
#include "schedules/blockwindow.h"
#include "schedules/daylightwindow.h"
#include "status/statuswindow.h"
#include "sysinfo/lockcontrolwindow.h"
#include "sysinfo/serialnumberwindow.h"
#include "sysinfo/systeminfowindow.h"

namespace kelvara::shell {

namespace {

// One instance per window type, whose address is the factory stored in the entry.
template <typename Window> QWidget *make(const frame::ToolContext &context)
{
    return new Window(context);
}

// The kind is a template argument, so the one BlockWindow class serves five entries, each with its
// own factory.
template <schedules::BlockKind Kind> QWidget *makeBlock(const frame::ToolContext &context)
{
    return new schedules::BlockWindow(context, Kind);
}

// Department and Daigong both open a DepartmentWindow and differ only in the NameKind it is given.
template <personalise::NameKind Kind> QWidget *makeNames(const frame::ToolContext &context)
{
    return new personalise::DepartmentWindow(context, Kind);
}

using B = ToolWindowEntry::Button;

// The buttons' entries come in the order of the form's buttons, and the entry with no button comes
// last. Each name string is used exactly as written, both as the object name and as the table key.
const ToolWindowEntry kEntries[] = {
    {"cmdEnrollData", "Enroll Data Management", B::Shown, &make<enrolment::EnrollWindow>},
    {"cmdLogData", "Log Data Management", B::Shown, &make<logs::LogWindow>},
    {"cmdSystemInfo", "System Info", B::Shown, &make<sysinfo::SystemInfoWindow>},
    {"cmdProuctCode", "Get SN", B::Shown, &make<sysinfo::SerialNumberWindow>},
    {"cmdBellInfo", "Bell Time", B::Shown, &make<schedules::BellWindow>},
    {"cmdLockCtl", "Lock Control", B::Shown, &make<sysinfo::LockControlWindow>},
    {"cmdDepart", "Department", B::Shown, &makeNames<personalise::NameKind::Department>},
    {"cmdDaigong", "Daigong", B::Shown, &makeNames<personalise::NameKind::WorkType>},
    {"btnTZone", "AccessTZone", B::Shown, &makeBlock<schedules::BlockKind::AccessTimeZones>},
    {"btnLogTZ", "LogTZone", B::Shown, &makeBlock<schedules::BlockKind::LogTimeZones>},
    {"btnOpModeTZ", "ModeTZone", B::Hidden, &makeBlock<schedules::BlockKind::ModeTimeZones>},
    {"btnHoliday", "Holiday", B::Hidden, &makeBlock<schedules::BlockKind::Holidays>},
    {"btnDaylight", "Daylight", B::Hidden, &make<schedules::DayLightWindow>},
    {"btnLockGroup", "Unlock Group", B::Hidden, &makeBlock<schedules::BlockKind::UnlockGroups>},
    {"cmdScreenSaver", "Screen Saver", B::Hidden, &make<personalise::ScreenSaverWindow>},
    {"cmdEvent", "Event Monitor", B::Hidden, &make<events::EventWindow>},
    // Every terminal's last pulls, from the database: it needs no terminal.
    {"cmdStatus", "Status Semua Mesin", B::None, &status::createStatusWindow},
};

} // namespace

std::span<const ToolWindowEntry> toolWindowEntries()
{
    return kEntries;
}

void addToolWindows(frame::ToolWindowTable &table)
{
    // Only name and factory are passed to the table; the caption and the Button kind are not.
    for (const ToolWindowEntry &entry : kEntries)
        table.add(QString::fromLatin1(entry.name), entry.factory);
}

} // namespace kelvara::shell
