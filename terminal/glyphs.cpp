#include "terminal/glyphs.h"
#include "terminal/xmlmessage.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace kelvara::terminal {

std::optional<GlyphFont> GlyphFont::fromXml(const QString &xml)
{
    const auto message = XmlMessage::parse(xml);
    if (!message)
        return std::nullopt;
    GlyphFont font;
    font.faceName = message->text(QStringLiteral("FaceName")).value_or(QString());
    font.debugOut = message->text(QStringLiteral("DebugOut")).value_or(QString()).trimmed();

    const struct
    {
        const char *name;
        int *target;
    } numbers[] = {{"Height", &font.height}, {"Width", &font.width}, {"Weight", &font.weight}};
    for (const auto &n : numbers) {
        const QString name = QString::fromLatin1(n.name);
        if (!message->text(name))
            continue;
        const auto value = message->toInt(name);
        if (!value)
            return std::nullopt;
        *n.target = *value;
    }

    const struct
    {
        const char *name;
        bool *target;
    } flags[] = {{"Italic", &font.italic}, {"Underline", &font.underline}, {"StrikeOut", &font.strikeOut}};
    for (const auto &f : flags) {
        const QString name = QString::fromLatin1(f.name);
        if (!message->text(name))
            continue;
        const auto value = message->toBool(name);
        if (!value)
            return std::nullopt;
        *f.target = *value;
    }
    return font;
}

namespace {

QFont makeFont(const GlyphFont &description, int glyphHeight)
{
    QFont font = description.faceName.isEmpty() ? QFont() : QFont(description.faceName);
    // Windows font descriptions give a negative height for "character height without leading"; the sign
    // makes no visible difference at these sizes. The clamp keeps a silly height from costing much.
    const int height =
        description.height == 0 ? glyphHeight : qBound(1, qAbs(description.height), 4 * kMaxGlyphSide);
    font.setPixelSize(height);
    if (description.weight > 0)
        font.setWeight(QFont::Weight(qBound(1, description.weight, 1000)));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeOut);
    // Grey edge pixels would turn into random bits at the threshold; draw hard edges instead.
    font.setStyleStrategy(QFont::NoAntialias);
    if (description.width > 0) {
        const int natural = QFontMetrics(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(qBound(1, 100 * qMin(description.width, 4 * kMaxGlyphSide) / natural, 4000));
    }
    return font;
}

} // namespace

std::optional<GlyphStrip> renderGlyphs(const QString &message, int width, int height,
                                       const GlyphFont &description, GlyphError *error)
{
    const QList<uint> characters = message.toUcs4();
    if (width < 1 || width > kMaxGlyphSide || height < 1 || height > kMaxGlyphSide ||
        characters.size() > kMaxGlyphMessage) {
        *error = GlyphError::InvalidArgument;
        return std::nullopt;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        *error = GlyphError::NoGuiApplication;
        return std::nullopt;
    }

    GlyphStrip strip;
    strip.count = int(characters.size());
    if (characters.isEmpty()) {
        *error = GlyphError::None;
        return strip;
    }

    QImage image(width * strip.count, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(makeFont(description, height));
        painter.setPen(Qt::black);
        for (int i = 0; i < strip.count; ++i) {
            const QRect cell(i * width, 0, width, height);
            painter.setClipRect(cell);
            const char32_t codePoint = characters[i];
            painter.drawText(cell, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
        }
    }

    const int rowBytes = (width + 7) / 8;
    strip.bits = QByteArray(qsizetype(strip.count) * height * rowBytes, '\0');
    char *out = strip.bits.data();
    for (int i = 0; i < strip.count; ++i) {
        for (int y = 0; y < height; ++y, out += rowBytes) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y)) + i * width;
            for (int x = 0; x < width; ++x) {
                if (qGray(line[x]) < 128)
                    out[x / 8] = char(quint8(out[x / 8]) | (0x80u >> (x % 8)));
            }
        }
    }

    // The debug picture is a diagnostic aid for whoever tunes the font; failing to write it must not stop
    // the message from reaching the terminal.
    if (!description.debugOut.isEmpty() &&
        !image.convertToFormat(QImage::Format_Mono).save(description.debugOut, "BMP"))
        qWarning("Could not write the glyph debug picture to %s", qPrintable(description.debugOut));

    *error = GlyphError::None;
    return strip;
}

} // namespace kelvara::terminal
