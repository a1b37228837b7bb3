#pragma once

// The XML texts that requests, replies and events are made of:
//   <Message><REQUEST>GetUserPhotoData</REQUEST><MSGTYPE>request</MSGTYPE>...</Message>
// A flat list of named elements holding text; numbers in decimal, Booleans as "true"/"false", bytes
// in base64. Both the terminal control and the terminal read and write them through this one class.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kelvara::terminal {

class XmlMessage
{
public:
    struct Element
    {
        QString name;
        QString text;
    };

    // Empty text is an empty message. Text that is not a well-formed message gives nothing.
    static std::optional<XmlMessage> parse(const QString &xml);
    static bool isValidName(const QString &name);
    // Whether XML can carry the text at all: control characters other than tab, line feed and carriage
    // return, U+FFFE, U+FFFF and unpaired surrogates have no representation in it.
    static bool isValidText(const QString &text);

    QString toString() const;
    bool isEmpty() const { return m_elements.isEmpty(); }
    const QList<Element> &elements() const { return m_elements; }

    // Appending fails for a name that is not a valid XML element name and for text XML cannot carry.
    bool add(const QString &name, const QString &text);
    bool addInt(const QString &name, qint32 value) { return add(name, QString::number(value)); }
    bool addBool(const QString &name, bool value);
    bool addBytes(const QString &name, const QByteArray &bytes);

    std::optional<QString> text(const QString &name) const; // first element of that name
    std::optional<qint32> toInt(const QString &name) const;  // nothing when absent or not a 32-bit number
    std::optional<bool> toBool(const QString &name) const;   // "true"/"false"/"1"/"0"
    std::optional<QByteArray> toBytes(const QString &name) const; // nothing when absent or not base64

private:
    QList<Element> m_elements;
};

} // namespace kelvara::terminal
