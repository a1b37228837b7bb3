#include "schedules/numbertext.h"

#include <QLocale>
#include <cmath>

namespace kelvara::schedules {

std::optional<double> numberFromText(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 2147483647.0)
        return std::nullopt;
    return value;
}

std::optional<qint32> roundedInRange(const QString &text, qint32 min, qint32 max)
{
    const auto value = numberFromText(text);
    if (!value || *value < min || *value > max)
        return std::nullopt;
    // std::nearbyint rounds halves to even in the default rounding mode, as the terminal's tools always did.
    return qint32(std::nearbyint(*value));
}

} // namespace kelvara::schedules
