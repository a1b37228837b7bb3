#include "terminal/glyphs.h"
#include "terminal/xmlmessage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

bool hasInk(char32_t character)
{
    // Spaces, controls and format characters (joiners, direction marks) draw nothing, so no font needs a
    // glyph for them.
    switch (QChar::category(character)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return false;
    default:
        return true;
    }
}

bool isGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

constexpr qreal kUnboundedLineWidth = 1e6;

// The message as one line, in the font, with the direction its first strong character gives it.
struct LaidOutLine
{
    explicit LaidOutLine(const QString &text, const QFont &font) : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        // Left even for right-to-left text, so the line starts at x = 0 whatever its direction.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(kUnboundedLineWidth);
        layout.endLayout();
    }

    bool drawsEveryGlyph() const
    {
        const QList<QGlyphRun> runs = layout.glyphRuns();
        return std::none_of(runs.begin(), runs.end(), [](const QGlyphRun &run) {
            return run.glyphIndexes().contains(0u); // glyph 0 is the font's "missing" box
        });
    }

    QTextLayout layout;
    QTextLine line;
};

// A character's place in the laid-out line: its cell goes where its part of the line is.
struct CharacterSpan
{
    qsizetype index = 0; // of the code point in the message
    qreal left = 0;
    qreal right = 0;
    bool joins = false; // an Arabic-style joining letter: stretched across its cell so the joins meet
};

} // namespace

std::optional<char32_t> firstUndrawable(const QString &message, const GlyphFont &description)
{
    if (!isGuiApplication() || message.isEmpty())
        return std::nullopt;
    const LaidOutLine whole(message, makeFont(description, kMaxGlyphSide));
    if (whole.drawsEveryGlyph())
        return std::nullopt;
    // Which character it was: the first one that no installed family has.
    QList<QFontMetrics> families;
    const QStringList names = QFontDatabase::families();
    for (const QString &name : names)
        families.append(QFontMetrics(QFont(name)));
    for (const char32_t character : message.toUcs4()) {
        if (!hasInk(character))
            continue;
        if (std::none_of(families.begin(), families.end(),
                         [character](const QFontMetrics &m) { return m.inFontUcs4(character); }))
            return character;
    }
    return std::nullopt; // the shaping of a sequence, not a character, had no glyph: draw what there is
}

QString characterName(char32_t character)
{
    return QStringLiteral("U+%1 \"%2\"")
        .arg(quint32(character), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(QString::fromUcs4(&character, 1));
}

std::optional<GlyphStrip> renderGlyphs(const QString &message, int width, int height,
                                       const GlyphFont &description, GlyphError *error)
{
    const QList<uint> characters = message.toUcs4();
    if (width < 1 || width > kMaxGlyphSide || height < 1 || height > kMaxGlyphSide ||
        characters.size() > kMaxGlyphMessage) {
        *error = GlyphError::InvalidArgument;
        return std::nullopt;
    }
    if (!isGuiApplication()) {
        *error = GlyphError::NoGuiApplication;
        return std::nullopt;
    }

    GlyphStrip strip;
    strip.count = int(characters.size());
    if (characters.isEmpty()) {
        *error = GlyphError::None;
        return strip;
    }
    if (firstUndrawable(message, description)) {
        *error = GlyphError::MissingGlyph;
        return std::nullopt;
    }

    const QFont font = makeFont(description, height);
    const LaidOutLine laid(message, font);
    const QTextLine &line = laid.line;

    // Each character's part of the line. A character inside a cluster (a mark on its base) shares its
    // base's part, which already shows it; its own cell stays blank, just right of the base's.
    std::vector<CharacterSpan> spans;
    spans.reserve(size_t(strip.count));
    qsizetype utf16 = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        CharacterSpan span{i, 0, 0, false};
        if (laid.layout.isValidCursorPosition(int(utf16)) || spans.empty()) {
            int leading = int(utf16), trailing = int(utf16);
            const qreal a = line.cursorToX(&leading, QTextLine::Leading);
            const qreal b = line.cursorToX(&trailing, QTextLine::Trailing);
            span.left = std::min(a, b);
            span.right = std::max(a, b);
            const QChar::JoiningType joining = QChar::joiningType(character);
            span.joins = joining == QChar::Joining_Dual || joining == QChar::Joining_Right ||
                         joining == QChar::Joining_Left || joining == QChar::Joining_Causing;
        } else {
            span.left = span.right = spans.back().right;
        }
        spans.push_back(span);
        utf16 += QChar::requiresSurrogates(character) ? 2 : 1;
    }
    std::stable_sort(spans.begin(), spans.end(), [](const CharacterSpan &x, const CharacterSpan &y) {
        return x.left + x.right < y.left + y.right;
    });

    // The line drawn once, vertically centred in the glyph height as a single character always was, with
    // a margin for ink beyond the first and last cursor positions.
    constexpr int kMargin = 4;
    qreal lineLeft = spans.front().left;
    qreal lineRight = spans.front().right;
    for (const CharacterSpan &span : spans) {
        lineLeft = std::min(lineLeft, span.left);
        lineRight = std::max(lineRight, span.right);
    }
    const int lineWidth = int(std::ceil(lineRight - lineLeft)) + 2 * kMargin;
    QImage lineImage(qMax(1, lineWidth), height, QImage::Format_RGB32);
    lineImage.fill(Qt::white);
    {
        QPainter painter(&lineImage);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(Qt::black);
        line.draw(&painter, QPointF(kMargin - lineLeft, (height - line.height()) / 2));
    }
    for (CharacterSpan &span : spans) {
        span.left += kMargin - lineLeft;
        span.right += kMargin - lineLeft;
    }

    QImage image(width * strip.count, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        for (int cell = 0; cell < strip.count; ++cell) {
            const CharacterSpan &span = spans[size_t(cell)];
            const int left = int(std::floor(span.left));
            const int right = int(std::ceil(span.right));
            if (right <= left)
                continue;
            const QRect source(left, 0, right - left, height);
            const QRect target(cell * width, 0, width, height);
            if (span.joins) {
                painter.drawImage(target, lineImage, source);
            } else {
                // Centred, and cut at the cell's edges when wider, as a single character always was.
                painter.setClipRect(target);
                painter.drawImage(QPoint(target.x() + (width - source.width()) / 2, 0), lineImage, source);
                painter.setClipping(false);
            }
        }
    }

    const int rowBytes = (width + 7) / 8;
    strip.bits = QByteArray(qsizetype(strip.count) * height * rowBytes, '\0');
    char *out = strip.bits.data();
    for (int i = 0; i < strip.count; ++i) {
        for (int y = 0; y < height; ++y, out += rowBytes) {
            const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y)) + i * width;
            for (int x = 0; x < width; ++x) {
                if (qGray(pixels[x]) < 128)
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
