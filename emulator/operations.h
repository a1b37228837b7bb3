#pragma once

#include "emulator/session.h"

namespace kelvara::emulator {

class Emulator;

// Decodes one request, runs it on the terminal and returns the reply. Every decoding problem becomes a
// status; nothing in a request is trusted.
Reply handleRequest(Emulator &emulator, Session &session, const terminal::protocol::Frame &request);

} // namespace kelvara::emulator
