#pragma once

// The database form of a fingerprint template: 354 signed values as 1771 bytes, five per value (a sign
// byte, 1 for zero or positive and 0 for negative, then the magnitude most significant byte first) and a
// last byte that is always zero. Blocks written by older copies of the program use the same layout, so a
// saved database can be written back to any terminal.

#include "seams/checked.h"
#include "terminal/termctl.h"

#include <QByteArray>

namespace kelvara::enrolment {

inline constexpr int kTemplateBlockSize = 1771;
// The bytes a block needs to be decoded; the trailing zero byte carries nothing.
inline constexpr int kTemplateBytesUsed = 1770;

QByteArray encodeTemplate(const terminal::EnrollTemplate &values);

// Refused for a block too short to hold every value or for a magnitude beyond 32 bits (a damaged row):
// sending such a row would put someone else's template, or garbage, under this user.
seams::Checked<terminal::EnrollTemplate> decodeTemplate(const QByteArray &block);

} // namespace kelvara::enrolment
