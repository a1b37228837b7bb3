#pragma once

// Renders a text into the fixed-size 1-bit glyphs that a terminal shows as its sleep message. The
// terminal has no fonts of its own, so the PC draws every character with one of its fonts.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kelvara::terminal {

struct GlyphFont
{
    QString faceName;
    int height = 0; // character height in pixels; 0 = fill the glyph
    int width = 0;  // average character width in pixels; 0 = the face's natural width
    int weight = 0; // 1-1000, 400 normal, 700 bold; 0 = normal
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString debugOut; // when set, the rendered strip is also saved there as a BMP

    // Reads a font description message (FaceName, Height, Width, Weight, Italic, Underline, StrikeOut,
    // DebugOut, all optional); nothing when the text is not a message or a value has the wrong type.
    static std::optional<GlyphFont> fromXml(const QString &xml);
};

inline constexpr int kMaxGlyphSide = 64;
inline constexpr int kMaxGlyphMessage = 256;

struct GlyphStrip
{
    int count = 0;   // one glyph per character (Unicode code point) of the message
    QByteArray bits; // count glyphs, each `height` rows of ceil(width / 8) bytes, most significant bit first
};

enum class GlyphError
{
    None,
    InvalidArgument,
    NoGuiApplication
};

// Needs a QGuiApplication: only the GUI module knows the system's fonts.
std::optional<GlyphStrip> renderGlyphs(const QString &message, int width, int height, const GlyphFont &font,
                                       GlyphError *error);

} // namespace kelvara::terminal
