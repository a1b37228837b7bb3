/*
 * Creates folders and files with owner-only permission bits set at creation, making any missing
 * parent folders first by recursion, and leaves anything that already exists untouched.
 * makePrivateFile() relies on makePrivateFolder() for its folder, and both report failure as text,
 * where empty means success.
 */
#include "journal/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvara::journal {

namespace {
// Owner and User flags are both given and no group or other bits, so only the owner can list,
// enter or change the folder.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kOwnerOnlyFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
} // namespace

QString makePrivateFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    if (info.exists())
        return QStringLiteral("%1 is not a folder").arg(path);
    const QString parent = info.absolutePath();
    // Recursion stops at the filesystem root, whose parent path is the root itself.
    if (parent != path) {
        if (const QString error = makePrivateFolder(parent); !error.isEmpty())
            return error;
    }
    // Another process may have created it meanwhile; that is as good.
    if (!QDir().mkdir(path, kOwnerOnlyFolder) && !QFileInfo(path).isDir())
        return QStringLiteral("the folder %1 cannot be created").arg(path);
    return {};
}

QString makePrivateFile(const QString &path)
{
    // Any existing entry counts as success here, even a folder; its mode is not changed.
    if (QFileInfo::exists(path))
        return {};
    if (const QString error = makePrivateFolder(QFileInfo(path).absolutePath()); !error.isEmpty())
        return error;
    QFile file(path);
    // NewOnly: a file that appeared since the check above belongs to whoever made it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) && !QFileInfo::exists(path))
        return QStringLiteral("the file %1 cannot be created (%2)").arg(path, file.errorString());
    return {};
}

} // namespace kelvara::journal
