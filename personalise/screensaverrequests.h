#pragma once

// The XML requests of the screen-saver window, built with the terminal control's XML operations: the
// common request header and the font description that the sleep message's glyphs are rendered with.

#include "frame/numberfield.h"
#include "terminal/termctl.h"

#include <QString>
#include <optional>

namespace kelvara::personalise {

// The face is always this one, whatever the window shows. Systems without it render with their
// metric-compatible substitute (Liberation Sans on Debian, from fonts-liberation2).
inline const QString kGlyphFaceName = QStringLiteral("Arial");

// What the font fields may hold: the renderer draws no glyph side beyond 64 pixels, so four times that is
// already more than any glyph shows; a negative height is the Windows way to say "without leading".
inline constexpr frame::NumberRange kFontHeights{-256, 256};
inline constexpr frame::NumberRange kFontWidths{0, 256};
inline constexpr frame::NumberRange kFontWeights{0, 1000};

struct FontFields
{
    qint32 height = 0;
    qint32 width = 0;
    qint32 weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool debugOut = false;
    QString debugOutputFile;
};

// A new request: "REQUEST" = name, "MSGTYPE" = "request", "MachineID" = terminal. False when the control
// refused an element (its last error says why).
bool startRequest(terminal::TermCtl &control, QString &xml, const QString &name, qint32 terminal);

// FaceName, Height, Width, Weight, Italic, Underline, StrikeOut, and DebugOut only when the box is checked
// and the path is not empty.
bool fontDescription(terminal::TermCtl &control, const FontFields &fields, QString &xml);

// An integer element of a reply; nothing when the reply lacks it (XmlParseInt alone would give 0).
std::optional<qint32> parsedInt(terminal::TermCtl &control, const QString &xml, const QString &name);

} // namespace kelvara::personalise
