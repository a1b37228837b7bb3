#include "personalise/screensaverrequests.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::personalise {

qint32 leadingNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    const double value = m.captured(1).toDouble();
    if (!std::isfinite(value))
        return value < 0 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
    const double limited = std::clamp(value, double(std::numeric_limits<qint32>::min()),
                                      double(std::numeric_limits<qint32>::max()));
    return qint32(std::nearbyint(limited));
}

bool startRequest(terminal::TermCtl &control, QString &xml, const QString &name, qint32 terminal)
{
    return kelvara::terminal::startXmlRequest(control, xml, name, terminal);
}

bool fontDescription(terminal::TermCtl &control, const FontFields &fields, QString &xml)
{
    xml.clear();
    bool ok = control.XmlAddString(xml, QStringLiteral("FaceName"), kGlyphFaceName) &&
              control.XmlAddInt(xml, QStringLiteral("Height"), leadingNumber(fields.height)) &&
              control.XmlAddInt(xml, QStringLiteral("Width"), leadingNumber(fields.width)) &&
              control.XmlAddInt(xml, QStringLiteral("Weight"), leadingNumber(fields.weight)) &&
              control.XmlAddBoolean(xml, QStringLiteral("Italic"), fields.italic) &&
              control.XmlAddBoolean(xml, QStringLiteral("Underline"), fields.underline) &&
              control.XmlAddBoolean(xml, QStringLiteral("StrikeOut"), fields.strikeOut);
    if (ok && fields.debugOut && !fields.debugOutputFile.isEmpty())
        ok = control.XmlAddString(xml, QStringLiteral("DebugOut"), fields.debugOutputFile);
    return ok;
}

std::optional<qint32> parsedInt(terminal::TermCtl &control, const QString &xml, const QString &name)
{
    const qint32 value = control.XmlParseInt(xml, name);
    qint32 code = 0;
    control.GetLastError(code);
    if (code != 0)
        return std::nullopt;
    return value;
}

} // namespace kelvara::personalise
