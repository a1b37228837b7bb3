// The schedule blocks without a window: layouts against the terminal's block sizes, list lines, codes the
// lists do not know, typed numbers and the bell table.

#include "schedules/belltable.h"
#include "schedules/blocklayout.h"
#include "schedules/blockmodel.h"
#include "terminal/protocol.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace kelvara::schedules;

// Registers the enum as a metatype so that QTest::addColumn and QFETCH can carry BlockKind values
// in data rows.
Q_DECLARE_METATYPE(BlockKind)

class TestScheduleBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Unlock groups are the only row where the shown count differs from the stored count: the
    // block holds 50 entries, but the list shows only the first 10.
    void layoutsMatchTheTerminal_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("shown");
        QTest::newRow("1 daylight begin") << BlockKind::DaylightBegin << 1 << 1;
        QTest::newRow("2 daylight end") << BlockKind::DaylightEnd << 1 << 1;
        QTest::newRow("3 access") << BlockKind::AccessTimeZones << 400 << 400;
        QTest::newRow("4 mode") << BlockKind::ModeTimeZones << 10 << 10;
        QTest::newRow("5 log") << BlockKind::LogTimeZones << 10 << 10;
        QTest::newRow("6 holidays") << BlockKind::Holidays << 256 << 256;
        QTest::newRow("7 unlock groups") << BlockKind::UnlockGroups << 50 << 10;
    }

    // Checks each layout against the terminal's protocol and its own rules. The total size must
    // equal the long-info size for the kind's integer value. The defaults must hold exactly one
    // entry, indexed by field offset. Every field must sit inside that entry, and every default
    // must fall within its field's min and max.
    void layoutsMatchTheTerminal()
    {
        QFETCH(BlockKind, kind);
        QFETCH(int, entries);
        QFETCH(int, shown);
        const BlockLayout &layout = blockLayout(kind);
        QCOMPARE(layout.kind, kind);
        QCOMPARE(layout.entries, entries);
        QCOMPARE(layout.shownEntries, shown);
        QCOMPARE(layout.size(), kelvara::terminal::protocol::longInfoSize(qint32(kind)));
        QCOMPARE(qsizetype(layout.defaults.size()), qsizetype(layout.entryWidth));
        for (const BlockField &field : layout.fields) {
            QVERIFY(field.offset >= 0 && field.offset < layout.entryWidth);
            QVERIFY(field.min <= field.max);
            // Every default is a value the window's controls can show.
            QVERIFY2(layout.defaults[field.offset] >= field.min && layout.defaults[field.offset] <= field.max,
                     field.name);
        }
        // Layouts without a code field return null and skip this check. Otherwise the code texts
        // must cover every code from 0 to max, so max + 1 texts.
        if (const BlockField *code = layout.codeField())
            QCOMPARE(qsizetype(code->max + 1), qsizetype(layout.codeTexts.size()));
    }

    // Access lines number 8 periods per zone across 400 entries. For example, entry 10 gives zone
    // 10/8+1 = 2 and period 10%8+1 = 3, and entry 399 gives zone 050 and period 8. Holidays pad to
    // three digits, modes to two, and unlock groups are not padded.
    void defaultLines_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("line");
        QTest::newRow("first access")
            << BlockKind::AccessTimeZones << 0 << "[Tz.] 001 - 1 [S] 00:00 [E] 23:59  [VM] System Default VM";
        QTest::newRow("zone 2 period 3") << BlockKind::AccessTimeZones << 10
                                         << "[Tz.] 002 - 3 [S] 00:00 [E] 23:59  [VM] System Default VM";
        QTest::newRow("last access") << BlockKind::AccessTimeZones << 399
                                     << "[Tz.] 050 - 8 [S] 00:00 [E] 23:59  [VM] System Default VM";
        QTest::newRow("first mode") << BlockKind::ModeTimeZones << 0
                                    << "[No.] 01 [S] 00:00 [E] 23:59 [M] [Any] ";
        QTest::newRow("last mode") << BlockKind::ModeTimeZones << 9
                                   << "[No.] 10 [S] 00:00 [E] 23:59 [M] [Any] ";
        QTest::newRow("first log") << BlockKind::LogTimeZones << 0 << "[No.] 01 [S] 00:00 [E] 00:00 Duty On";
        QTest::newRow("first holiday")
            << BlockKind::Holidays << 0 << "[No.] 001 [Day/Month] 01/01 [Period] 0";
        QTest::newRow("last holiday")
            << BlockKind::Holidays << 255 << "[No.] 256 [Day/Month] 01/01 [Period] 0";
        QTest::newRow("first unlock group")
            << BlockKind::UnlockGroups << 0 << "[UnlockGroup.] 1: - 0:0:0:0:0";
        QTest::newRow("tenth unlock group")
            << BlockKind::UnlockGroups << 9 << "[UnlockGroup.] 10: - 0:0:0:0:0";
    }

    // A Block built from a layout alone holds that layout's defaults, so these lines are what a
    // new block shows.
    void defaultLines()
    {
        QFETCH(BlockKind, kind);
        QFETCH(int, entry);
        QFETCH(QString, line);
        const Block block(blockLayout(kind));
        QCOMPARE(block.line(entry), line);
    }

    // The values are one entry's fields in stored order, and the order differs per kind. Access
    // stores start hour, start minute, end hour, end minute, then the verify-mode code. Modes
    // store the code first. Holidays store month, day, then period, so {12, 25, 2} reads "25/12".
    void storedLines_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QList<qint32>>("values");
        QTest::addColumn<QString>("line");
        QTest::newRow("verify mode of zone 1")
            << BlockKind::AccessTimeZones << 5 << QList<qint32>{7, 5, 16, 30, 3}
            << "[Tz.] 001 - 6 [S] 07:05 [E] 16:30  [VM] CD&PWD";
        QTest::newRow("verify mode above 9")
            << BlockKind::AccessTimeZones << 0 << QList<qint32>{0, 0, 23, 59, 12}
            << "[Tz.] 001 - 1 [S] 00:00 [E] 23:59  [VM] Unknown (12)";
        // From zone 11 on the list ignores what is stored.
        QTest::newRow("zone 11 shows the default")
            << BlockKind::AccessTimeZones << 80 << QList<qint32>{0, 0, 23, 59, 3}
            << "[Tz.] 011 - 1 [S] 00:00 [E] 23:59  [VM] System Default VM";
        QTest::newRow("door mode") << BlockKind::ModeTimeZones << 2 << QList<qint32>{4, 8, 0, 17, 0}
                                   << "[No.] 03 [S] 08:00 [E] 17:00 [M] [FP&CD&PWD] ";
        QTest::newRow("door mode above 4") << BlockKind::ModeTimeZones << 0 << QList<qint32>{5, 8, 0, 17, 0}
                                           << "[No.] 01 [S] 08:00 [E] 17:00 [M] [Unknown (5)] ";
        // Codes below 0 or above the layout's max fall back to "Unknown (n)" rather than failing;
        // for modes that means anything above 4.
        QTest::newRow("negative code") << BlockKind::LogTimeZones << 0 << QList<qint32>{-1, 0, 0, 0, 0}
                                       << "[No.] 01 [S] 00:00 [E] 00:00 Unknown (-1)";
        QTest::newRow("go out") << BlockKind::LogTimeZones << 9 << QList<qint32>{5, 12, 0, 13, 0}
                                << "[No.] 10 [S] 12:00 [E] 13:00 Go Out";
        // Times are printed as stored with no range check. Each part is padded to two digits, so
        // -5 shows as "-05" and 100 stays "100".
        QTest::newRow("times out of range")
            << BlockKind::LogTimeZones << 0 << QList<qint32>{0, 25, 70, -5, 100}
            << "[No.] 01 [S] 25:70 [E] -05:100 Duty On";
        QTest::newRow("holiday") << BlockKind::Holidays << 11 << QList<qint32>{12, 25, 2}
                                 << "[No.] 012 [Day/Month] 25/12 [Period] 2";
        QTest::newRow("holiday month 0")
            << BlockKind::Holidays << 0 << QList<qint32>{0, 1, 0} << "[No.] 001 [Day/Month] 01/00 [Period] 0";
        QTest::newRow("unlock flags") << BlockKind::UnlockGroups << 3 << QList<qint32>{1, 0, 1, 0, 1}
                                      << "[UnlockGroup.] 4: - 1:0:1:0:1";
    }

    // Builds a whole block of defaults, overwrites one entry, then assigns the result to a fresh
    // block. Only assign and line are exercised, not per-field setters.
    void storedLines()
    {
        QFETCH(BlockKind, kind);
        QFETCH(int, entry);
        QFETCH(QList<qint32>, values);
        QFETCH(QString, line);
        const BlockLayout &layout = blockLayout(kind);
        QList<qint32> whole = Block(layout).values();
        // The entry starts at entry * entryWidth in the flat value list. Only values.size() values
        // are copied; the rest of the entry keeps its defaults.
        std::copy(values.cbegin(), values.cend(), whole.begin() + entry * layout.entryWidth);
        Block block(layout);
        QVERIFY(block.assign(whole));
        QCOMPARE(block.line(entry), line);
    }

    // The list is one value short and also has its first value changed. The refused assign must
    // leave the block entirely at defaults, which shows that nothing is written in part.
    void wrongSizeIsRefused()
    {
        Block block(blockLayout(BlockKind::Holidays));
        QList<qint32> values = block.values();
        values[0] = 7;
        values.removeLast();
        QVERIFY(!block.assign(values));
        QCOMPARE(block.values(), Block(blockLayout(BlockKind::Holidays)).values());

        BlockModel model(blockLayout(BlockKind::Holidays));
        QVERIFY(!model.assign(values));
        // Both refusals leave defaults, so the model's block must equal the untouched block.
        QCOMPARE(model.block().values(), block.values());
    }

    // The model shows shownEntries rows but edits the whole block. QAbstractItemModelTester checks
    // the model's consistency after every change made below.
    void modelFollowsTheBlock()
    {
        BlockModel model(blockLayout(BlockKind::UnlockGroups));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 10);
        QList<QModelIndex> changed;
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&changed](const QModelIndex &from) { changed << from; });
        // g3 is the third flag, so setting it on entry 2 turns the third digit of row 2's line to
        // 1.
        const BlockField &g3 = *model.block().layout().field("g3");
        model.setValue(2, g3, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().row(), 2);
        QCOMPARE(model.index(2).data().toString(), QStringLiteral("[UnlockGroup.] 3: - 0:0:1:0:0"));
        // Entries beyond the list change the block, not a line.
        model.setValue(40, g3, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.block().value(40, g3), 1);

        QList<qint32> read = model.block().values();
        // Index 0 is entry 0's first flag, so the whole-block assign must refresh row 0's line.
        read[0] = 1;
        QVERIFY(model.assign(read));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("[UnlockGroup.] 1: - 1:0:0:0:0"));
        model.resetToDefaults();
        QCOMPARE(model.block().values(), Block(blockLayout(BlockKind::UnlockGroups)).values());
    }

    // The table holds 24 use flags, then 24 hours from index 24, then 24 minutes from index 48.
    // Hours and minutes are decoded raw, so 200 and 255 pass through.
    void bellsRead()
    {
        kelvara::terminal::BellTable table{};
        table[0] = 1;
        table[1] = 5; // a use flag above 1 is "not used"
        table[24] = 7;
        table[48] = 30;
        table[24 + 23] = 200;
        table[48 + 23] = 255;
        const BellSchedule schedule = decodeBells(3, table);
        QCOMPARE(schedule.count, 3);
        QVERIFY(schedule.points[0].used);
        QVERIFY(!schedule.points[1].used);
        QCOMPARE(schedule.points[0].hour, 7);
        QCOMPARE(schedule.points[0].minute, 30);
        QCOMPARE(schedule.points[23].hour, 200);
        QCOMPARE(schedule.points[23].minute, 255);
    }

    // Point k is used when k is even, with hour k and minute 59 - k. Only the byte range is
    // enforced, so hour 30 is kept. The minute "7.5" is accepted and rounded to 8.
    void bellsWritten()
    {
        std::array<BellPointText, kBellPoints> points;
        for (int k = 0; k < kBellPoints; ++k)
            points[k] = {k % 2 == 0, QString::number(k), QString::number(59 - k)};
        points[3].hour = QStringLiteral("30"); // not held to 23
        points[4].minute = QStringLiteral("7.5");
        const auto encoded = encodeBells(QStringLiteral("12"), points);
        QVERIFY(std::holds_alternative<BellTableToSend>(encoded));
        const BellTableToSend bells = std::get<BellTableToSend>(encoded);
        QCOMPARE(bells.count, 12);
        for (int k = 0; k < kBellPoints; ++k) {
            // The first 24 bytes are the use flags: 1 for a used point, 0 otherwise.
            QCOMPARE(bells.table[k], quint8(k % 2 == 0 ? 1 : 0));
            QCOMPARE(bells.table[24 + k], quint8(k == 3 ? 30 : k));
            QCOMPARE(bells.table[48 + k], quint8(k == 4 ? 8 : 59 - k));
        }
    }

    // Points are indexed from 0, but messages count from 1, so point 2 is reported as "Point 3".
    // Hours and minutes must be whole numbers from 0 to 255; empty text and negative values are
    // refused as well. The count is checked against its own range.
    void bellsRefused_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << 2 << "ab"
                                 << "0"
                                 << "1"
                                 << "Point 3 hour must be a number from 0 to 255, not \"ab\".";
        QTest::newRow("beyond a byte") << 23 << "8"
                                       << "256"
                                       << "1"
                                       << "Point 24 minute must be a number from 0 to 255, not \"256\".";
        QTest::newRow("negative") << 0 << "-1"
                                  << "0"
                                  << "1"
                                  << "Point 1 hour must be a number from 0 to 255, not \"-1\".";
        QTest::newRow("empty") << 5 << ""
                               << "0"
                               << "1"
                               << "Point 6 hour must be a number from 0 to 255, not \"\".";
        QTest::newRow("count") << 0 << "0"
                               << "0"
                               << "x"
                               << "Bell Count must be a number from -2147483647 to 2147483646, not \"x\".";
    }

    // Refusal comes back as the QString alternative of the result, carrying the message shown to
    // the user.
    void bellsRefused()
    {
        QFETCH(int, point);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, count);
        QFETCH(QString, message);
        std::array<BellPointText, kBellPoints> points;
        // Every point starts valid, so only the one changed point, or the count, can cause the
        // refusal.
        points.fill({true, QStringLiteral("8"), QStringLiteral("0")});
        points[point].hour = hour;
        points[point].minute = minute;
        const auto encoded = encodeBells(count, points);
        QVERIFY(std::holds_alternative<QString>(encoded));
        QCOMPARE(std::get<QString>(encoded), message);
    }
};

// Runs the tests without a GUI application object, because none of these tests create widgets.
QTEST_GUILESS_MAIN(TestScheduleBlocks)
#include "tst_scheduleblocks.moc"
