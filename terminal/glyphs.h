#pragma once

// Renders a text into the fixed-size 1-bit glyphs that a terminal shows as its sleep message. The
// terminal has no fonts of its own, so the PC draws every character with one of its fonts.
//
// The terminal shows one glyph per character, side by side from the left. Drawing each character alone
// would show Arabic letters unjoined and in reverse and Thai marks beside their consonants, so the whole
// message is first laid out as one line (bidirectional order, joining, marks on their bases) and each
// character's part of that line is then cut into its cell, the cells in the line's visual order.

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
    int count = 0;   // one glyph per character (Unicode code point) of the message, in visual order
    QByteArray bits; // count glyphs, each `height` rows of ceil(width / 8) bytes, most significant bit first
};

enum class GlyphError
{
    None,
    InvalidArgument,
    NoGuiApplication,
    MissingGlyph // a character no installed font can draw
};

// The first character of `message` that no installed font can draw (Qt falls back from the described face
// to any installed font that has the character); nothing when all can be drawn. Needs a QGuiApplication;
// without one it finds nothing.
std::optional<char32_t> firstUndrawable(const QString &message, const GlyphFont &font);
// How a refusal names a character: U+0E01 "ก".
QString characterName(char32_t character);

// Needs a QGuiApplication: only the GUI module knows the system's fonts.
std::optional<GlyphStrip> renderGlyphs(const QString &message, int width, int height, const GlyphFont &font,
                                       GlyphError *error);

} // namespace kelvara::terminal
