/*
 * Turns a failed terminal connection into the operator's wording and a refused flag.
 * openTerminalConnection connects by the access object's route and, on failure, chooses the
 * wording from that route. A device id of exactly 15 characters gets the relay's answer for its
 * mode; any other route gets the terminal's error code with its address and port. Only relay mode
 * 3 and the direct InvalidParam code are marked refused; every other case, a malformed address
 * included, is not.
 */
#include "pull/connectionfailure.h"

#include "terminal/errorcodes.h"
#include "terminal/terminalcommand.h"
#include "terminal/termctl.h"

#include <QHash>

namespace kelvara::pull {

ConnectionFailure directConnectionFailure(qint32 code, const QString &address, qint32 port)
{
    const QString codeText = terminal::errorText(code);
    // Checked before the code is looked at, so a bad address or port is reported as such whatever
    // error the terminal gave.
    if (!terminal::TermCtl::acceptsAddress(address, port))
        return {false,
                QStringLiteral("Alamat IP \"%1\" atau port %2 tidak valid").arg(address.trimmed()).arg(port)};
    if (code == terminal::InvalidParam)
        return {true,
                QStringLiteral("Mesin menolak password atau nomor mesin (Device No); periksa keduanya (%1)")
                    .arg(codeText)};
    // Three codes have their own wording; any other code falls back to the general text. Every
    // text is filled with the trimmed address and the port.
    static const QHash<qint32, QString> unreachable = {
        {terminal::ComPortError, QStringLiteral("Mesin tidak terjangkau di %1:%2")},
        {terminal::WriteFail, QStringLiteral("Mesin di %1:%2 tidak dapat dikirimi perintah")},
        {terminal::ReadFail, QStringLiteral("Mesin di %1:%2 tidak menjawab")},
    };
    const QString text = unreachable.value(code, QStringLiteral("Mesin di %1:%2 tidak dapat dihubungi"))
                             .arg(address.trimmed())
                             .arg(port);
    // The terminal's error text is added in parentheses only when errorText has one for this code.
    return {false, codeText.isEmpty() ? text : text + QStringLiteral(" (") + codeText + u')'};
}

ConnectionFailure relayConnectionFailure(qint32 mode)
{
    // The relay's own answers, as the connection message box words them.
    static const QHash<qint32, QString> texts = {{1, QStringLiteral("Cannot Connect To Server!")},
                                                 {2, QStringLiteral("Device Not Found!")},
                                                 {3, QStringLiteral("Password Mismatched!")}};
    // A mode missing from the table gets "Unknown Error!" and is not marked refused.
    return {mode == 3, texts.value(mode, QStringLiteral("Unknown Error!"))};
}

TerminalConnection openTerminalConnection(terminal::TerminalAccess &access, qint32 terminal, qint32 password)
{
    const terminal::TerminalAccess::Connection opened = access.connectByRoute(terminal, password);
    // The failure stays default (not refused, no reason) when the connection succeeded.
    TerminalConnection connection{opened.connected, opened.relayMode, {}};
    if (!opened.connected) {
        const terminal::TerminalRoute &route = access.route();
        connection.failure = route.deviceId.size() == 15
                                 ? relayConnectionFailure(opened.relayMode)
                                 : directConnectionFailure(opened.errorCode, route.address, route.port);
    }
    return connection;
}

} // namespace kelvara::pull
