#include "toolwindows.h"

#include "events/eventwindow.h"
#include "sysinfo/lockcontrolwindow.h"
#include "sysinfo/serialnumberwindow.h"
#include "sysinfo/systeminfowindow.h"

namespace kelvara::shell {

namespace {

template <typename Window> QWidget *make(const frame::ToolContext &context)
{
    return new Window(context);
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
    };
    for (const ToolWindowEntry &entry : entries)
        table.add(QString::fromLatin1(entry.button), entry.factory);
}

} // namespace kelvara::shell
