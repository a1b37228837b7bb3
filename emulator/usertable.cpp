/*
 * Holds the enrolled users in an ordered map keyed by enroll number and passes each changed user
 * to the state database right after the in-memory change, so both copies move together. Each
 * mutator validates its numbers first and returns InvalidParam before touching anything. It
 * returns NonCarryOut when the user or item is absent, and Memory only when a new user would pass
 * kMaxUsers. Privilege, enabled flag, name, photo and duress bits belong to the user, while items
 * are keyed by backup number inside it. The map starts empty, so load must run before the table
 * reflects stored state.
 */
#include "emulator/usertable.h"

#include "emulator/statedb.h"

#include "terminal/protocol.h"

namespace kelvara::emulator {

using terminal::InvalidParam;
using terminal::Memory;
using terminal::NonCarryOut;
using terminal::Success;

// Accepts only backup numbers in their stored form, so callers must translate raw request forms
// first; anything else makes the item methods answer InvalidParam.
bool isStoredBackup(qint32 backup)
{
    return (backup >= 0 && backup <= kLastFingerprint) || backup == kBackupCard || backup == kBackupTimeZones
           || backup == kBackupPassword || backup == kBackupDepartment
           || (backup >= kFirstForeignBackup && backup <= kLastForeignBackup);
}

bool isValidEnroll(qint32 enroll)
{
    return enroll >= 1 && enroll <= kMaxEnrollNumber;
}

namespace {
bool isFingerprint(qint32 backup)
{
    return backup >= 0 && backup <= kLastFingerprint;
}
} // namespace

void UserTable::load()
{
    m_users.clear();
    // Rebuilds the map from the database; if two loaded users share an enroll number, the later
    // one wins.
    for (User &u : m_db.loadUsers())
        m_users[u.enroll] = std::move(u);
}

const User *UserTable::find(qint32 enroll) const
{
    const auto it = m_users.find(enroll);
    // The pointer refers into the map and is usable only until that user is erased or the table is
    // cleared or reloaded.
    return it == m_users.end() ? nullptr : &it->second;
}

UserTable::Counts UserTable::counts() const
{
    Counts c;
    c.users = qint32(m_users.size());
    for (const auto &[enroll, user] : m_users) {
        // Any nonzero privilege counts as a manager; time zone, department and 50-59 items add to
        // no total.
        if (user.privilege > 0)
            ++c.managers;
        for (const auto &[backup, item] : user.items) {
            if (isFingerprint(backup))
                ++c.fingerprints;
            else if (backup == kBackupPassword)
                ++c.passwords;
            else if (backup == kBackupCard)
                ++c.cards;
        }
    }
    return c;
}

UserTable::ErrorCode UserTable::item(qint32 enroll, qint32 backup, qint32 &privilege, EnrollItem &item) const
{
    if (!isValidEnroll(enroll) || !isStoredBackup(backup))
        return InvalidParam;
    const User *user = find(enroll);
    if (!user)
        return NonCarryOut;
    const auto it = user->items.find(backup);
    if (it == user->items.end())
        return NonCarryOut;
    privilege = user->privilege;
    item = it->second;
    return Success;
}

bool UserTable::fingerprintTaken(qint32 enroll, const QList<qint32> &fingerprint) const
{
    // Only other users' fingerprint slots are compared, so one user may hold the same template in
    // several slots.
    for (const auto &[other, user] : m_users) {
        if (other == enroll)
            continue;
        for (qint32 backup = 0; backup <= kLastFingerprint; ++backup) {
            const auto it = user.items.find(backup);
            if (it != user.items.end() && it->second.fingerprint == fingerprint)
                return true;
        }
    }
    return false;
}

UserTable::ErrorCode UserTable::setItem(qint32 enroll, qint32 backup, qint32 privilege, const EnrollItem &item,
                                        bool checkDuplicate, bool *wasNewUser)
{
    // All checks, the template size and duplicate test included, run before a user is created, so
    // a refused request never leaves an empty user behind.
    if (!isValidEnroll(enroll) || !isStoredBackup(backup) || privilege < 0 || privilege > kMaxPrivilege)
        return InvalidParam;
    EnrollItem stored = item;
    if (isFingerprint(backup)) {
        if (stored.fingerprint.size() != terminal::protocol::kTemplateSize)
            return InvalidParam;
        // Fingerprint items keep no value and other items keep no template, so each stored item
        // carries only the data its kind uses.
        stored.value = 0;
        if (checkDuplicate && fingerprintTaken(enroll, stored.fingerprint))
            return InvalidParam;
    } else {
        stored.fingerprint.clear();
    }
    auto it = m_users.find(enroll);
    const bool newUser = it == m_users.end();
    if (newUser) {
        // The capacity limit applies only to a new enroll number; adding items to an existing user
        // is not limited here.
        if (qint32(m_users.size()) >= kMaxUsers)
            return Memory;
        it = m_users.emplace(enroll, User{}).first;
        it->second.enroll = enroll;
    }
    if (wasNewUser)
        *wasNewUser = newUser;
    // Privilege is per user, so enrolling any item overwrites the privilege reported for all of
    // that user's items.
    it->second.privilege = privilege;
    it->second.items[backup] = stored;
    m_db.saveUser(it->second);
    return Success;
}

UserTable::ErrorCode UserTable::removeItem(qint32 enroll, qint32 backup)
{
    if (!isValidEnroll(enroll) || !isStoredBackup(backup))
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end() || it->second.items.erase(backup) == 0)
        return NonCarryOut;
    // Removing fingerprint 3 also clears duress bit 1<<3 = 8, so a later enrolment in that slot
    // does not inherit duress.
    if (isFingerprint(backup))
        it->second.duressMask &= quint16(~(1u << backup));
    // A user whose last item is gone is no longer enrolled, name and photo included.
    if (it->second.items.empty()) {
        m_users.erase(it);
        m_db.removeUser(enroll);
    } else {
        m_db.saveUser(it->second);
    }
    return Success;
}

