/*
 * Turns an attendance record's packed verify mode into its display text. split breaks the number
 * into four parts, and the kind is looked up in a name table. The in/out and anti-passback
 * suffixes are added only where the kind and the value allow them. Lookups are linear scans over
 * small constant tables, and an unknown kind or an out-of-range part falls back to "--" or to no
 * suffix.
 */
#include "logs/verifymode.h"

#include <array>
#include <utility>

namespace kelvara::logs {

namespace {

struct KindText
{
    qint32 kind;
    const char *text;
};

// Several kinds share one text, and a kind not listed here shows as "--". The lookup takes the
// first entry that matches.
constexpr KindText kKindTexts[] = {
    {0, "FP+ID"},         {1, "FP"},
    {51, "FP"},           {101, "FP"},
    {151, "FP"},          {2, "Password"},
    {52, "Password"},     {53, "Password"},
    {102, "Password"},    {103, "Password"},
    {152, "Password"},    {153, "Password"},
    {3, "Card"},          {4, "FP+Card"},
    {5, "FP+Pwd"},        {6, "Card+Pwd"},
    {7, "FP+Card+Pwd"},   {10, "Hand Lock"},
    {11, "Prog Lock"},    {12, "Prog Open"},
    {13, "Prog Close"},   {14, "Auto Recover"},
    {20, "Lock Over"},    {21, "Illegal Open"},
    {22, "Duress alarm"}, {23, "Tamper detect"},
};

// Indexed by the in/out part: 0 gives "_DutyOn" and 5 gives "_GoOut". Any other value adds
// nothing.
constexpr std::array kInOutSuffixes = {"_DutyOn", "_DutyOff", "_OverOn", "_OverOff", "_GoIn", "_GoOut"};

// The kinds a person verifies with carry the keypad's in/out state; door and alarm kinds do not.
constexpr std::pair<qint32, qint32> kKindsWithInOut[] = {{0, 7}, {51, 53}, {101, 103}, {151, 153}};

bool carriesInOut(qint32 kind)
{
    // The ranges are inclusive: kind 7 carries the in/out state, and kind 10 does not.
    for (const auto &[first, last] : kKindsWithInOut) {
        if (kind >= first && kind <= last)
            return true;
    }
    return false;
}

} // namespace

VerifyMode VerifyMode::split(qint32 packed)
{
    const qint32 q = packed / 65536;
    const qint32 r = packed % 65536;
    // Example: packed 131333 gives q 2 and r 261, so kind 5, in/out 1, anti-passback 2 and work
    // code 0. verifyModeText shows this as "FP+Pwd_DutyOff(AP_Out)".
    return {r % 256, r / 256, q % 4, q / 4};
}

QString verifyKindText(qint32 kind)
{
    for (const KindText &entry : kKindTexts) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("--");
}

QString verifyModeText(const VerifyMode &mode)
{
    QString text = verifyKindText(mode.kind);
    // The bounds check keeps a negative or too large in/out part from indexing past the suffix
    // table. The work code never appears in the text.
    if (carriesInOut(mode.kind) && mode.inOut >= 0 && mode.inOut < qint32(kInOutSuffixes.size()))
        text += QLatin1StringView(kInOutSuffixes[size_t(mode.inOut)]);
    if (mode.antiPassback == 1)
        text += QStringLiteral("(AP_In)");
    else if (mode.antiPassback == 2)
        text += QStringLiteral("(AP_Out)");
    return text;
}

QString verifyModeText(qint32 packed)
{
    return verifyModeText(VerifyMode::split(packed));
}

} // namespace kelvara::logs
