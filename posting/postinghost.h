#pragma once

#include <QString>

namespace kelvara::posting {

// What the posting shows and asks of the main window. The main window implements it; tests implement it
// without widgets.
class PostingHost
{
public:
    virtual ~PostingHost() = default;

    // lblMessage
    virtual void setMessage(const QString &text) = 0;
    // gLastError
    virtual void setLastError(const QString &text) = 0;
    // ConnectDatabase: the posting found the connection lost and has already closed it; the host opens
    // it again (or reports that it could not). The failed work is not retried.
    virtual void reconnectDatabase() = 0;
};

} // namespace kelvara::posting
