/*
 * Converts fingerprint templates between the terminal's array of signed values and the fixed-size
 * byte block kept in the database, five bytes per value. Encoding cannot fail. Decoding refuses a
 * short block or an oversized magnitude rather than building a template from it.
 */
#include "enrolment/templatecodec.h"

namespace kelvara::enrolment {

QByteArray encodeTemplate(const terminal::EnrollTemplate &values)
{
    // The block starts all zero, which leaves its final byte zero.
    QByteArray block(kTemplateBlockSize, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
        const qint64 value = values[i];
        // Negating in 64 bits lets the lowest qint32 value yield its magnitude, 2^31, without
        // overflow.
        const quint32 magnitude = quint32(value < 0 ? -value : value);
        char *out = block.data() + 5 * i;
        out[0] = value < 0 ? 0 : 1;
        out[1] = char(magnitude >> 24);
        out[2] = char(magnitude >> 16);
        out[3] = char(magnitude >> 8);
        out[4] = char(magnitude);
    }
    return block;
}

seams::Checked<terminal::EnrollTemplate> decodeTemplate(const QByteArray &block)
{
    using Result = seams::Checked<terminal::EnrollTemplate>;
    // Only the first 1770 bytes are read, and any bytes beyond them are ignored.
    if (block.size() < kTemplateBytesUsed) {
        return Result::refused(QStringLiteral("the stored template has %1 bytes instead of %2")
                                   .arg(block.size())
                                   .arg(kTemplateBlockSize));
    }
    terminal::EnrollTemplate values{};
    const auto *in = reinterpret_cast<const quint8 *>(block.constData());
    for (size_t i = 0; i < values.size(); ++i, in += 5) {
        const qint64 magnitude = (qint64(in[1]) << 24) | (in[2] << 16) | (in[3] << 8) | in[4];
        // Any sign byte but 0 means positive, as the blocks have always been read.
        const qint64 value = in[0] == 0 ? -magnitude : magnitude;
        // A negative magnitude up to 2^31 fits, but a positive one above 2^31 - 1 is refused. For
        // example, the bytes 0,0,0,1,0 decode to -256.
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            return Result::refused(
                QStringLiteral("the stored template holds a value beyond 32 bits at %1").arg(i));
        values[i] = qint32(value);
    }
    return Result::ok(values);
}

} // namespace kelvara::enrolment
