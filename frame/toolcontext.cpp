/*
 * Binds a context to the given terminal access and fills its two test seams with the program's
 * defaults: seams::Dialogs for message boxes and seams::Clock for the time.
 */
#include "frame/toolcontext.h"

#include "seams/clock.h"
#include "seams/dialogs.h"

namespace kelvara::frame {

ToolContext::ToolContext(terminal::TerminalAccess &access)
    : terminal(access),
      messageBox([](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
          return seams::Dialogs::show(parent, icon, title, text, buttons, defaultButton);
      }),
      now([] { return seams::Clock::now(); })
{
}

} // namespace kelvara::frame
