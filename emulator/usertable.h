#pragma once

// The enrolled users and their items (fingerprints, password, card, time zones, department), kept in
// memory and written through to the state file.

#include "emulator/records.h"

#include "terminal/errorcodes.h"

namespace kelvara::emulator {

class StateDb;

class UserTable
{
public:
    using ErrorCode = terminal::ErrorCode;

    struct Counts
    {
        qint32 managers = 0;
        qint32 users = 0;
        qint32 fingerprints = 0;
        qint32 passwords = 0;
        qint32 cards = 0;
    };

    explicit UserTable(StateDb &db) : m_db(db) {}
    void load();

    const std::map<qint32, User> &users() const { return m_users; }
    const User *find(qint32 enroll) const;
    Counts counts() const;

    // Backup numbers here are the stored ones (10 already turned into 15, the 20+ forms already reduced).
    ErrorCode item(qint32 enroll, qint32 backup, qint32 &privilege, EnrollItem &item) const;
    // A fingerprint that another user already has is refused when checkDuplicate is set.
    ErrorCode setItem(qint32 enroll, qint32 backup, qint32 privilege, const EnrollItem &item, bool checkDuplicate,
                      bool *wasNewUser = nullptr);
    ErrorCode removeItem(qint32 enroll, qint32 backup);
    ErrorCode setEnabled(qint32 enroll, qint32 backup, bool enabled);
    ErrorCode setPrivilege(qint32 enroll, qint32 backup, qint32 privilege);
    ErrorCode setDuress(qint32 enroll, qint32 backup, bool duress);
    ErrorCode setName(qint32 enroll, const QString &name);
    ErrorCode setPhoto(qint32 enroll, const QByteArray &photo); // empty deletes
    void clear();

    // Merges an imported user: its name and privilege replace the stored ones, its items are added.
    ErrorCode merge(const User &user);

    // Five values per item: enroll, eMachine, backup, privilege, enable (enabled + 256 x duress).
    QList<qint32> listing() const;

private:
    bool fingerprintTaken(qint32 enroll, const QList<qint32> &fingerprint) const;

    StateDb &m_db;
    std::map<qint32, User> m_users;
};

// Valid stored backup numbers: 0-9, 11, 14, 15, 16, 50-59.
bool isStoredBackup(qint32 backup);
bool isValidEnroll(qint32 enroll);

} // namespace kelvara::emulator
