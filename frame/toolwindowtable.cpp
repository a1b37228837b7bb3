/*
 * Keeps one window per button name, made through the registered factory on first request and
 * watched by this table as its event filter. open() shows it and hides home, and the filter shows
 * home again when a tracked window hides. m_closing, set by closeAll() and the destructor, stops
 * that return while the program ends.
 */
#include "frame/toolwindowtable.h"

#include <QEvent>
#include <QWidget>

namespace kelvara::frame {

ToolWindowTable::ToolWindowTable(const ToolContext &context, QWidget *home, QObject *parent)
    : QObject(parent), m_context(context), m_home(home)
{
}

ToolWindowTable::~ToolWindowTable()
{
    // Set before the deletions so the hides they cause do not show home again.
    m_closing = true;
    // Tool windows are top-level windows without a parent, so nothing else would delete them.
    for (const QPointer<QWidget> &w : std::as_const(m_windows))
        delete w.data();
}

void ToolWindowTable::add(const QString &buttonName, Factory factory)
{
    m_factories.insert(buttonName, std::move(factory));
}

QWidget *ToolWindowTable::window(const QString &buttonName)
{
    // A window deleted meanwhile, such as one closed with WA_DeleteOnClose, leaves a null QPointer
    // here, so it is made anew.
    if (QWidget *existing = m_windows.value(buttonName))
        return existing;
    const auto factory = m_factories.constFind(buttonName);
    if (factory == m_factories.cend())
        return nullptr;
    QWidget *made = (*factory)(m_context);
    if (!made)
        return nullptr;
    made->installEventFilter(this);
    m_windows.insert(buttonName, made);
    return made;
}

bool ToolWindowTable::open(const QString &buttonName)
{
    QWidget *w = window(buttonName);
    if (!w)
        return false;
    if (m_home)
        m_home->hide();
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void ToolWindowTable::closeAll()
{
    m_closing = true;
    for (const QPointer<QWidget> &w : std::as_const(m_windows)) {
        if (w)
            w->close();
    }
}

bool ToolWindowTable::eventFilter(QObject *watched, QEvent *event)
{
    // A window going away brings home back; the scheduler and the connections never stopped meanwhile.
    if (event->type() == QEvent::Hide && !m_closing && m_home && !m_home->isVisible()) {
        // Only hides of windows this table made bring home back.
        for (const QPointer<QWidget> &w : std::as_const(m_windows)) {
            if (w == watched) {
                m_home->show();
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvara::frame
