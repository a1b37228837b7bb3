#pragma once

// The suite runs as root, and root writes into a folder whatever its mode says, so a test of "a folder this
// user cannot write into" would see nothing refused. Capabilities belong to a thread, not to the process:
// runAsPlainUser gives up, on a thread of its own, the powers that let root override a file's mode and runs
// the work there. That thread meets a read-only folder as any other user does; the rest of the test keeps
// root's powers, so it can still prepare and clean up. For a user who is not root this changes nothing.
//
// The powers leave the permitted set as well as the effective one: access() (and so QFileInfo::isWritable)
// judges a caller whose real user is root by its permitted set. Nothing can take them back, which is why the
// thread is a fresh one that ends with the work.
//
// The work runs to its end on that thread: it must not use a test macro (they return from the lambda, not
// from the test) or an object the test thread made with thread affinity (a QSqlDatabase connection); it
// leaves what it saw in variables the test then checks.

#include <QString>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvara::testsupport {

namespace detail {

// Returns an empty text once the calling thread holds none of the powers, or why it still may.
inline QString dropFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return QStringLiteral("capget: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const __u32 bit = __u32(1) << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    if (::syscall(SYS_capset, &header, data) != 0)
        return QStringLiteral("capset: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace detail

// Runs work on a thread without the file-override powers and returns an empty text, or returns why the
// powers could not be given up; the work has not run then.
template<typename Work>
QString runAsPlainUser(Work &&work)
{
    QString error;
    std::thread thread([&error, &work] {
        error = detail::dropFileOverrides();
        if (error.isEmpty())
            std::forward<Work>(work)();
    });
    thread.join();
    return error;
}

} // namespace kelvara::testsupport
