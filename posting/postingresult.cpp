/*
 * Reads a posting result text by its leading words to tell what became of a record, and maps each
 * outcome to the pull counter it is tallied under, so that an update is counted with the failures.
 */
#include "posting/postingresult.h"

#include <array>

namespace kelvara::posting {

PostingOutcome classifyPostingResult(const QString &result)
{
    struct Prefix
    {
        const char *text;
        PostingOutcome outcome;
    };
    // Tried in this order and the first prefix that matches wins; an empty or unrecognised text
    // falls through to Failed.
    static constexpr std::array<Prefix, 4> prefixes = {{
        {"Sukses", PostingOutcome::Success},
        {"Duplicate", PostingOutcome::Duplicate},
        {"Dilewati", PostingOutcome::Duplicate},
        {"Update (", PostingOutcome::Updated},
    }};
    for (const Prefix &p : prefixes) {
        if (result.startsWith(QLatin1String(p.text)))
            return p.outcome;
    }
    return PostingOutcome::Failed;
}

PullCounter pullCounterFor(PostingOutcome outcome)
{
    switch (outcome) {
    case PostingOutcome::Success:
        return PullCounter::Success;
    case PostingOutcome::Duplicate:
        return PullCounter::Duplicate;
    case PostingOutcome::Updated:
    case PostingOutcome::Failed:
        break;
    }
    return PullCounter::Other;
}

} // namespace kelvara::posting
