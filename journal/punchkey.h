#pragma once

#include "posting/punchrecord.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

namespace kelvara::journal {

// The punch's date and time as the journal keys and exports it: "2024-03-05T08:07:09", terminal local
// time. Built from the record's numbers rather than through QDateTime, so that a record with an
// impossible date (a terminal whose clock was set wrong) is kept like any other instead of collapsing
// onto an empty key. Fixed-width fields make text order the same as time order.
QString punchTimeText(const posting::PunchRecord &record);

// The same text as punchTimeText(), byte for byte, in a buffer of its own: for binding one per record
// without a QString each.
class PunchTimeBytes
{
public:
    explicit PunchTimeBytes(const posting::PunchRecord &record);
    QByteArrayView view() const { return {m_text, m_size}; }

private:
    char m_text[80]; // six ints of any value and five separators
    qsizetype m_size = 0;
};

// One record's identity within a terminal, for looking a batch up in memory.
struct PunchKey
{
    QString enrolment;
    QString verifyMode;
    QString punchTime;

    friend bool operator==(const PunchKey &, const PunchKey &) = default;
};

inline size_t qHash(const PunchKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.enrolment, key.verifyMode, key.punchTime);
}

PunchKey punchKey(const posting::PunchRecord &record);

} // namespace kelvara::journal
