/*
 * Reads and writes a flat XML message: one Message root whose direct children each carry only
 * text, kept as an ordered list of name and text pairs. parse builds the list, the add methods
 * check name and text before appending, toString writes the list back, and the typed getters read
 * the first element with a given name.
 */
#include "terminal/xmlmessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kelvara::terminal {

namespace {
const QString kRoot = QStringLiteral("Message");
}

std::optional<XmlMessage> XmlMessage::parse(const QString &xml)
{
    XmlMessage message;
    // Blank input gives an empty message rather than a failure, so callers can build a message up
    // from an empty string.
    if (xml.trimmed().isEmpty())
        return message;

    QXmlStreamReader reader(xml);
    int depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                // Only one root, named Message, is accepted.
                if (reader.name() != kRoot || sawRoot)
                    return std::nullopt;
                sawRoot = true;
            } else if (depth == 2) {
                const QString name = reader.name().toString();
                // readElementText fails on child elements: the message is flat.
                const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                if (reader.hasError())
                    return std::nullopt;
                message.m_elements.append({name, text});
                // readElementText has already consumed the child's end element, so that EndElement
                // never reaches the switch and depth is lowered here instead.
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between children is allowed, so indented input parses; any other text
            // directly inside the root is rejected.
            if (depth == 1 && !reader.isWhitespace())
                return std::nullopt; // loose text between elements
            break;
        default:
            break;
        }
    }
    // hasError catches truncated or malformed input, and sawRoot rejects input with no root, such
    // as a lone comment.
    if (reader.hasError() || !sawRoot)
        return std::nullopt;
    return message;
}

bool XmlMessage::isValidName(const QString &name)
{
    // Names have 1 to 128 characters, start with a letter or underscore, never start with "xml" in
    // any case, and contain no colon. Example: "Glyph-1" passes; "2nd" and "XMLData" fail.
    if (name.isEmpty() || name.size() > 128)
        return false;
    const QChar first = name.front();
    if (!(first.isLetter() || first == u'_') || name.startsWith(u"xml", Qt::CaseInsensitive))
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

bool XmlMessage::isValidText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Refuses control characters other than tab, line feed and carriage return, as well as
        // U+FFFE, U+FFFF and any unpaired surrogate. Example: "a" followed by a lone high
        // surrogate fails at the end check.
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        }
    }
    return true;
}

QString XmlMessage::toString() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(kRoot);
    for (const Element &e : m_elements) {
        if (!e.text.contains(u'\r')) {
            writer.writeTextElement(e.name, e.text);
            continue;
        }
        // A reader turns a raw carriage return into a line feed; only the character reference keeps it.
        writer.writeStartElement(e.name);
        // Example: "a", two carriage returns, "b" splits into "a", "" and "b" and is written as a,
        // &#13;, &#13;, b; an empty piece writes nothing.
        const QStringList lines = e.text.split(u'\r');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                writer.writeEntityReference(QStringLiteral("#13"));
            if (!lines.at(i).isEmpty())
                writer.writeCharacters(lines.at(i));
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

bool XmlMessage::add(const QString &name, const QString &text)
{
    if (!isValidName(name) || !isValidText(text))
        return false;
    // An existing name is appended again rather than replaced, and text returns the first match,
    // so a repeated add does not change what is read back.
    m_elements.append({name, text});
    return true;
}

bool XmlMessage::addBool(const QString &name, bool value)
{
    return add(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool XmlMessage::addBytes(const QString &name, const QByteArray &bytes)
{
    // Base64 output is plain ASCII, so reading it as Latin-1 loses nothing.
    return add(name, QString::fromLatin1(bytes.toBase64()));
}

std::optional<QString> XmlMessage::text(const QString &name) const
{
    for (const Element &e : m_elements) {
        if (e.name == name)
            return e.text;
    }
    return std::nullopt;
}

std::optional<qint32> XmlMessage::toInt(const QString &name) const
{
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    bool ok = false;
    // Reads base 10 after trimming; anything out of qint32 range or containing another character
    // fails. Example: " 42 " gives 42, and "4.2" gives none.
    const qint32 v = t->trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(v) : std::nullopt;
}

std::optional<bool> XmlMessage::toBool(const QString &name) const
{
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    const QString v = t->trimmed().toLower();
    // Case-insensitive after trimming, so "TRUE" and "1" both read as true.
    if (v == u"true" || v == u"1")
        return true;
    if (v == u"false" || v == u"0")
        return false;
    return std::nullopt;
}

std::optional<QByteArray> XmlMessage::toBytes(const QString &name) const
{
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(t->trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace kelvara::terminal
