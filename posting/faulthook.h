#pragma once

// Faults a test switches on in a program it runs, at instants no outside tool can hit reliably: the
// moment between a batch's commit and the journal's mark, say. Read once from the environment variable
// KELVARA_TEST_FAULT, "<point>:<n>:<action>" (the n-th time the program passes the point); without it,
// every point is a no-op.
//
// Actions: "kill" (SIGKILL, as a power cut or the OOM killer), "term" (SIGTERM, as a service manager
// stopping the program), "lose" (the point's own failure: after a commit, the server's answer is lost).

#include <QString>

namespace kelvara::posting {

enum class FaultAction
{
    None,
    Lose, // the caller acts out the failure of its point
};

// Passes the named point; signals are raised here, a failure to act out is returned.
FaultAction passFaultPoint(const char *point);

} // namespace kelvara::posting
