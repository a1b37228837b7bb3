#pragma once

// What the tool-window tests do to a window: find a control by its name, click it, read the message label,
// answer its message boxes, and see which requests reached the terminal.

#include "frame/toolcontext.h"
#include "protocol.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <initializer_list>

namespace kelvara::testsupport {

using OpList = QList<quint16>;

inline OpList ops(std::initializer_list<terminal::protocol::Op> list)
{
    OpList out;
    for (terminal::protocol::Op op : list)
        out << quint16(op);
    return out;
}

// The lock, the operations, the release.
inline OpList locked(std::initializer_list<terminal::protocol::Op> list)
{
    using terminal::protocol::Op;
    return ops({Op::EnableDevice}) + ops(list) + ops({Op::EnableDevice});
}

template <typename T = QWidget> T *child(QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(window.objectName()));
    return found;
}

inline QString message(QWidget &window)
{
    QLabel *label = child<QLabel>(window, QStringLiteral("lblMessage"));
    return label ? label->text() : QStringLiteral("<no lblMessage>");
}

inline bool click(QWidget &window, const QString &button)
{
    QPushButton *b = child<QPushButton>(window, button);
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Message boxes answered in advance: each takes the next answer (or its default button when none is
// left), and every text asked is kept.
class MessageBoxes
{
public:
    void install(frame::ToolContext &context)
    {
        context.messageBox = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton byDefault) {
            m_asked << text;
            if (!m_answers.isEmpty())
                return m_answers.takeFirst();
            return byDefault != QMessageBox::NoButton
                       ? byDefault
                       : QMessageBox::StandardButton(int(buttons) & -int(buttons));
        };
    }
    void answer(QMessageBox::StandardButton button) { m_answers << button; }
    QStringList takeAsked() { return std::exchange(m_asked, {}); }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QStringList m_asked;
};

} // namespace kelvara::testsupport
