/*
 * Describes the terminal's fixed-size schedule tables as layouts of integer fields per entry, and
 * turns them into display lines. blockLayout() finds the layout for a BlockKind in a static table.
 * A Block holds one flat list of values for that layout, entry after entry, with each field at its
 * offset inside the entry's stride. line() fills the layout's pattern from those values, turning
 * {name:width} tokens into padded numbers, 1-based entry, group and member numbers, or a code's
 * text.
 */
#include "schedules/blocklayout.h"

#include <QRegularExpression>
#include <cstring>

namespace kelvara::schedules {

namespace {

constexpr BlockField kDaylightFields[] = {
    {"month", 0, 2, 1, 12},
    {"day", 1, 2, 1, 31},
    {"hour", 2, 2, 0, 23},
    {"minute", 3, 2, 0, 59},
};
// Defaults are listed by offset within one entry; resetToDefaults copies them into every entry.
constexpr qint32 kDaylightDefaults[] = {1, 1, 0, 0};

// Start and end times of the three time-zone tables; the code stands last in access entries and first in
// mode and log entries.
constexpr BlockField kAccessFields[] = {
    {"sh", 0, 2, 0, 23},
    {"sm", 1, 2, 0, 59},
    {"eh", 2, 2, 0, 23},
    {"em", 3, 2, 0, 59},
    {"code", 4, 1, 0, 9, TextForm::Code},
};
constexpr qint32 kAccessDefaults[] = {0, 0, 23, 59, 5};
// A code value indexes these texts, so they stand in code order: code 1 shows as CD&FP.
constexpr const char *kVerifyModes[] = {"FP|CD|PWD",         "CD&FP", "FP&PWD", "CD&PWD", "FP&CD&PWD",
                                        "System Default VM", "FP",    "CD",     "ID&FP",  "ID&PWD"};

constexpr BlockField kModeFields[] = {
    {"code", 0, 1, 0, 4, TextForm::Code},
    {"sh", 1, 2, 0, 23},
    {"sm", 2, 2, 0, 59},
    {"eh", 3, 2, 0, 23},
    {"em", 4, 2, 0, 59},
};
constexpr qint32 kModeDefaults[] = {0, 0, 0, 23, 59};
constexpr const char *kDoorModes[] = {"Any", "FP&CD", "FP&PWD", "CD&PWD", "FP&CD&PWD"};

constexpr BlockField kLogFields[] = {
    {"code", 0, 1, 0, 5, TextForm::Code},
    {"sh", 1, 2, 0, 23},
    {"sm", 2, 2, 0, 59},
    {"eh", 3, 2, 0, 23},
    {"em", 4, 2, 0, 59},
};
constexpr qint32 kLogDefaults[] = {0, 0, 0, 0, 0};
constexpr const char *kInOutStates[] = {"Duty On",      "Duty Off", "OverTime On",
                                        "OverTime Off", "Return",   "Go Out"};

constexpr BlockField kHolidayFields[] = {
    {"month", 0, 2, 1, 12},
    {"day", 1, 2, 1, 31},
    {"period", 2, 1, 0, 7},
};
constexpr qint32 kHolidayDefaults[] = {1, 1, 0};

constexpr BlockField kUnlockFields[] = {
    {"g1", 0, 1, 0, 1}, {"g2", 1, 1, 0, 1}, {"g3", 2, 1, 0, 1}, {"g4", 3, 1, 0, 1}, {"g5", 4, 1, 0, 1},
};
constexpr qint32 kUnlockDefaults[] = {0, 0, 0, 0, 0};

const BlockLayout kLayouts[] = {
    {BlockKind::DaylightBegin,
     "daylight-saving begin",
     1,
     4,
     1,
     1,
     kDaylightFields,
     kDaylightDefaults,
     "{month}-{day} {hour}:{minute}",
     {},
     std::nullopt},
    {BlockKind::DaylightEnd,
     "daylight-saving end",
     1,
     4,
     1,
     1,
     kDaylightFields,
     kDaylightDefaults,
     "{month}-{day} {hour}:{minute}",
     {},
     std::nullopt},
    {BlockKind::AccessTimeZones, "access time-zone table", 400, 5, 400, 8, kAccessFields, kAccessDefaults,
     "[Tz.] {group:3} - {member} [S] {sh}:{sm} [E] {eh}:{em}  [VM] {code}", kVerifyModes,
     // Only the first ten time zones carry a verify mode of their own.
     FixedCode{80, 0, "System Default VM"}},
    {BlockKind::ModeTimeZones, "mode time-zone table", 10, 5, 10, 1, kModeFields, kModeDefaults,
     "[No.] {entry:2} [S] {sh}:{sm} [E] {eh}:{em} [M] [{code}] ", kDoorModes, std::nullopt},
    {BlockKind::LogTimeZones, "log time-zone table", 10, 5, 10, 1, kLogFields, kLogDefaults,
     "[No.] {entry:2} [S] {sh}:{sm} [E] {eh}:{em} {code}", kInOutStates, std::nullopt},
    {BlockKind::Holidays,
     "holiday table",
     256,
     3,
     256,
     1,
     kHolidayFields,
     kHolidayDefaults,
     "[No.] {entry:3} [Day/Month] {day}/{month} [Period] {period}",
     {},
     std::nullopt},
    {BlockKind::UnlockGroups,
     "unlock-group table",
     50,
     5,
     10,
     1,
     kUnlockFields,
     kUnlockDefaults,
     "[UnlockGroup.] {entry:1}: - {g1}:{g2}:{g3}:{g4}:{g5}",
     {},
     std::nullopt},
};

} // namespace

// Searches by exact name and returns nullptr when the layout has no such field; line() then drops
// the token.
const BlockField *BlockLayout::field(const char *name) const
{
    for (const BlockField &f : fields) {
        if (std::strcmp(f.name, name) == 0)
            return &f;
    }
    return nullptr;
}

// Returns the first field marked TextForm::Code, or nullptr for layouts without one, such as the
// holiday table.
const BlockField *BlockLayout::codeField() const
{
    for (const BlockField &f : fields) {
        if (f.form == TextForm::Code)
            return &f;
    }
    return nullptr;
}

const BlockLayout &blockLayout(BlockKind kind)
{
    for (const BlockLayout &layout : kLayouts) {
        if (layout.kind == kind)
            return layout;
    }
    // Every BlockKind needs an entry in kLayouts; an unlisted kind reaches Q_UNREACHABLE.
    Q_UNREACHABLE();
}

QString unknownCodeText(qint32 code)
{
    return QStringLiteral("Unknown (%1)").arg(code);
}

QString padded(qint64 value, int width)
{
    // Pads the magnitude and then prefixes the sign: padded(-7, 2) gives -07, padded(5, 3) gives
    // 005, and a width of 0 pads nothing.
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(width, u'0');
    return value < 0 ? u'-' + digits : digits;
}

Block::Block(const BlockLayout &layout) : m_layout(&layout)
{
    resetToDefaults();
}

void Block::resetToDefaults()
{
    m_values.resize(m_layout->size());
    for (int entry = 0; entry < m_layout->entries; ++entry) {
        // Values sit at entry * entryWidth + offset; with a width of 5, entry 2's third field is
        // at index 12.
        for (int i = 0; i < m_layout->entryWidth; ++i)
            m_values[entry * m_layout->entryWidth + i] = m_layout->defaults[i];
    }
}

bool Block::assign(const QList<qint32> &values)
{
    // A list of the wrong length is refused, and the current values are kept.
    if (values.size() != m_layout->size())
        return false;
    m_values = values;
    return true;
}

qint32 Block::value(int entry, const BlockField &field) const
{
    return m_values.at(entry * m_layout->entryWidth + field.offset);
}

void Block::setValue(int entry, const BlockField &field, qint32 value)
{
    m_values[entry * m_layout->entryWidth + field.offset] = value;
}

bool Block::hasFixedCode(int entry) const
{
    // Entries from fixedCode's first entry on show its fixed text, whatever their code value
    // holds.
    return m_layout->fixedCode && entry >= m_layout->fixedCode->fromEntry;
}

QString Block::codeText(int entry) const
{
    if (hasFixedCode(entry))
        return QString::fromLatin1(m_layout->fixedCode->text);
    const BlockField *field = m_layout->codeField();
    if (!field)
        return {};
    const qint32 code = value(entry, *field);
    // A code outside the text list, such as 7 in a list of five, shows as "Unknown (7)" instead of
    // indexing past the end.
    if (code < 0 || code >= qint32(m_layout->codeTexts.size()))
        return unknownCodeText(code);
    return QString::fromLatin1(m_layout->codeTexts[code]);
}

QString Block::line(int entry) const
{
    // Matches {name} or {name:width}; a missing width captures as empty and toInt() turns it into
    // 0, which means no padding.
    static const QRegularExpression token(QStringLiteral("\\{(\\w+)(?::(\\d+))?\\}"));
    const QString pattern = QString::fromLatin1(m_layout->linePattern);
    QString out;
    qsizetype last = 0;
    for (auto it = token.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal text between the previous token and this one.
        out += QStringView(pattern).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        const int width = m.captured(2).toInt();
        if (name == u"entry")
            out += padded(entry + 1, width);
        else if (name == u"group")
            out += padded(entry / m_layout->entriesPerGroup + 1, width);
        else if (name == u"member")
            out += QString::number(entry % m_layout->entriesPerGroup + 1);
        else if (const BlockField *field = m_layout->field(name.toLatin1().constData()))
            out +=
                field->form == TextForm::Code ? codeText(entry) : padded(value(entry, *field), field->width);
    }
    // Appends the literal text after the last token.
    out += QStringView(pattern).mid(last);
    return out;
}

} // namespace kelvara::schedules
