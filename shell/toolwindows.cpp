#include "shell/toolwindows.h"

#include "enrolment/enrollwindow.h"
#include "events/eventwindow.h"
#include "logs/logwindow.h"
#include "personalise/departmentwindow.h"
#include "personalise/screensaverwindow.h"
#include "schedules/bellwindow.h"
#include "schedules/blockwindow.h"
#include "schedules/daylightwindow.h"
#include "sysinfo/lockcontrolwindow.h"
#include "sysinfo/serialnumberwindow.h"
#include "sysinfo/systeminfowindow.h"

namespace kelvara::shell {

namespace {

template <typename Window> QWidget *make(const frame::ToolContext &context)
{
    return new Window(context);
}

template <schedules::BlockKind Kind> QWidget *makeBlock(const frame::ToolContext &context)
{
    return new schedules::BlockWindow(context, Kind);
}

template <personalise::NameKind Kind> QWidget *makeNames(const frame::ToolContext &context)
{
    return new personalise::DepartmentWindow(context, Kind);
}

struct ToolWindowEntry
{
    const char *button;
    frame::ToolWindowTable::Factory factory;
};

} // namespace

void addToolWindows(frame::ToolWindowTable &table)
{
    const ToolWindowEntry entries[] = {
        {"cmdSystemInfo", &make<sysinfo::SystemInfoWindow>},
        {"cmdProuctCode", &make<sysinfo::SerialNumberWindow>},
        {"cmdLockCtl", &make<sysinfo::LockControlWindow>},
        {"cmdEvent", &make<events::EventWindow>},
        {"cmdEnrollData", &make<enrolment::EnrollWindow>},
        {"cmdLogData", &make<logs::LogWindow>},
        {"btnTZone", &makeBlock<schedules::BlockKind::AccessTimeZones>},
        {"btnOpModeTZ", &makeBlock<schedules::BlockKind::ModeTimeZones>},
        {"btnLogTZ", &makeBlock<schedules::BlockKind::LogTimeZones>},
        {"btnLockGroup", &makeBlock<schedules::BlockKind::UnlockGroups>},
        {"btnHoliday", &makeBlock<schedules::BlockKind::Holidays>},
        {"btnDaylight", &make<schedules::DayLightWindow>},
        {"cmdBellInfo", &make<schedules::BellWindow>},
        {"cmdDepart", &makeNames<personalise::NameKind::Department>},
        {"cmdDaigong", &makeNames<personalise::NameKind::WorkType>},
        {"cmdScreenSaver", &make<personalise::ScreenSaverWindow>},
    };
    for (const ToolWindowEntry &entry : entries)
        table.add(QString::fromLatin1(entry.button), entry.factory);
}

} // namespace kelvara::shell
