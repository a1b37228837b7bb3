/*
 * Turns terminal values into display lines, and operator text into values to write, using fixed
 * tables indexed by the 1-based setting or state number. statusLine and settingLine look up index
 * − 1 after a range check. settingLine also picks, per setting, whether the value is shown as a
 * number, as an address through LongToIP, or not at all. settingValue goes the other way, parsing
 * addresses for settings 20 and 23 and numbers for the rest, while the clock helpers format a
 * terminal time and compare it with the PC's.
 */
#include "sysinfo/terminaltexts.h"

#include "frame/numberfield.h"

#include "sysinfo/ipaddress.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <limits>

namespace kelvara::sysinfo {

namespace {

constexpr const char *kStatusTexts[kStatusCount] = {
    "(1) = Manager count = ", "(2) = User count = ", "(3) = Fp count = ",   "(4) = Password count = ",
    "(5) = SLog count = ",    "(6) = GLog count = ", "(7) = Card count = ", "(8) = Alarm status = ",
};

// How settingLine renders a setting's value; each kSettingTexts entry carries one.
enum class Shown
{
    Number,
    Address,
    Nothing,
};

struct SettingText
{
    const char *text;
    Shown shown;
};

constexpr SettingText kSettingTexts[kSettingCount] = {
    {"(1) = ManagerCount = ", Shown::Number},
    {"(2) = Device ID = ", Shown::Number},
    {"(3) = Language = ", Shown::Number},
    {"(4) = PowerOffTime = ", Shown::Number},
    {"(5) = Lock release time = ", Shown::Number},
    {"(6) = GLogWarning = ", Shown::Number},
    {"(7) = SLogWarning = ", Shown::Number},
    {"(8) = ReVerifyTime = ", Shown::Number},
    {"(9) = Baudrate = ", Shown::Number},
    {"(10) = Parity check = ", Shown::Number},
    {"(11) = Stop bit = ", Shown::Number},
    {"(12) = Date Seperator = ", Shown::Number},
    {"(13) = Identificatin mode = ", Shown::Number},
    {"(14) = LockOperate = ", Shown::Number},
    {"(15) = Door sensor type = ", Shown::Number},
    {"(16) = Door open time limit = ", Shown::Number},
    {"(17) = Anti-pass = ", Shown::Number},
    {"(18) = Auto sleep time = ", Shown::Number},
    {"(19) = Daylight offset = ", Shown::Number},
    {"(20) = UDP Server = ", Shown::Address},
    {"(21) = DHCP Use = ", Shown::Number},
    {"(22) = NOT SUPPORTED = ", Shown::Nothing},
    {"(23) = Manager PC IP Address = ", Shown::Address},
    {"(24) = Event Send Type = ", Shown::Number},
};

// These two match the Shown::Address entries in kSettingTexts, so reading and writing an address
// use the same setting numbers.
constexpr qint32 kUdpServerSetting = 20;
constexpr qint32 kManagerPcSetting = 23;

constexpr const char *kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

constexpr DoorCommand kDoorCommands[] = {
    {1, "cmdUncondOpen", "Uncond Open", "Uncond Door Open Success!"},
    {2, "cmdUncondClose", "Uncond Close", "Uncond Door Close Success!"},
    {3, "cmdDoorOpen", "Door Open", "Door Open Success!"},
    {4, "cmdAutoRecover", "Auto Recover", "Auto Recover Success!"},
    {5, "cmdRestart", "Reboot", "Reboot Success!"},
    {6, "cmdWarnCancel", "Warn Cancel", "Warning cancel Success!"},
};

constexpr const char *kDoorStates[] = {
    "Uncond Door Open State!", "Uncond Door Close State!", "Door Open State!", "Auto Recover State!",
    "Door Close State!",       "Watching for Close!",      "Illegal open!"};

// Splits a second count into its nonzero units. For example, 3725 gives "1 h 2 min 5 s", 86400
// gives "1 d", and 0 gives an empty string.
QString duration(qint64 seconds)
{
    QStringList parts;
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds % 86400 / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    if (days)
        parts << QStringLiteral("%1 d").arg(days);
    if (hours)
        parts << QStringLiteral("%1 h").arg(hours);
    if (minutes)
        parts << QStringLiteral("%1 min").arg(minutes);
    if (seconds % 60)
        parts << QStringLiteral("%1 s").arg(seconds % 60);
    return parts.join(u' ');
}

} // namespace

std::optional<QString> statusLine(qint32 index, qint32 value)
{
    if (index < 1 || index > kStatusCount)
        return std::nullopt;
    return QString::fromLatin1(kStatusTexts[index - 1]) + QString::number(value);
}

QString settingLine(qint32 index, qint32 value)
{
    if (index < 1 || index > kSettingCount)
        return {};
    const SettingText &s = kSettingTexts[index - 1];
    const QString text = QString::fromLatin1(s.text);
    switch (s.shown) {
    case Shown::Number:
        return text + QString::number(value);
    case Shown::Address:
        return text + LongToIP(value);
    case Shown::Nothing:
        return text;
    }
    // Only reached for a Shown value outside the enum, in which case the text alone is returned.
    return text;
}

SettingValue settingValue(qint32 index, const QString &text)
{
    // Setting 20 accepts whatever IPToLong gives, 0 included, with no refusal.
    if (index == kUdpServerSetting)
        return {IPToLong(text), {}};
    if (index == kManagerPcSetting) {
        const qint32 address = IPToLong(text);
        if (address == 0)
            return {std::nullopt, QStringLiteral("Incorrect IP Address!")};
        return {address, {}};
    }
    const frame::FieldNumber number = frame::readNumberField(text, QStringLiteral("Status Value"));
    return {number.value, number.refusal};
}

QString dayName(qint32 dayOfWeek)
{
    // Because 0 maps to 7, both 0 and 7 give "Saturday".
    if (dayOfWeek == 0)
        dayOfWeek = 7;
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return QString::fromLatin1(kDayNames[dayOfWeek - 1]);
}

QString clockLine(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute, qint32 dayOfWeek)
{
    return QStringLiteral("Date = %1/%2/%3 , %4 , Time = %5:%6")
        .arg(year)
        .arg(month)
        .arg(day)
        .arg(dayName(dayOfWeek))
        .arg(hour)
        .arg(minute, 2, 10, QLatin1Char('0'));
}

QString clockDrift(const QDateTime &terminalTime, const QDateTime &pcTime)
{
    if (!terminalTime.isValid() || !pcTime.isValid())
        return {};
    // Positive when the terminal is later than the PC: terminal 10:05:00 against PC 10:00:00 gives
    // 300, shown as "5 min ahead of". A difference of 60 seconds or less either way gives nothing.
    const qint64 drift = pcTime.secsTo(terminalTime);
    if (std::abs(drift) <= 60)
        return {};
    return QStringLiteral("Terminal clock is %1 %2 this PC!")
        .arg(duration(std::abs(drift)), drift > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"));
}

std::span<const DoorCommand> doorCommands()
{
    return kDoorCommands;
}

QString doorStateText(qint32 state)
{
    // Seven states: 1 gives "Uncond Door Open State!" and 7 gives "Illegal open!". Values 0, 8 and
    // negatives give the fallback.
    if (state < 1 || state > qint32(std::size(kDoorStates)))
        return QStringLiteral("User State !");
    return QString::fromLatin1(kDoorStates[state - 1]);
}

} // namespace kelvara::sysinfo
