#pragma once

// The site owns tbPegawai and tbRwKehadiran, so the program cannot add or name their indexes. A small
// employee table read for most of its rows is read whole by the server's choice: cheap once, but a pull
// does it for every batch and the day's marking again. Where the site has an index that starts with the
// column a statement narrows by, the statement names it; where it has none, the statement runs as
// written and the server decides.

#include "posting/sqlstatement.h"

#include <QString>

namespace kelvara::posting {

// " force index (`name`)" for an index of `table` whose first column is `column`, or an empty text when
// the table has none (or the server could not be asked: a hint is an optimisation, never a condition).
// Asked once per connection name and database; forgetIndexHints() asks again.
QString forceIndexLeadingWith(const PostingConnection &db, const QString &table, const QString &column);

// After a statement naming an index was refused because the index is gone (the site changed its
// schema): the next statement asks again.
void forgetIndexHints();
bool isMissingIndex(const SqlFailure &failure);

} // namespace kelvara::posting
