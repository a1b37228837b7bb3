#include "frame/numberfield.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kelvara::frame {

QString numberRefusal(const QString &text, const QString &field, NumberRange range)
{
    return QStringLiteral("%1 must be a number from %2 to %3, not \"%4\".")
        .arg(field)
        .arg(range.min)
        .arg(range.max)
        .arg(text);
}

QString lengthRefusal(const QString &text, const QString &field, qsizetype limit)
{
    if (text.size() <= limit)
        return {};
    return QStringLiteral("%1 holds at most %2 characters, not %3; nothing was sent.")
        .arg(field)
        .arg(limit)
        .arg(text.size());
}

FieldNumber readNumberField(const QString &text, const QString &field, NumberRange range)
{
    // Spelled out rather than left to QLocale: it also takes exponents, "inf" and "nan".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    bool ok = decimal.match(trimmed).hasMatch();
    const double value = ok ? QLocale::c().toDouble(trimmed, &ok) : 0.0;
    if (!ok || !std::isfinite(value) || value < double(range.min) || value > double(range.max))
        return {std::nullopt, numberRefusal(text, field, range)};
    // std::nearbyint rounds halves to even in the default rounding mode.
    return {qint32(std::nearbyint(value)), {}};
}

} // namespace kelvara::frame
