#pragma once

// The terminal's two logs: attendance records (GLog) with their photo store, and management records (SLog).

#include "emulator/records.h"

#include <QHash>
#include <optional>

namespace kelvara::emulator {

class StateDb;

struct DateRange
{
    QDate first;
    QDate last;
    bool contains(const Stamp &s) const;
};

class LogBook
{
public:
    explicit LogBook(StateDb &db) : m_db(db) {}
    void load();

    const QList<GLogRecord> &attendance() const { return m_attendance; }
    // False when the log is full; the record gets its id (and, with a photo, its photo position).
    bool appendAttendance(GLogRecord &record, const QByteArray &photo = {});
    // Keeps the record's photo number as it is, whether or not a photo is stored there.
    bool appendAttendanceAsGiven(GLogRecord &record);
    // The records a read hands out: only the unread ones or all, limited to the search range when one is set.
    QList<GLogRecord> attendanceSnapshot(bool onlyUnread) const;
    void markAttendanceRead(const QList<qint64> &ids);
    void clearAttendance();
    std::optional<QByteArray> attendancePhoto(qint32 position) const;

    std::optional<DateRange> searchRange() const { return m_range; }
    void setSearchRange(const std::optional<DateRange> &range);

    const QList<SLogRecord> &management() const { return m_management; }
    void appendManagement(SLogRecord &record);
    QList<SLogRecord> managementSnapshot(bool onlyUnread) const;
    void markManagementRead(const QList<qint64> &ids);
    void clearManagement();

private:
    bool storeAttendance(GLogRecord &record);

    StateDb &m_db;
    QList<GLogRecord> m_attendance; // ascending ids
    QList<SLogRecord> m_management; // ascending ids
    QHash<qint32, QByteArray> m_photos;
    qint32 m_nextPhoto = 1;
    std::optional<DateRange> m_range;
};

} // namespace kelvara::emulator
