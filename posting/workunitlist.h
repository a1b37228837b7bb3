#pragma once

#include <QString>
#include <QVariantList>

namespace kelvara::posting {

// The work-unit field of the main window: the units whose employees and day rows this terminal posts,
// written as 1021,1022 or as 'A01','A02'. It is checked before any statement uses it, and its items
// reach the database as bound values, never as pasted text.
class WorkUnitList
{
public:
    static WorkUnitList parse(const QString &text);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the text was refused; empty for a valid list.
    QString error() const { return m_error; }

    // One value per item, for an IN list of placeholders: numbers as numbers (so the comparison with
    // the unit column stays numeric, as `skpd in (1021)` is), codes as texts without their quotes.
    const QVariantList &values() const { return m_values; }
    // The items as texts, as typed (numbers too, "01021" stays "01021"), for a comparison with the unit
    // column in its own type.
    const QVariantList &texts() const { return m_texts; }
    // The unit a row gets when its employee is unknown: the first item, a code without its quotes.
    QString firstUnit() const { return m_firstUnit; }

private:
    QVariantList m_values;
    QVariantList m_texts;
    QString m_firstUnit;
    QString m_error;
};

} // namespace kelvara::posting
