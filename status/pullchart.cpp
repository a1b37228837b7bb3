/*
 * Paints one terminal's pull history. setHistory spreads the posted-per-day counts over kDays
 * slots that end on history.today and keeps the pulls for the strip; clear replaces all of that
 * with a centred message. Both setters only store state and call update(). paintEvent draws either
 * the message, or a title, a bar area scaled to the busiest day with three date labels, and a
 * 24-hour strip with one tick per pull.
 */
#include "status/pullchart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvara::status {

namespace {
const QColor kBar(0x3b, 0x6e, 0xa8);
const QColor kGood(0x2e, 0x9d, 0x4f);
const QColor kBad(0xc8, 0x32, 0x32);
const QColor kGrid(0xd8, 0xd8, 0xd8);
} // namespace

PullChart::PullChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chrTerminal"));
    // paintEvent fills the whole rect with the base colour before anything else, which keeps the
    // opaque-paint promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Starts with a message, so a paint before any history has something to draw.
    clear(QStringLiteral("Pilih satu mesin."));
}

void PullChart::setHistory(const QString &terminal, const posting::TerminalHistory &history,
                           const QDateTime &now)
{
    m_title = terminal;
    m_empty.clear();
    m_history = history;
    m_now = now;
    m_daily = QList<qint32>(kDays, 0);
    // Slot 0 is kDays - 1 days before today. With kDays 30, today lands in slot 29 and the day 29
    // days earlier in slot 0.
    const QDate first = history.today.addDays(1 - kDays);
    for (const auto &[day, count] : history.postedPerDay) {
        const qint64 at = first.daysTo(day);
        // Days outside the window are skipped, and their slots stay 0.
        if (at >= 0 && at < kDays)
            m_daily[at] = count;
    }
    update();
}

void PullChart::clear(const QString &why)
{
    m_title.clear();
    m_empty = why;
    m_history = {};
    m_daily.clear();
    update();
}

void PullChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = p.fontMetrics();
    const int line = fm.height();
    const int margin = 8;
    // A non-empty message wins over any history; setHistory clears it.
    if (!m_empty.isEmpty()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect().adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap,
                   m_empty);
        return;
    }

    // Bars: the upper part; the strip: two lines at the bottom.
    const int strip = 2 * line + margin;
    // The bar area leaves room on the left for a four-digit axis label, above for the title, and
    // below for the date labels and the two-line strip.
    const QRect bars(margin + fm.horizontalAdvance(QStringLiteral("0000")) + 4, margin + line + 4,
                     width() - 2 * margin - fm.horizontalAdvance(QStringLiteral("0000")) - 4,
                     height() - 3 * margin - 2 * line - strip - 4);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(margin, margin, width() - 2 * margin, line), Qt::AlignLeft,
               QStringLiteral("%1: data diposting per hari, %2 hari terakhir").arg(m_title).arg(kDays));

    // The scale's top is the busiest day, but at least 1, so an all-zero month divides by 1 and
    // draws flat bars.
    const qint32 top = std::max<qint32>(1, *std::max_element(m_daily.cbegin(), m_daily.cend()));
    p.setPen(kGrid);
    p.drawLine(bars.bottomLeft(), bars.bottomRight());
    p.drawLine(bars.topLeft(), bars.bottomLeft());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(margin, bars.top() - line / 2, bars.left() - margin - 4, line), Qt::AlignRight,
               QString::number(top));
    p.drawText(QRect(margin, bars.bottom() - line / 2, bars.left() - margin - 4, line), Qt::AlignRight,
               QStringLiteral("0"));
    // Each day gets an equal slot, and its bar fills the middle 70%. A 300-pixel area gives
    // 10-pixel slots and 7-pixel bars that start 1.5 pixels in.
    const double slot = double(bars.width()) / kDays;
    for (int i = 0; i < kDays; ++i) {
        // Heights are linear in the count: with a top of 120, a day with 60 reaches half the
        // area's height.
        const double h = double(bars.height()) * m_daily.at(i) / top;
        const QRectF bar(bars.left() + i * slot + slot * 0.15, bars.bottom() - h, slot * 0.7, h);
        p.fillRect(bar, kBar);
    }
    const QDate first = m_history.today.addDays(1 - kDays);
    // Only the first, middle and last days are labelled. Each label is centred on its slot, then
    // clamped so it stays inside the widget.
    for (int i : {0, kDays / 2, kDays - 1}) {
        const QString label = first.addDays(i).toString(QStringLiteral("dd MMM"));
        const int x = int(bars.left() + i * slot + slot / 2 - fm.horizontalAdvance(label) / 2.0);
        p.drawText(std::clamp(x, 0, width() - fm.horizontalAdvance(label)), bars.bottom() + line + 2, label);
    }

    // The last 24 hours, the server's now at the right end.
    const QRect day(bars.left(), height() - margin - strip + line, bars.width(), line);
    p.drawText(QRect(margin, day.top() - line - 2, width() - 2 * margin, line), Qt::AlignLeft,
               QStringLiteral("Tarikan 24 jam terakhir (%1)").arg(m_history.pulls.size()));
    p.fillRect(day, kGrid.lighter(110));
    // The strip covers the 24 hours before m_now. A pull 6 hours before now sits at 0.75 of the
    // width; pulls earlier or later than the window are pinned to the ends.
    const QDateTime from = m_now.addSecs(-86400);
    for (const posting::PullLogEntry &pull : m_history.pulls) {
        const double at = double(from.secsTo(pull.loggedAt)) / 86400.0;
        const double x = day.left() + std::clamp(at, 0.0, 1.0) * day.width();
        // Each pull is a 4-pixel tick, in kGood for a succeeded pull and kBad otherwise.
        p.fillRect(QRectF(x - 2, day.top(), 4, day.height()), pull.succeeded ? kGood : kBad);
    }
}

} // namespace kelvara::status
