#pragma once

#include <QString>

namespace kelvara::posting {

// What became of one record, read from the result text of InsertLogToDatabase the way the pull driver
// counts it: by the text's beginning.
enum class PostingOutcome
{
    Success,   // "Sukses": arrival, departure or a new day row
    Updated,   // "Update (...)": a repeat that filled an empty location
    Duplicate, // "Duplicate/Dilewati": a repeat that changed nothing worth naming
    Failed,    // "Gagal: ...", or any text the posting does not produce
};

PostingOutcome classifyPostingResult(const QString &result);

// The pull's three counters: S, D and G. An update is counted under G with the failures.
enum class PullCounter
{
    Success,
    Duplicate,
    Other
};

PullCounter pullCounterFor(PostingOutcome outcome);

} // namespace kelvara::posting
