#pragma once

#include "frame/toolwindow.h"

namespace kelvara::schedules {

// A control of a row of like controls, named "name(index)" as the terminal's tools name them.
template <typename W>
W *indexedWidget(QWidget *parent, const char *name, int index, const QString &caption = {})
{
    auto *widget = frame::namedWidget<W>(parent, name, caption);
    widget->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1StringView(name)).arg(index));
    return widget;
}

} // namespace kelvara::schedules
