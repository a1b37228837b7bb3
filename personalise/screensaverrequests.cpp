/*
 * Builds the screen-saver requests through the control's XML calls, each of which appends to the
 * string passed in. Integer replies are read with a check of the control's last error.
 */
#include "personalise/screensaverrequests.h"

namespace kelvara::personalise {

bool startRequest(terminal::TermCtl &control, QString &xml, const QString &name, qint32 terminal)
{
    return kelvara::terminal::startXmlRequest(control, xml, name, terminal);
}

bool fontDescription(terminal::TermCtl &control, const FontFields &fields, QString &xml)
{
    xml.clear();
    // The description is emptied first, so each call builds it anew. The && chain stops at the
    // first refused element, leaving only the elements before it and returning false.
    bool ok = control.XmlAddString(xml, QStringLiteral("FaceName"), kGlyphFaceName) &&
              control.XmlAddInt(xml, QStringLiteral("Height"), fields.height) &&
              control.XmlAddInt(xml, QStringLiteral("Width"), fields.width) &&
              control.XmlAddInt(xml, QStringLiteral("Weight"), fields.weight) &&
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
    // XmlParseInt's result cannot tell a 0 from a missing element, so the last error decides. Any
    // nonzero code gives nothing.
    control.GetLastError(code);
    if (code != 0)
        return std::nullopt;
    return value;
}

} // namespace kelvara::personalise
