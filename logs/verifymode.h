#pragma once

// The terminal packs four things into an attendance record's verify mode: how the person was verified,
// the in/out state chosen on the keypad, the anti-passback state and the work code.

#include <QString>

namespace kelvara::logs {

struct VerifyMode
{
    qint32 kind = 0;
    qint32 inOut = 0;
    qint32 antiPassback = 0;
    qint32 workCode = 0;

    // With q = packed / 65536 and r = packed % 65536 (C++ division: truncated toward zero, remainder with
    // the sign of the dividend): kind = r % 256, in/out = r / 256, anti-passback = q % 4, work code = q / 4.
    // A negative value splits into negative parts rather than into the bits of its two's complement; the
    // texts below then find nothing for them, as they would for any other unknown value.
    static VerifyMode split(qint32 packed);

    friend bool operator==(const VerifyMode &, const VerifyMode &) = default;
};

// "FP", "Card+Pwd", ... and "--" for a kind without a name.
QString verifyKindText(qint32 kind);
// The kind text, the in/out suffix for the kinds that have one ("_DutyOff") and the anti-passback
// suffix ("(AP_In)"): "FP_DutyOff(AP_In)".
QString verifyModeText(const VerifyMode &mode);
QString verifyModeText(qint32 packed);

} // namespace kelvara::logs
