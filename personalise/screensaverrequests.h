#pragma once

// The XML requests of the screen-saver window, built with the terminal control's XML operations: the
// common request header and the font description that the sleep message's glyphs are rendered with.

#include "terminal/termctl.h"

#include <QString>
#include <optional>

namespace kelvara::personalise {

// The face is always this one, whatever the window shows. Systems without it render with their
// metric-compatible substitute (Liberation Sans on Debian, from fonts-liberation2).
inline const QString kGlyphFaceName = QStringLiteral("Arial");

struct FontFields
{
    QString height;
    QString width;
    QString weight;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool debugOut = false;
    QString debugOutputFile;
};

// The leading number of a text, as the font fields are read: "20px" is 20, "abc" is 0; rounded to an
// integer (halves to even) and held within 32 bits.
qint32 leadingNumber(const QString &text);

// A new request: "REQUEST" = name, "MSGTYPE" = "request", "MachineID" = terminal. False when the control
// refused an element (its last error says why).
bool startRequest(terminal::TermCtl &control, QString &xml, const QString &name, qint32 terminal);

// FaceName, Height, Width, Weight, Italic, Underline, StrikeOut, and DebugOut only when the box is checked
// and the path is not empty.
bool fontDescription(terminal::TermCtl &control, const FontFields &fields, QString &xml);

// An integer element of a reply; nothing when the reply lacks it (XmlParseInt alone would give 0).
std::optional<qint32> parsedInt(terminal::TermCtl &control, const QString &xml, const QString &name);

} // namespace kelvara::personalise
