#pragma once

// Files that hold a terminal's password or people's punches are for their user alone. These create
// them so from the first byte (mode 0600, folders 0700) instead of tightening them after the fact, when
// another user may already have opened them. What exists already is left as it is: its owner may have
// chosen its mode.

#include <QString>

namespace kelvara::journal {

// Creates `folder` and every missing parent with mode 0700. Empty on success (also when it exists),
// else the reason.
QString makePrivateFolder(const QString &folder);

// Creates an empty file with mode 0600 when nothing is at `path`, its folder by makePrivateFolder().
// Empty on success (also when the file exists), else the reason.
QString makePrivateFile(const QString &path);

} // namespace kelvara::journal
