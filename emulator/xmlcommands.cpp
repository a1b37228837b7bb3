/*
 * Runs the XML-framed commands. executeXmlCommand parses the request text and checks that it is a
 * request addressed to this terminal's device ID. It then finds the handler whose name equals the
 * REQUEST element in a fixed table. Each handler reads its elements, calls TerminalMemory and adds
 * its own fields to a reply that already carries RESPONSE, MSGTYPE and MachineID. A handler error
 * is returned as is and the reply is dropped, so replyText is written only on success.
 */
#include "emulator/xmlcommands.h"

#include "emulator/terminalmemory.h"

#include "terminal/xmlmessage.h"

namespace kelvara::emulator {

using terminal::ErrorCode;
using terminal::InvalidParam;
using terminal::NonCarryOut;
using terminal::Success;
using terminal::XmlMessage;

namespace {

using Command = ErrorCode (*)(TerminalMemory &, const XmlMessage &request, XmlMessage &reply);

ErrorCode getUserPhoto(TerminalMemory &memory, const XmlMessage &request, XmlMessage &reply)
{
    // A UserID that yields no integer is InvalidParam; an unknown user gets TerminalMemory's own
    // code.
    const auto user = request.toInt(QStringLiteral("UserID"));
    if (!user)
        return InvalidParam;
    QByteArray photo;
    if (const ErrorCode e = memory.userPhoto(*user, photo); e != Success)
        return e;
    reply.addBytes(QStringLiteral("PhotoData"), photo);
    return Success;
}

ErrorCode setUserPhoto(TerminalMemory &memory, const XmlMessage &request, XmlMessage &)
{
    const auto user = request.toInt(QStringLiteral("UserID"));
    if (!user)
        return InvalidParam;
    // An absent PhotoData element means delete. One that is present but empty, undecodable or over
    // kMaxPhotoSize is refused, so an empty element cannot be used to delete.
    if (!request.text(QStringLiteral("PhotoData")))
        return memory.setUserPhoto(*user, {}); // no photo data: delete
    const auto photo = request.toBytes(QStringLiteral("PhotoData"));
    if (!photo || photo->isEmpty() || photo->size() > kMaxPhotoSize)
        return InvalidParam;
    return memory.setUserPhoto(*user, *photo);
}

ErrorCode getGLogPhoto(TerminalMemory &memory, const XmlMessage &request, XmlMessage &reply)
{
    const auto position = request.toInt(QStringLiteral("PhotoPos"));
    if (!position)
        return InvalidParam;
    // The position is passed on unchecked; an empty result, whatever its cause, becomes
    // NonCarryOut.
    const auto photo = memory.logs().attendancePhoto(*position);
    if (!photo)
        return NonCarryOut;
    reply.addBytes(QStringLiteral("PhotoData"), *photo);
    return Success;
}

ErrorCode setGLogSearchRange(TerminalMemory &memory, const XmlMessage &request, XmlMessage &)
{
    const auto use = request.toBool(QStringLiteral("UseSearchRange"));
    if (!use)
        return InvalidParam;
    // UseSearchRange false removes the range without reading any date elements; a missing flag is
    // InvalidParam.
    if (!*use) {
        memory.logs().setSearchRange(std::nullopt);
        return Success;
    }
    // Builds a date from <prefix>Year, <prefix>Month and <prefix>Date. A missing element gives a
    // null QDate and an impossible one, such as month 13, an invalid one, and both are refused
    // below.
    const auto date = [&request](const char *prefix) {
        const auto y = request.toInt(QStringLiteral("%1Year").arg(QLatin1StringView(prefix)));
        const auto m = request.toInt(QStringLiteral("%1Month").arg(QLatin1StringView(prefix)));
        const auto d = request.toInt(QStringLiteral("%1Date").arg(QLatin1StringView(prefix)));
        return y && m && d ? QDate(*y, *m, *d) : QDate();
    };
    const DateRange range{date("Start"), date("End")};
    // Equal start and end are accepted as a one-day range; only a reversed range is refused.
    if (!range.first.isValid() || !range.last.isValid() || range.first > range.last)
        return InvalidParam;
    memory.logs().setSearchRange(range);
    return Success;
}

ErrorCode getCustomerInfo(TerminalMemory &memory, const XmlMessage &, XmlMessage &reply)
{
    reply.add(QStringLiteral("CompanyName"), memory.companyName());
    reply.add(QStringLiteral("CustomerName"), memory.customerName());
    return Success;
}

ErrorCode setCustomerInfo(TerminalMemory &memory, const XmlMessage &request, XmlMessage &)
{
    const auto company = request.text(QStringLiteral("CompanyName"));
    const auto customer = request.text(QStringLiteral("CustomerName"));
    // Both elements must be present; their contents are judged only by TerminalMemory.
    if (!company || !customer)
        return InvalidParam;
    return memory.setCustomerInfo(*company, *customer);
}

ErrorCode getGlyphSize(TerminalMemory &, const XmlMessage &, XmlMessage &reply)
{
    // Reports the fixed 16 x 24 glyph cell, not the size of any stored message.
    reply.addInt(QStringLiteral("Width"), TerminalMemory::kGlyphWidth);
    reply.addInt(QStringLiteral("Height"), TerminalMemory::kGlyphHeight);
    return Success;
}

ErrorCode getSleepMessage(TerminalMemory &memory, const XmlMessage &, XmlMessage &reply)
{
    reply.add(QStringLiteral("SleepMessage"), memory.sleepMessage());
    return Success;
}

ErrorCode setSleepMessage(TerminalMemory &memory, const XmlMessage &request, XmlMessage &)
{
    const auto text = request.text(QStringLiteral("MessageText"));
    const auto width = request.toInt(QStringLiteral("GlyphWidth"));
    const auto height = request.toInt(QStringLiteral("GlyphHeight"));
    const auto count = request.toInt(QStringLiteral("GlyphCount"));
    const auto glyphs = request.toBytes(QStringLiteral("Glyphs"));
    if (!text || !width || !height || !count || !glyphs)
        return InvalidParam;
    // All five elements are required; whether width, height, count and glyph bytes agree is left
    // to TerminalMemory::setSleepMessage.
    return memory.setSleepMessage({*text, *width, *height, *count, *glyphs});
}

struct CommandEntry
{
    const char *name;
    Command run;
};

// Names are matched exactly and case-sensitively against REQUEST; a name not listed here yields
// NonCarryOut.
const CommandEntry kCommands[] = {
    {"GetUserPhotoData", getUserPhoto},
    {"SetUserPhotoData", setUserPhoto},
    {"GetGLogPhotoData", getGLogPhoto},
    {"SetGLogSearchRange", setGLogSearchRange},
    {"GetCustomerInfo", getCustomerInfo},
    {"SetCustomerInfo", setCustomerInfo},
    {"GetSleepMsgGlyphSize", getGlyphSize},
    {"GetSleepMessage", getSleepMessage},
    {"SetSleepMessage", setSleepMessage},
};

} // namespace

ErrorCode executeXmlCommand(TerminalMemory &memory, const QString &requestText, QString &replyText)
{
    const auto request = XmlMessage::parse(requestText);
    if (!request)
        return InvalidParam;
    const auto command = request->text(QStringLiteral("REQUEST"));
    const auto machine = request->toInt(QStringLiteral("MachineID"));
    // MSGTYPE must be exactly request and MachineID must equal deviceId(), so a message for
    // another terminal is refused before any command is looked up.
    if (!command || request->text(QStringLiteral("MSGTYPE")) != QStringLiteral("request") || !machine
        || *machine != memory.deviceId())
        return InvalidParam;
    for (const CommandEntry &entry : kCommands) {
        if (*command != QLatin1StringView(entry.name))
            continue;
        XmlMessage reply;
        // The reply echoes the command name and this terminal's device ID ahead of the handler's
        // own fields.
        reply.add(QStringLiteral("RESPONSE"), *command);
        reply.add(QStringLiteral("MSGTYPE"), QStringLiteral("response"));
        reply.addInt(QStringLiteral("MachineID"), memory.deviceId());
        if (const ErrorCode e = entry.run(memory, *request, reply); e != Success)
            return e;
        replyText = reply.toString();
        return Success;
    }
    return NonCarryOut;
}

} // namespace kelvara::emulator
