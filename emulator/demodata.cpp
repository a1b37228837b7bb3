/*
 * Fills an emulator's terminal memory with repeatable data from fixed random seeds. generateDemo
 * adds named users and weekday attendance, including night shifts and double presses.
 * generateRecords adds a requested number of plain day punches. Each function wraps its writes in
 * one begin/commit on memory.db() and stops early when addAttendance refuses a record.
 */
#include "emulator/demodata.h"

#include "emulator/terminalmemory.h"

#include "terminal/protocol.h"

#include <QRandomGenerator>
#include <algorithm>

namespace kelvara::emulator {

namespace {

constexpr quint32 kDemoSeed = 2960;
constexpr quint32 kGenerateSeed = 1001;
constexpr qint32 kVerifyFingerprint = 1;
constexpr qint32 kVerifyCard = 3;
// The in/out state sits from bit 8 upward and is ORed with the verify mode.
constexpr qint32 kDutyOn = 0 << 8;
constexpr qint32 kDutyOff = 1 << 8;

const char *const kNames[kDemoEmployees] = {
    "Budi Santoso",    "Siti Rahayu",     "Agus Wijaya",     "Dewi Lestari",    "Eko Prasetyo",
    "Rina Marlina",    "Joko Susilo",     "Sri Wahyuni",     "Hendra Gunawan",  "Maya Sari",
    "Andi Saputra",    "Fitri Handayani", "Rudi Hartono",    "Nur Aini",        "Dedi Kurniawan",
    "Wulan Purnama",   "Bambang Irawan",  "Yuni Astuti",     "Fajar Nugroho",   "Lina Marlina",
    "Taufik Hidayat",  "Ratna Dewi",      "Arif Rahman",     "Indah Permata",   "Yusuf Maulana",
    "Novi Anggraini",  "Heri Setiawan",   "Dian Puspita",    "Rizki Ramadhan",  "Ayu Wandira",
    "Iwan Setiadi",    "Putri Amelia",    "Slamet Riyadi",   "Kartika Sari",    "Doni Firmansyah",
    "Mega Utami",      "Wahyu Hidayat",   "Sinta Bella",     "Teguh Santoso",   "Lestari Ningsih",
};

// Employees with a card punch with it; the others use a fingerprint.
bool hasCard(int index)
{
    // Example: indexes 2, 10, 18, 26, 34.
    return index % 8 == 2;
}

struct Punch
{
    QDateTime when;
    qint32 enroll;
    qint32 verifyMode;
};

QDateTime at(const QDate &day, int minutes, QRandomGenerator &rng)
{
    // A whole minute of the day plus 0-59 random seconds. Example: 450 gives 07:30:xx.
    return QDateTime(day, QTime(0, 0)).addSecs(qint64(minutes) * 60 + rng.bounded(60));
}

void addUsers(TerminalMemory &memory, QRandomGenerator &rng)
{
    for (int i = 0; i < kDemoEmployees; ++i) {
        User user;
        user.enroll = kDemoFirstEnroll + i;
        user.name = QString::fromUtf8(kNames[i]);
        // Index 0 gets privilege 2, index 1 gets 1, and the rest get 0; only these two receive the
        // password item below.
        user.privilege = i == 0 ? 2 : i == 1 ? 1 : 0;
        // Indexes 0, 3, 6, … get two fingerprints.
        const int fingers = 1 + (i % 3 == 0);
        for (int f = 0; f < fingers; ++f) {
            QList<qint32> fingerprint(terminal::protocol::kTemplateSize);
            for (qint32 &v : fingerprint)
                v = qint32(rng.generate());
            user.items[f] = EnrollItem{memory.deviceId(), 0, fingerprint};
        }
        if (hasCard(i))
            user.items[kBackupCard] = EnrollItem{memory.deviceId(), 3000000 + user.enroll, {}};
        if (user.privilege > 0)
            user.items[kBackupPassword] = EnrollItem{memory.deviceId(), 0x5432, {}}; // "1234"
        memory.mergeUser(user);
    }
}

} // namespace

DemoSummary generateDemo(TerminalMemory &memory, const QDateTime &now)
{
    QRandomGenerator rng(kDemoSeed);
    DemoSummary summary;
    summary.last = now.date();
    // Both ends are included, so kDemoDays + 1 calendar days are covered.
    summary.first = summary.last.addDays(-kDemoDays);
    memory.db().begin();
    addUsers(memory, rng);
    memory.setCompany(1, QStringLiteral("PT Kelvara Demo"));
    summary.users = kDemoEmployees;

    QList<Punch> punches;
    const auto punch = [&](const QDateTime &when, int index, qint32 inOut) {
        const qint32 kind = hasCard(index) ? kVerifyCard : kVerifyFingerprint;
        punches.append({when, kDemoFirstEnroll + index, kind | inOut});
        // Every draw shifts the generator, so changing the order of the draws changes all later
        // data.
        if (rng.bounded(100) < 8) // pressed twice: a repeat 1 to 5 minutes later
            punches.append({when.addSecs(60 * (1 + rng.bounded(5))), kDemoFirstEnroll + index, kind | inOut});
    };
    for (QDate day = summary.first; day <= summary.last; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        for (int i = 0; i < kDemoEmployees; ++i) {
            if (rng.bounded(100) < 3)
                continue; // absent
            // The last kDemoNightShift indexes work nights and leave the next morning.
            const bool night = i >= kDemoEmployees - kDemoNightShift;
            const bool leaves = rng.bounded(100) >= 5;
            if (night) {
                punch(at(day, 21 * 60 + 45 + rng.bounded(35), rng), i, kDutyOn);      // 21:45-22:20
                if (leaves)
                    punch(at(day.addDays(1), 5 * 60 + 50 + rng.bounded(40), rng), i, kDutyOff); // 05:50-06:30
            } else {
                punch(at(day, 7 * 60 + rng.bounded(91), rng), i, kDutyOn);             // 07:00-08:30
                if (leaves)
                    punch(at(day, 15 * 60 + 30 + rng.bounded(121), rng), i, kDutyOff); // 15:30-17:30
            }
        }
    }
    // The stable sort keeps the order of presses with equal times, so records are stored in time
    // order.
    std::stable_sort(punches.begin(), punches.end(), [](const Punch &a, const Punch &b) { return a.when < b.when; });
    for (const Punch &p : punches) {
        // Punches later than `now` are dropped, such as departures after midnight; since the list
        // is sorted, all later ones go too.
        if (p.when > now)
            break;
        GLogRecord record;
        record.enroll = p.enroll;
        record.machine = memory.deviceId();
        record.verifyMode = p.verifyMode;
        record.time = Stamp::fromDateTime(p.when);
        if (!memory.addAttendance(record))
            break;
        ++summary.records;
    }
    memory.db().commit();
    return summary;
}

int generateRecords(TerminalMemory &memory, int count, const QDate &today)
{
    constexpr int kEmployees = 300;
    QRandomGenerator rng(kGenerateSeed);
    // Ceiling division: with 100 records over 30 days this gives 4 per day.
    const int perDay = (count + kDemoDays - 1) / kDemoDays;
    int added = 0;
    memory.db().begin();
    // Runs from the oldest day to today, so records arrive in time order.
    for (int d = kDemoDays - 1; d >= 0 && added < count; --d) {
        const QDate day = today.addDays(-d);
        QList<Punch> punches;
        for (int k = 0; k < perDay && added + punches.size() < count; ++k) {
            // Pairs of k share one employee, arrival then departure, cycling through 300
            // employees. Example: k = 5 gives enroll kDemoFirstEnroll + 2, departing.
            const qint32 enroll = kDemoFirstEnroll + (k / 2) % kEmployees;
            const bool arrival = k % 2 == 0;
            const int minutes = arrival ? 7 * 60 + rng.bounded(91) : 15 * 60 + 30 + rng.bounded(121);
            punches.append({at(day, minutes, rng), enroll, kVerifyFingerprint | (arrival ? kDutyOn : kDutyOff)});
        }
        std::stable_sort(punches.begin(), punches.end(),
                         [](const Punch &a, const Punch &b) { return a.when < b.when; });
        for (const Punch &p : punches) {
            GLogRecord record;
            record.enroll = p.enroll;
            record.machine = memory.deviceId();
            record.verifyMode = p.verifyMode;
            record.time = Stamp::fromDateTime(p.when);
            if (!memory.addAttendance(record)) {
                // Commits what was added so far before returning the partial count.
                memory.db().commit();
                return added;
            }
            ++added;
        }
    }
    memory.db().commit();
    return added;
}

} // namespace kelvara::emulator