UserTable::ErrorCode UserTable::setEnabled(qint32 enroll, qint32 backup, bool enabled)
{
    if (!isValidEnroll(enroll) || !isStoredBackup(backup))
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end())
        return NonCarryOut;
    // The flag is per user: backup is only range-checked, the item need not exist, and the change
    // covers every item of the user.
    it->second.enabled = enabled;
    m_db.saveUser(it->second);
    return Success;
}

UserTable::ErrorCode UserTable::setPrivilege(qint32 enroll, qint32 backup, qint32 privilege)
{
    if (!isValidEnroll(enroll) || !isStoredBackup(backup) || privilege < 0 || privilege > kMaxPrivilege)
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end())
        return NonCarryOut;
    // As in setEnabled, backup is only range-checked and the privilege applies to the whole user.
    it->second.privilege = privilege;
    m_db.saveUser(it->second);
    return Success;
}

UserTable::ErrorCode UserTable::setDuress(qint32 enroll, qint32 backup, bool duress)
{
    // Duress is kept only for fingerprint slots, one bit per backup number, and the slot must
    // already hold an item.
    if (!isValidEnroll(enroll) || !isFingerprint(backup))
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end() || !it->second.items.contains(backup))
        return NonCarryOut;
    if (duress)
        it->second.duressMask |= quint16(1u << backup);
    else
        it->second.duressMask &= quint16(~(1u << backup));
    m_db.saveUser(it->second);
    return Success;
}

UserTable::ErrorCode UserTable::setName(qint32 enroll, const QString &name)
{
    if (!isValidEnroll(enroll))
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end())
        return NonCarryOut;
    it->second.name = name;
    m_db.saveUser(it->second);
    return Success;
}

UserTable::ErrorCode UserTable::setPhoto(qint32 enroll, const QByteArray &photo)
{
    if (!isValidEnroll(enroll) || photo.size() > kMaxPhotoSize)
        return InvalidParam;
    auto it = m_users.find(enroll);
    if (it == m_users.end())
        return NonCarryOut;
    // An empty array is stored as is, which is how a photo is deleted.
    it->second.photo = photo;
    m_db.saveUser(it->second);
    return Success;
}

void UserTable::clear()
{
    m_users.clear();
    m_db.removeAllUsers();
}

UserTable::ErrorCode UserTable::merge(const User &user)
{
    if (!isValidEnroll(user.enroll) || user.privilege < 0 || user.privilege > kMaxPrivilege)
        return InvalidParam;
    auto it = m_users.find(user.enroll);
    if (it == m_users.end()) {
        if (qint32(m_users.size()) >= kMaxUsers)
            return Memory;
        it = m_users.emplace(user.enroll, User{}).first;
        it->second.enroll = user.enroll;
        // The enabled flag comes from the import only for a new user; an existing user keeps its
        // own.
        it->second.enabled = user.enabled;
    }
    User &stored = it->second;
    stored.privilege = user.privilege;
    if (!user.name.isEmpty())
        stored.name = user.name;
    // Imported items replace stored ones with the same backup number and leave the rest. They are
    // copied without setItem's template and duplicate checks, and duress bits and photo are not
    // imported.
    for (const auto &[backup, item] : user.items)
        stored.items[backup] = item;
    m_db.saveUser(stored);
    return Success;
}

QList<qint32> UserTable::listing() const
{
    QList<qint32> values;
    for (const auto &[enroll, user] : m_users) {
        for (const auto &[backup, item] : user.items) {
            // Example: an enabled user whose fingerprint 3 is marked duress gives 1 + 256 x 1 =
            // 257, and a disabled user's card gives 0. Users come out in ascending enroll order
            // because m_users is a std::map.
            const bool duress = isFingerprint(backup) && (user.duressMask & (1u << backup));
            values << enroll << item.eMachine << backup << user.privilege
                   << (qint32(user.enabled) + 256 * qint32(duress));
        }
    }
    return values;
}

} // namespace kelvara::emulator
