// The XML helpers of the terminal control. They work on text only and never touch the connection.

#include "terminal/glyphs.h"
#include "terminal/termctl.h"
#include "terminal/termctl_p.h"
#include "terminal/xmlmessage.h"

#include <algorithm>

namespace kelvara::terminal {

namespace {

// Appends one element; the text is left alone when it is not a message or the name is not usable.
bool append(TermCtlPrivate &d, QString &xml, const auto &addTo)
{
    // The text is parsed again on every call and written back only after addTo succeeded, so on
    // any failure xml stays exactly as it was. An empty or blank xml parses as an empty message,
    // and this is how a request is built up from nothing.
    auto message = XmlMessage::parse(xml);
    if (!message || !addTo(*message))
        return d.fail(InvalidParam);
    xml = message->toString();
    return d.succeed();
}

// Fails with InvalidParam when the text is not a message or has no element of that name. Success
// is left to the caller, which may still refuse the value afterwards.
std::optional<QString> elementText(TermCtlPrivate &d, const QString &xml, const QString &name)
{
    const auto message = XmlMessage::parse(xml);
    auto text = message ? message->text(name) : std::nullopt;
    if (!text)
        d.fail(InvalidParam);
    return text;
}

// 0 is also what every failure returns, so the result alone does not show that the element held 0.
qint32 parseInt(TermCtlPrivate &d, const QString &xml, const QString &name)
{
    const auto message = XmlMessage::parse(xml);
    const auto value = message ? message->toInt(name) : std::nullopt;
    if (!value) {
        d.fail(InvalidParam);
        return 0;
    }
    d.succeed();
    return *value;
}

} // namespace

bool TermCtl::XmlAddInt(QString &xml, const QString &name, qint32 value)
{
    return append(*d, xml, [&](XmlMessage &m) { return m.addInt(name, value); });
}

bool TermCtl::XmlAddLong(QString &xml, const QString &name, qint32 value)
{
    return append(*d, xml, [&](XmlMessage &m) { return m.addInt(name, value); });
}

bool TermCtl::XmlAddBoolean(QString &xml, const QString &name, bool value)
{
    return append(*d, xml, [&](XmlMessage &m) { return m.addBool(name, value); });
}

bool TermCtl::XmlAddString(QString &xml, const QString &name, const QString &value)
{
    return append(*d, xml, [&](XmlMessage &m) { return m.add(name, value); });
}

bool TermCtl::XmlAddStringEx(QString &xml, const QString &name, const QString &value)
{
    return append(*d, xml, [&](XmlMessage &m) { return m.add(name, value); });
}

bool TermCtl::XmlAddBytes(QString &xml, const QString &name, std::span<const quint8> bytes, qint32 count)
{
    // Only the first count bytes of the span are sent. A negative count, or one past the span's
    // end, is refused before anything is read. Example: a span of 8 with count 5 encodes the first
    // 5 bytes as Base64.
    if (count < 0 || size_t(count) > bytes.size())
        return d->fail(InvalidParam);
    const QByteArray data(reinterpret_cast<const char *>(bytes.data()), count);
    return append(*d, xml, [&](XmlMessage &m) { return m.addBytes(name, data); });
}

// Rendering needs the GUI module's fonts, so without a QGuiApplication this refuses with NonCarryOut
// rather than sending glyphs from some stand-in font the operator never chose. The program always runs
// with one; only a headless tool could meet the refusal.
bool TermCtl::XmlAddMessageGlyphs(QString &xml, const QString &message, qint32 glyphWidth, qint32 glyphHeight,
                                  const QString &fontDescription)
{
    const auto font = GlyphFont::fromXml(fontDescription);
    // Both the font and the message are checked before rendering, so bad input never costs a
    // render; append parses the text again below.
    if (!font || !XmlMessage::parse(xml))
        return d->fail(InvalidParam);
    GlyphError error = GlyphError::None;
    const auto strip = renderGlyphs(message, glyphWidth, glyphHeight, *font, &error);
    if (!strip)
        return d->fail(error == GlyphError::NoGuiApplication ? NonCarryOut : InvalidParam);
    // The five elements go in as one step: if any add fails, append leaves xml without any of
    // them.
    return append(*d, xml, [&](XmlMessage &m) {
        return m.add(QStringLiteral("MessageText"), message) &&
               m.addInt(QStringLiteral("GlyphWidth"), glyphWidth) &&
               m.addInt(QStringLiteral("GlyphHeight"), glyphHeight) &&
               m.addInt(QStringLiteral("GlyphCount"), strip->count) &&
               m.addBytes(QStringLiteral("Glyphs"), strip->bits);
    });
}

qint32 TermCtl::XmlParseInt(const QString &xml, const QString &name)
{
    return parseInt(*d, xml, name);
}

qint32 TermCtl::XmlParseLong(const QString &xml, const QString &name)
{
    return parseInt(*d, xml, name);
}

// value is assigned only on success; on failure it keeps what the caller had.
bool TermCtl::XmlParseString(const QString &xml, const QString &name, QString &value)
{
    const auto text = elementText(*d, xml, name);
    if (!text)
        return false;
    value = *text;
    return d->succeed();
}

bool TermCtl::XmlParseStringEx(const QString &xml, const QString &name, QString &value, qint32 maxLength)
{
    if (maxLength < 0)
        return d->fail(InvalidParam);
    auto text = elementText(*d, xml, name);
    if (!text)
        return false;
    // maxLength counts UTF-16 code units, not characters. Example: with maxLength 3, the text "ab"
    // followed by one character outside the basic plane is four units long and has a high
    // surrogate at index 2, so keep drops to 2 and the result is "ab".
    if (text->size() > maxLength) {
        qsizetype keep = maxLength;
        // Cutting between the two halves of a surrogate pair would leave half a character.
        if (keep > 0 && text->at(keep - 1).isHighSurrogate())
            --keep;
        text->truncate(keep);
    }
    value = *text;
    return d->succeed();
}

bool TermCtl::XmlParseBinary(const QString &xml, const QString &name, std::span<quint8> buffer, qint32 size)
{
    if (size < 0 || size_t(size) > buffer.size())
        return d->fail(InvalidParam);
    const auto message = XmlMessage::parse(xml);
    // A missing element and undecodable Base64 both fail as InvalidParam. Only a decoded value
    // longer than size fails as Memory, and no failure touches the buffer.
    if (!message || !message->text(name))
        return d->fail(InvalidParam);
    const auto bytes = message->toBytes(name);
    if (!bytes)
        return d->fail(InvalidParam);
    if (bytes->size() > size)
        return d->fail(Memory);
    // Bytes of the buffer past the decoded length keep their old contents.
    std::copy(bytes->cbegin(), bytes->cend(), buffer.begin());
    return d->succeed();
}

// Starts xml over as a request with three elements in this order. && stops at the first add that
// fails, and because each add is all-or-nothing, xml then holds only the elements added before it.
bool startXmlRequest(TermCtl &control, QString &xml, const QString &command, qint32 machineId)
{
    xml.clear();
    return control.XmlAddString(xml, QStringLiteral("REQUEST"), command) &&
           control.XmlAddString(xml, QStringLiteral("MSGTYPE"), QStringLiteral("request")) &&
           control.XmlAddInt(xml, QStringLiteral("MachineID"), machineId);
}

} // namespace kelvara::terminal
