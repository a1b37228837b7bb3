#pragma once

// The long-information blocks the terminal keeps for its schedules (kinds 1 to 7), described as data:
// which integers make one entry, what each of them means, what the window's controls can hold, the
// defaults a window starts with and how an entry reads as a list line. Every schedule window is the same
// window over one of these tables.

#include <QList>
#include <QString>
#include <optional>
#include <span>

namespace kelvara::schedules {

enum class BlockKind : qint32
{
    DaylightBegin = 1,
    DaylightEnd = 2,
    AccessTimeZones = 3,
    ModeTimeZones = 4,
    LogTimeZones = 5,
    Holidays = 6,
    UnlockGroups = 7,
};

enum class TextForm
{
    Number, // decimal, padded with zeros to the field's width
    Code,   // the text of the layout's code list at the stored index
};

struct BlockField
{
    const char *name; // how the line pattern and the window's editors refer to it
    int offset;       // position within the entry
    int width;        // at least this many digits in a list line
    qint32 min;       // the range the window's control can hold
    qint32 max;
    TextForm form = TextForm::Number;
};

// Entries from `fromEntry` on carry no code of their own: the list shows `text` and an update stores `value`.
struct FixedCode
{
    int fromEntry;
    qint32 value;
    const char *text;
};

struct BlockLayout
{
    BlockKind kind;
    const char *title; // what the block is, for messages
    int entries;
    int entryWidth;      // integers per entry
    int shownEntries;    // list lines (the first entries)
    int entriesPerGroup; // access time zones: 8 periods to a zone; 1 elsewhere
    std::span<const BlockField> fields;
    std::span<const qint32> defaults; // one entry, every entry starts so
    // Tokens {field name}, {entry:N} (entry number from 1, at least N digits), {group:N}, {member}.
    const char *linePattern;
    std::span<const char *const> codeTexts; // for the field of form Code
    std::optional<FixedCode> fixedCode;

    int size() const { return entries * entryWidth; }
    const BlockField *field(const char *name) const;
    const BlockField *codeField() const;
};

const BlockLayout &blockLayout(BlockKind kind);

// The text the list shows for a code no list entry stands for (read from a terminal that knows more).
QString unknownCodeText(qint32 code);

// One block: the integers the terminal transfers whole, and their reading as entries.
class Block
{
public:
    explicit Block(const BlockLayout &layout); // the defaults

    const BlockLayout &layout() const { return *m_layout; }
    const QList<qint32> &values() const { return m_values; }
    // False (and the block unchanged) when `values` is not exactly one block of this kind.
    bool assign(const QList<qint32> &values);
    void resetToDefaults();

    qint32 value(int entry, const BlockField &field) const;
    void setValue(int entry, const BlockField &field, qint32 value);

    // The code an entry shows: the fixed code's text beyond its first entry, the list text, or the
    // unknown-code text for a code outside the list.
    QString codeText(int entry) const;
    bool hasFixedCode(int entry) const;
    QString line(int entry) const;

private:
    const BlockLayout *m_layout;
    QList<qint32> m_values;
};

// "7", "07", "-05": at least `width` digits, the sign in front.
QString padded(qint64 value, int width);

} // namespace kelvara::schedules
