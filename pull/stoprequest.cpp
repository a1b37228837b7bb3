/*
 * Holds the first stop signal in a sig_atomic_t flag, which requested() and signalNumber() poll. A
 * repeated signal restores the default action and raises it again.
 */
#include "pull/stoprequest.h"

#include <csignal>
#include <initializer_list>

namespace kelvara::pull {

namespace {
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int signal)
{
    if (g_signal != 0) {
        // Asked twice: the operator means it.
        std::signal(signal, SIG_DFL);
        // SIG_DFL is set before the raise, so the raise ends the program instead of coming back
        // into this handler.
        std::raise(signal);
        return;
    }
    g_signal = signal;
}
} // namespace

void StopRequest::installSignalHandlers()
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, onStopSignal);
}

bool StopRequest::requested()
{
    return g_signal != 0;
}

int StopRequest::signalNumber()
{
    return g_signal;
}

} // namespace kelvara::pull
