#include "journal/punchkey.h"

namespace kelvara::journal {

QString punchTimeText(const posting::PunchRecord &r)
{
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                             r.second);
}

PunchKey punchKey(const posting::PunchRecord &record)
{
    return {record.enrolment, record.verifyMode, punchTimeText(record)};
}

} // namespace kelvara::journal
