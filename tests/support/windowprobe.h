#pragma once

// What the tool-window tests do to a window: find a control by its name, click it, read the message label,
// answer its message boxes, see which requests reached the terminal, find the captions a window cuts, and
// keep a picture of it.

#include "tests/support/connectedterminal.h"
#include "frame/toolcontext.h"
#include "frame/toolwindowtable.h"
#include "terminal/protocol.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QPointer>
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

// What a control shows: a button's or a label's caption, a field's text, a list's current item.
inline QString controlText(QWidget *control)
{
    if (auto *b = qobject_cast<QAbstractButton *>(control))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(control))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(control))
        return e->text();
    if (auto *box = qobject_cast<QComboBox *>(control))
        return box->currentText();
    return {};
}

// Checks controls given as "name=text": empty when each exists and shows its text, else what differs.
inline QString controlMismatch(QWidget &window, const QStringList &controls)
{
    QStringList wrong;
    for (const QString &spec : controls) {
        const QString name = spec.section(u'=', 0, 0);
        const QString text = spec.section(u'=', 1);
        QWidget *c = window.findChild<QWidget *>(name);
        if (!c)
            wrong << name + QStringLiteral(" missing");
        else if (controlText(c) != text)
            wrong << QStringLiteral("%1 shows \"%2\"").arg(name, controlText(c));
    }
    return wrong.join(QStringLiteral("; "));
}

// Every text `window` cuts at its present size, as "name: why"; empty when every caption, label, group
// title and column header shows whole. The window is laid out first; a test shows it at its default size.
inline QStringList cutTexts(QWidget &window)
{
    if (QLayout *layout = window.layout())
        layout->activate();
    QStringList cut;
    const auto name = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    };
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(&window))
            continue;
        const QSize size = w->size();
        if (auto *label = qobject_cast<QLabel *>(w);
            label && !label->wordWrap() && !label->text().isEmpty()) {
            const QSize need = label->sizeHint();
            if (size.width() < need.width() || size.height() < need.height())
                cut << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                           .arg(name(w), label->text())
                           .arg(need.width())
                           .arg(need.height())
                           .arg(size.width())
                           .arg(size.height());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
            const QSize need = button->minimumSizeHint();
            if (size.width() < need.width() || size.height() < need.height())
                cut << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                           .arg(name(w), button->text())
                           .arg(need.width())
                           .arg(need.height())
                           .arg(size.width())
                           .arg(size.height());
        } else if (auto *group = qobject_cast<QGroupBox *>(w); group && !group->title().isEmpty()) {
            const QSize need = group->minimumSizeHint();
            if (size.width() < need.width() || size.height() < need.height())
                cut << QStringLiteral("%1: group \"%2\" needs %3x%4, has %5x%6")
                           .arg(name(w), group->title())
                           .arg(need.width())
                           .arg(need.height())
                           .arg(size.width())
                           .arg(size.height());
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const int need = header->orientation() == Qt::Horizontal ? header->sectionSizeHint(i) : 0;
                if (header->sectionSize(i) < need)
                    cut << QStringLiteral("%1: header \"%2\" needs %3, has %4")
                               .arg(name(w->parentWidget()),
                                    header->model()->headerData(i, header->orientation()).toString())
                               .arg(need)
                               .arg(header->sectionSize(i));
            }
        }
    }
    return cut;
}

// The width the view's delegate needs for `text` in one of its cells.
inline int cellWidthFor(QAbstractItemView &view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    return view.itemDelegateForIndex(index)->sizeHint(option, index).width();
}

// KELVARA_SCREENSHOT_DIR=dir keeps a picture of the window for review, as `name`.png.
inline void saveScreenshot(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Sets controls given as "name=text": a field's text, a list's current text (typed into an editable one),
// a label's text. False when one is missing or of another kind.
inline bool setControls(QWidget &window, const QStringList &controls)
{
    for (const QString &spec : controls) {
        const QString name = spec.section(u'=', 0, 0);
        const QString text = spec.section(u'=', 1);
        QWidget *c = window.findChild<QWidget *>(name);
        if (auto *e = qobject_cast<QLineEdit *>(c)) {
            e->setText(text);
        } else if (auto *box = qobject_cast<QComboBox *>(c)) {
            if (box->findText(text) >= 0)
                box->setCurrentIndex(box->findText(text));
            else if (box->isEditable())
                box->setEditText(text);
            else
                return false;
        } else if (auto *l = qobject_cast<QLabel *>(c)) {
            l->setText(text);
        } else {
            qWarning("cannot set %s in %s", qPrintable(name), qPrintable(window.objectName()));
            return false;
        }
    }
    return true;
}

// Opens the window named `button` through `table` as the program does, lets `change` alter it, closes it
// by its close box and opens it again: the window of the second opening, or null when the first stayed
// (a window that is not unloaded would show what the first visit left).
template <typename Change>
QWidget *reopened(frame::ToolWindowTable &table, const QString &button, Change change)
{
    if (!table.open(button))
        return nullptr;
    QPointer<QWidget> first = table.existingWindow(button);
    change(*first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (first)
        return nullptr;
    if (!table.open(button))
        return nullptr;
    return table.existingWindow(button);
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

// The base of a tool-window test: a fresh emulator and a context on it for every test function, message
// boxes answered in advance, and a check at the end that every box asked was looked at.
class ToolWindowTest : public QObject
{
protected:
    void startTerminal()
    {
        m_terminal = std::make_unique<ConnectedTerminal>();
        QVERIFY2(m_terminal->start(), qPrintable(m_terminal->error()));
        m_context = std::make_unique<frame::ToolContext>(m_terminal->access());
        m_boxes = MessageBoxes();
        m_boxes.install(*m_context);
    }

    void stopTerminal()
    {
        QCOMPARE(m_boxes.takeAsked(), QStringList());
        m_context.reset();
        m_terminal.reset();
    }

    // A window on the test's context that the test owns, even when closing would delete it.
    template <typename Window, typename... Args> std::unique_ptr<Window> ownedWindow(Args &&...args)
    {
        auto w = std::make_unique<Window>(*m_context, std::forward<Args>(args)...);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }

    OpList sent() { return m_terminal->requests().takeOps(); }
    terminal::TermCtl &control() { return m_terminal->access().control(); }

    std::unique_ptr<ConnectedTerminal> m_terminal;
    std::unique_ptr<frame::ToolContext> m_context;
    MessageBoxes m_boxes;
};

} // namespace kelvara::testsupport
