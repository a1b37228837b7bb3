/*
 * Keeps the attendance and management logs in memory as id-ordered lists that mirror the state
 * database, with attendance photos held in a hash keyed by photo position. load() fills the lists,
 * the photos, the next photo number and the search range from the database. Each change is written
 * to the database as well as to the lists. Reads hand out snapshots filtered by read flag and, for
 * attendance only, by the stored date range. Marking read passes on to the database only the ids
 * whose flag actually changed.
 */
#include "emulator/logbook.h"

#include "emulator/statedb.h"

#include <algorithm>

namespace kelvara::emulator {

namespace {

// The range is stored under this key as two ISO dates joined by '/'. An empty value stands for no
// range.
const QString kRangeKey = QStringLiteral("glog_search_range");

// Marks the records with the given ids (both lists ascending) and returns the ids that changed.
template <typename Record> QList<qint64> markRead(QList<Record> &records, const QList<qint64> &ids)
{
    QList<qint64> changed;
    auto from = records.begin();
    for (qint64 id : ids) {
        // The search starts from the previous hit, so each id only looks at records after it; this
        // depends on both lists being ascending. Example: records 1,3,5 and ids 3,4,5. Id 3 is
        // found and marked, id 4 lands on record 5 and is passed over because the ids differ, and
        // id 5 is then marked.
        from = std::lower_bound(from, records.end(), id, [](const Record &r, qint64 v) { return r.id < v; });
        // Once an id lies past the last record, every later id does too, so the loop ends.
        if (from == records.end())
            break;
        // Missing ids and records that are already read stay out of the result, so the database
        // only hears of real changes.
        if (from->id == id && !from->read) {
            from->read = true;
            changed.append(id);
        }
    }
    return changed;
}

} // namespace

bool DateRange::contains(const Stamp &s) const
{
    // Only the date is compared, and both ends count as inside, so any time of day on the last
    // date matches.
    const QDate d = s.date();
    return d >= first && d <= last;
}

void LogBook::load()
{
    m_attendance = m_db.loadGLog();
    m_management = m_db.loadSLog();
    m_photos = m_db.loadGLogPhotos();
    // Numbering continues after the highest loaded position. For example, loaded positions 2 and 7
    // give 8, and no photos give 1.
    m_nextPhoto = 1;
    for (auto it = m_photos.cbegin(); it != m_photos.cend(); ++it)
        m_nextPhoto = std::max(m_nextPhoto, it.key() + 1);
    m_range.reset();
    // A value that does not split into exactly two valid ISO dates leaves the range unset, so
    // reads are not limited.
    const QStringList range = m_db.loadValues().value(kRangeKey).toString().split(u'/');
    if (range.size() == 2) {
        const DateRange r{QDate::fromString(range[0], Qt::ISODate), QDate::fromString(range[1], Qt::ISODate)};
        if (r.first.isValid() && r.last.isValid())
            m_range = r;
    }
}

bool LogBook::appendAttendance(GLogRecord &record, const QByteArray &photo)
{
    // The full check comes before a photo number is taken, so a refused record uses up no photo
    // position.
    if (m_attendance.size() >= kMaxGLogRecords)
        return false;
    // -1 marks a record without a photo.
    record.photo = -1;
    if (!photo.isEmpty()) {
        record.photo = m_nextPhoto++;
        m_photos.insert(record.photo, photo);
        m_db.saveGLogPhoto(record.photo, photo);
    }
    return storeAttendance(record);
}

bool LogBook::appendAttendanceAsGiven(GLogRecord &record)
{
    // The capacity check short-circuits, so a full log never reaches the database.
    return m_attendance.size() < kMaxGLogRecords && storeAttendance(record);
}

bool LogBook::storeAttendance(GLogRecord &record)
{
    // A punch that did not reach the state file must not be answered as recorded: it would be gone
    // after a restart.
    if (!m_db.appendGLog(record))
        return false;
    // The record is appended only after the database took it, so the list holds only stored
    // records.
    m_attendance.append(record);
    return true;
}

QList<GLogRecord> LogBook::attendanceSnapshot(bool onlyUnread) const
{
    QList<GLogRecord> out;
    for (const GLogRecord &r : m_attendance) {
        // The date range filters attendance only; managementSnapshot ignores it.
        if ((onlyUnread && r.read) || (m_range && !m_range->contains(r.time)))
            continue;
        out.append(r);
    }
    return out;
}

void LogBook::markAttendanceRead(const QList<qint64> &ids)
{
    const QList<qint64> changed = markRead(m_attendance, ids);
    if (!changed.isEmpty())
        m_db.markGLogRead(changed);
}

void LogBook::clearAttendance()
{
    m_attendance.clear();
    // Photos go with the records and numbering restarts at 1, so positions are reused after a
    // clear.
    m_photos.clear();
    m_nextPhoto = 1;
    m_db.clearGLog();
}

std::optional<QByteArray> LogBook::attendancePhoto(qint32 position) const
{
    const auto it = m_photos.constFind(position);
    if (it == m_photos.cend())
        return std::nullopt;
    return *it;
}

void LogBook::setSearchRange(const std::optional<DateRange> &range)
{
    m_range = range;
    // With no range an empty string is stored, which load() reads back as no range.
    m_db.setValue(kRangeKey,
                  range ? range->first.toString(Qt::ISODate) + u'/' + range->last.toString(Qt::ISODate)
                        : QString());
}

void LogBook::appendManagement(SLogRecord &record)
{
    if (m_management.size() >= kMaxSLogRecords) {
        // A full log drops its oldest records to make room for one more. They are removed first in
        // the database, up to and including the last dropped id, and then from the list. With
        // exactly kMaxSLogRecords records, drop is 1: only the first record goes.
        const qsizetype drop = m_management.size() - kMaxSLogRecords + 1;
        m_db.removeSLogUpTo(m_management.at(drop - 1).id);
        m_management.remove(0, drop);
    }
    m_db.appendSLog(record);
    m_management.append(record);
}

QList<SLogRecord> LogBook::managementSnapshot(bool onlyUnread) const
{
    QList<SLogRecord> out;
    for (const SLogRecord &r : m_management) {
        // There is no date filter here, unlike attendanceSnapshot.
        if (!(onlyUnread && r.read))
            out.append(r);
    }
    return out;
}

void LogBook::markManagementRead(const QList<qint64> &ids)
{
    const QList<qint64> changed = markRead(m_management, ids);
    if (!changed.isEmpty())
        m_db.markSLogRead(changed);
}

void LogBook::clearManagement()
{
    m_management.clear();
    m_db.clearSLog();
}

} // namespace kelvara::emulator
