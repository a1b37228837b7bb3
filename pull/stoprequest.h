#pragma once

// A request to stop, from SIGTERM, SIGINT or SIGHUP (a service manager stopping the program, Ctrl-C, a
// closed terminal, a shutdown). A pull in progress finishes the batch in flight, records it, and
// stops at the next safe point; nothing is cut off half way.

namespace kelvara::pull {

class StopRequest
{
public:
    // Routes the three signals here; a second signal while a stop is pending ends the program at once,
    // as the default action would.
    static void installSignalHandlers();
    static bool requested();
    static int signalNumber(); // the signal that asked; 0 when none did
};

} // namespace kelvara::pull
