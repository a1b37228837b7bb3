/*
 * Maps a terminal result code from 0 to 8 to its constant name through a fixed table; any other
 * code yields an empty string.
 */
#include "terminal/errorcodes.h"

#include <array>

namespace kelvara::terminal {

QString errorText(qint32 code)
{
    static constexpr std::array<const char *, 9> texts = {
        "SUCCESS",         "ERR_COMPORT_ERROR", "ERR_WRITE_FAIL", "ERR_READ_FAIL", "ERR_INVALID_PARAM",
        "ERR_NON_CARRYOUT", "ERR_LOG_END",      "ERR_MEMORY",     "ERR_MULTIUSER",
    };
    if (code < 0 || code >= qint32(texts.size()))
        return {};
    return QString::fromLatin1(texts[size_t(code)]);
}

} // namespace kelvara::terminal
