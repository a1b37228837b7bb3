/*
 * Serves terminal protocol requests: handleRequest looks up the op in kOps and checks its gate
 * against the session stage. It then applies configured faults, checks and consumes the terminal
 * number, enforces the power state, and runs the handler with a Context. Handlers read all
 * arguments through Args, check complete() once, and answer either with a bare status or with an
 * Ok writer that carries Success plus values. Log and user reads take two steps: a prepare op
 * stores a snapshot in the Session, and fetch ops hand it out in batches. Sessions move from relay
 * stages through Hello to Ready by way of the hello handlers.
 */
#include "emulator/operations.h"

#include "emulator/emulator.h"
#include "emulator/terminalmemory.h"
#include "emulator/xmlcommands.h"

#include "terminal/xmlmessage.h"

#include "terminal/errorcodes.h"

#include <algorithm>
#include <span>

namespace kelvara::emulator {

namespace protocol = terminal::protocol;
using protocol::LogSelection;
using protocol::Op;
using terminal::ErrorCode;
using terminal::InvalidParam;
using terminal::LogEnd;
using terminal::NonCarryOut;
using terminal::Success;

namespace {

// Reads a request's values in order. A missing value or one of the wrong type reads as empty and makes
// complete() false, so a handler reads everything first and checks once.
class Args
{
public:
    // Wraps a reader over the request payload. When the op carries a terminal number,
    // handleRequest has already read it.
    explicit Args(const QByteArray &payload) : m_reader(payload) {}
    qint32 i32() { return m_reader.i32().value_or(0); }
    QString str() { return m_reader.str().value_or(QString()); }
    QByteArray bytes() { return m_reader.bytes().value_or(QByteArray()); }
    QList<qint32> array() { return m_reader.array().value_or(QList<qint32>()); }
    // Both conditions must hold, so trailing extra values make a request invalid just like missing
    // ones.
    bool complete() const { return m_reader.ok() && m_reader.atEnd(); }

private:
    protocol::PayloadReader m_reader;
};

// Everything a handler may touch. args has already been advanced past the terminal number for ops
// that carry one.
struct Context
{
    Emulator &emulator;
    TerminalMemory &memory;
    Session &session;
    Args &args;
};

Reply status(qint32 code)
{
    // A reply holding only the status code.
    return {protocol::PayloadWriter().i32(code).data()};
}

// A reply that starts with Success; the handler appends its values.
struct Ok
{
    protocol::PayloadWriter writer;
    Ok() { writer.i32(Success); }
    operator Reply() const { return {writer.data()}; }
};

Reply onHello(Context &c)
{
    const qint32 version = c.args.i32();
    const qint32 terminalNumber = c.args.i32();
    const qint32 password = c.args.i32();
    // The name is read only so that complete() can see the end of the payload.
    c.args.str(); // the client's name, for nobody but a log
    // Version and password are checked first; the terminal number is checked on its own below.
    if (!c.args.complete() || version != protocol::kVersion || password != c.memory.password())
        return status(InvalidParam);
    // Terminal number 0 stands for any terminal only on a bridged session, or from an address that
    // an earlier relay hello granted.
    const bool anyTerminal = terminalNumber == 0
                             && (c.session.bridged() || c.emulator.directHelloGranted(c.session.peerAddress()));
    if (terminalNumber != c.memory.deviceId() && !anyTerminal)
        return status(InvalidParam);
    // Ready opens both the Session and the Control ops.
    c.session.setStage(Session::Stage::Ready);
    Ok ok;
    // The reply carries the device id and serial after Success.
    ok.writer.i32(c.memory.deviceId()).str(c.memory.serialNumber());
    return ok;
}

// Distinct statuses let the client tell "device not registered" (NonCarryOut) from "password mismatch"
// (InvalidParam).
Reply onRelayHello(Context &c)
{
    const QString deviceId = c.args.str();
    const qint32 password = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    // The id is compared with the configured p2pId.
    if (deviceId != c.emulator.config().p2pId)
        return status(NonCarryOut);
    if (password != c.memory.password())
        return status(InvalidParam);
    // Granting the peer's address lets a later direct Hello from that address use terminal number
    // 0.
    c.session.setStage(Session::Stage::RelayGranted);
    c.emulator.grantDirectHello(c.session.peerAddress());
    // The client is sent the host and port returned for the local address this connection arrived
    // on.
    const auto [host, port] = c.emulator.directAddress(c.session.localAddress());
    Ok ok;
    ok.writer.str(host).i32(port);
    return ok;
}

Reply onRelayBridge(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    // A bridge is only accepted after a successful relay hello on this same session.
    if (c.session.stage() != Session::Stage::RelayGranted)
        return status(NonCarryOut);
    // The session is marked bridged and moved back to Hello, so the next op must be Hello, which
    // then accepts terminal number 0.
    c.session.setBridged();
    c.session.setStage(Session::Stage::Hello);
    return status(Success);
}

Reply onEnableDevice(Context &c)
{
    const qint32 flag = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    // Flag 0 locks and any other value unlocks; the session is passed so the emulator knows who
    // holds the lock.
    return status(flag == 0 ? c.emulator.lock(&c.session) : c.emulator.unlock(&c.session));
}

Reply onGetEnrollData(Context &c)
{
    const qint32 enroll = c.args.i32();
    c.args.i32(); // eMachine: items are found by enrolment and backup number
    const qint32 backup = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    qint32 privilege = 0;
    EnrollItem item;
    // Errors from memory, such as an unknown user or backup number, are returned as they are.
    if (const ErrorCode e = c.memory.enrollData(enroll, backup, privilege, item); e != Success)
        return status(e);
    Ok ok;
    // Values follow Success in this order: privilege, fingerprint array, value.
    ok.writer.i32(privilege).array(item.fingerprint).i32(item.value);
    return ok;
}

Reply onSetEnrollData(Context &c)
{
    const qint32 enroll = c.args.i32();
    const qint32 eMachine = c.args.i32();
    const qint32 backup = c.args.i32();
    const qint32 privilege = c.args.i32();
    const QList<qint32> fingerprint = c.args.array();
    const qint32 value = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setEnrollData(enroll, eMachine, backup, privilege, fingerprint, value));
}

Reply onDeleteEnrollData(Context &c)
{
    const qint32 enroll = c.args.i32();
    c.args.i32();
    const qint32 backup = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.deleteEnrollData(enroll, backup));
}

Reply onPrepareLog(Context &c)
{
    const qint32 which = c.args.i32();
    const qint32 readMark = c.args.i32();
    // The read mark must be exactly 0 or 1.
    if (!c.args.complete() || (readMark != 0 && readMark != 1))
        return status(InvalidParam);
    qsizetype count = 0;
    switch (LogSelection(which)) {
    case LogSelection::NewGeneral:
    case LogSelection::AllGeneral: {
        const bool fresh = LogSelection(which) == LogSelection::NewGeneral;
        // The snapshot is fixed now, so punches made later are not seen until the read is prepared
        // again. Records are marked read only for a new-records read with mark 1, never for an
        // all-records read. The endless fault's enrolment is captured here.
        c.session.glogRead = Session::GLogRead{which, c.memory.logs().attendanceSnapshot(fresh), 0,
                                               fresh && readMark == 1, c.emulator.faults().endlessRead()};
        // The readLimit fault trims the snapshot, so the count below already reflects the cut.
        if (const std::optional<qint32> limit = c.emulator.faults().readLimit();
            limit && c.session.glogRead->records.size() > *limit)
            c.session.glogRead->records.resize(*limit);
        count = c.session.glogRead->records.size();
        break;
    }
    case LogSelection::NewSuper:
    case LogSelection::AllSuper: {
        const bool fresh = LogSelection(which) == LogSelection::NewSuper;
        // Management reads take no faults, only the same snapshot and marking rule.
        c.session.slogRead = Session::SLogRead{which, c.memory.logs().managementSnapshot(fresh), 0, fresh && readMark == 1};
        count = c.session.slogRead->records.size();
        break;
    }
    default:
        // An unknown selection is rejected and leaves any earlier prepared reads in place.
        return status(InvalidParam);
    }
    Ok ok;
    ok.writer.i32(qint32(count));
    return ok;
}

void appendValues(QList<qint32> &out, const GLogRecord &r)
{
    // The last six values are the time stamp, which onControlRecords relies on when it takes
    // stamps from the same layout.
    out << r.photo << r.enroll << r.machine << r.verifyMode << r.time.year << r.time.month << r.time.day
        << r.time.hour << r.time.minute << r.time.second;
}

void appendValues(QList<qint32> &out, const SLogRecord &r)
{
    out << r.terminalMachine << r.managerEnroll << r.managerMachine << r.userEnroll << r.userMachine << r.action
        << r.backup << r.time.year << r.time.month << r.time.day << r.time.hour << r.time.minute << r.time.second;
}

// Hands out the next batch of a prepared read, honouring a planned cut of the connection (DropAfter).
template<typename Read, typename Mark>
Reply fetchBatch(Context &c, std::optional<Read> &read, qint32 which, qint32 max, int valuesPerRecord,
                 Mark markRead)
{
    // Only the read that was prepared can be fetched: new records and all records are different snapshots.
    if (!read || read->selection != which)
        return status(InvalidParam);
    // The batch size is the smallest of the client's max, kMaxFetchBatch and what remains. For
    // example, with 12 records, next at 10 and max 5, at most 2 are sent.
    const qsizetype n = std::min<qsizetype>({qsizetype(max), kMaxFetchBatch, read->records.size() - read->next});
    // Nothing left gives LogEnd rather than an empty array.
    if (n <= 0)
        return status(LogEnd);
    QList<qint32> values;
    values.reserve(n * valuesPerRecord);
    QList<qint64> ids;
    for (qsizetype i = read->next; i < read->next + n; ++i) {
        appendValues(values, read->records.at(i));
        ids.append(read->records.at(i).id);
    }
    Ok ok;
    ok.writer.array(values);
    Reply reply = ok;

    // The record budget fault takes effect only when this batch exceeds it.
    const std::optional<qint32> budget = c.emulator.faults().recordBudget();
    if (budget && n > *budget) {
        // The whole batch is charged to the budget even though the reply is cut.
        c.emulator.faults().spendRecords(qint32(n));
        // status (5 bytes), array header (5 bytes), the records allowed, then half of the next one.
        reply.cutAt = 10 + qsizetype(*budget) * valuesPerRecord * 4 + valuesPerRecord * 2;
        // next is not advanced and nothing is marked read, so fetching again hands out the same
        // records.
        return reply;
    }
    read->next += n;
    if (read->markRead)
        markRead(ids);
    // When the batch fits the budget, spending it decides whether the connection closes after this
    // reply.
    reply.closeAfter = c.emulator.faults().spendRecords(qint32(n));
    return reply;
}

// Keeps an endless read (Fault::EndlessRead) supplied with `wanted` records to hand out. The records
// handed out already are let go, so the emulator stays small however long a client keeps reading.
void supplyEndlessRead(Session::GLogRead &read, const TerminalMemory &memory, qsizetype wanted)
{
    // Nothing is done without the endless fault, or when enough records are still unsent.
    if (!read.endlessEnrolment || read.records.size() - read.next >= wanted)
        return;
    // New stamps continue one second after the last record. With no records, or an invalid last
    // time, they start at the emulator's current time.
    QDateTime next =
        read.records.isEmpty() ? QDateTime() : read.records.constLast().time.toDateTime().addSecs(1);
    if (!next.isValid())
        next = memory.now();
    // Sent records are dropped. Example: 10 records with next at 8 and wanted 5 leaves 2. Those 2
    // move to the front, and 3 more follow them a second apart.
    read.records.remove(0, read.next);
    read.next = 0;
    while (read.records.size() < wanted) {
        GLogRecord record;
        record.enroll = *read.endlessEnrolment;
        record.machine = memory.deviceId();
        record.verifyMode = 1;
        record.time = Stamp::fromDateTime(next);
        read.records.append(record);
        next = next.addSecs(1);
    }
}

Reply onFetchLog(Context &c)
{
    const qint32 which = c.args.i32();
    const qint32 max = c.args.i32();
    // A max below 1 is invalid rather than an empty fetch.
    if (!c.args.complete() || max < 1)
        return status(InvalidParam);
    LogBook &logs = c.memory.logs();
    switch (LogSelection(which)) {
    case LogSelection::NewGeneral:
    case LogSelection::AllGeneral:
        // Refilling only happens when the prepared read matches the selection; otherwise
        // fetchBatch rejects the request.
        if (c.session.glogRead && c.session.glogRead->selection == which)
            supplyEndlessRead(*c.session.glogRead, c.memory, std::min<qsizetype>(max, kMaxFetchBatch));
        return fetchBatch(c, c.session.glogRead, which, max, protocol::kGLogValues,
                          [&logs](const QList<qint64> &ids) { logs.markAttendanceRead(ids); });
    case LogSelection::NewSuper:
    case LogSelection::AllSuper:
        return fetchBatch(c, c.session.slogRead, which, max, protocol::kSLogValues,
                          [&logs](const QList<qint64> &ids) { logs.markManagementRead(ids); });
    }
    // An unknown selection falls through the switch to InvalidParam.
    return status(InvalidParam);
}

Reply onGetDeviceStatus(Context &c)
{
    const qint32 index = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    qint32 value = 0;
    if (const ErrorCode e = c.memory.deviceStatus(index, value); e != Success)
        return status(e);
    Ok ok;
    ok.writer.i32(value);
    return ok;
}

Reply onGetDeviceInfo(Context &c)
{
    const qint32 index = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    qint32 value = 0;
    if (const ErrorCode e = c.memory.deviceInfo(index, value); e != Success)
        return status(e);
    Ok ok;
    ok.writer.i32(value);
    return ok;
}

Reply onSetDeviceInfo(Context &c)
{
    const qint32 index = c.args.i32();
    const qint32 value = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setDeviceInfo(index, value));
}

Reply onEnableUser(Context &c)
{
    const qint32 enroll = c.args.i32();
    c.args.i32();
    const qint32 backup = c.args.i32();
    const qint32 flag = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.enableUser(enroll, backup, flag != 0));
}

Reply onGetDeviceTime(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    const QDateTime now = c.memory.now();
    const Stamp s = Stamp::fromDateTime(now);
    Ok ok;
    // A seventh value, the day of the week from TerminalMemory::dayOfWeek, follows the six stamp
    // fields.
    ok.writer.i32(s.year).i32(s.month).i32(s.day).i32(s.hour).i32(s.minute).i32(s.second).i32(
        TerminalMemory::dayOfWeek(now.date()));
    return ok;
}

Reply onSetDeviceTime(Context &c)
{
    Stamp s;
    s.year = c.args.i32();
    s.month = c.args.i32();
    s.day = c.args.i32();
    s.hour = c.args.i32();
    s.minute = c.args.i32();
    s.second = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    // Field ranges are left to setClock, which returns the status sent back.
    return status(c.memory.setClock(s));
}

Reply onPower(Context &c, bool on)
{
    if (!c.args.complete())
        return status(InvalidParam);
    // Power-on reaches this handler even while the terminal is off, because handleRequest exempts
    // it from the power check.
    c.memory.setPoweredOn(on);
    return status(Success);
}

Reply onModifyPrivilege(Context &c)
{
    const qint32 enroll = c.args.i32();
    c.args.i32();
    const qint32 backup = c.args.i32();
    const qint32 privilege = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.modifyPrivilege(enroll, backup, privilege));
}

Reply onPrepareUsers(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    // The listing is a flat list with kUserValues values per user, so the count is its size
    // divided by that.
    c.session.userRead = Session::UserRead{c.memory.users().listing(), 0};
    Ok ok;
    ok.writer.i32(qint32(c.session.userRead->values.size() / protocol::kUserValues));
    return ok;
}

Reply onFetchUsers(Context &c)
{
    const qint32 max = c.args.i32();
    if (!c.args.complete() || max < 1)
        return status(InvalidParam);
    auto &read = c.session.userRead;
    if (!read)
        return status(InvalidParam);
    // next counts values, not users. left is the number of whole users still unsent.
    const qsizetype left = (read->values.size() - read->next) / protocol::kUserValues;
    const qsizetype n = std::min<qsizetype>({qsizetype(max), kMaxFetchBatch, left});
    if (n <= 0)
        return status(LogEnd);
    Ok ok;
    ok.writer.array(read->values.mid(read->next, n * protocol::kUserValues));
    // next moves by whole users, so it stays aligned to the start of a user.
    read->next += n * protocol::kUserValues;
    return ok;
}

template<typename Getter>
Reply textReply(Context &c, Getter get)
{
    if (!c.args.complete())
        return status(InvalidParam);
    Ok ok;
    ok.writer.str(get());
    return ok;
}

Reply onGetBackupNumber(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    Ok ok;
    ok.writer.i32(c.memory.backupNumber());
    return ok;
}

template<typename Action>
Reply plainAction(Context &c, Action action)
{
    if (!c.args.complete())
        return status(InvalidParam);
    action();
    return status(Success);
}

Reply onGetUserName(Context &c)
{
    const qint32 enroll = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    QString name;
    if (const ErrorCode e = c.memory.userName(enroll, name); e != Success)
        return status(e);
    Ok ok;
    ok.writer.str(name);
    return ok;
}

Reply onSetUserName(Context &c)
{
    const qint32 enroll = c.args.i32();
    const QString name = c.args.str();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setUserName(enroll, name));
}

Reply onSetCompany(Context &c)
{
    const qint32 flag = c.args.i32();
    const QString name = c.args.str();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setCompany(flag, name));
}

Reply onGetDoorStatus(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    Ok ok;
    ok.writer.i32(c.memory.doorState());
    return ok;
}

Reply onSetDoorStatus(Context &c)
{
    const qint32 command = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.doorCommand(command));
}

Reply onGetBellTime(Context &c)
{
    if (!c.args.complete())
        return status(InvalidParam);
    Ok ok;
    ok.writer.i32(c.memory.bellCount()).bytes(c.memory.bellTable());
    return ok;
}

Reply onSetBellTime(Context &c)
{
    const qint32 count = c.args.i32();
    const QByteArray table = c.args.bytes();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setBells(count, table));
}

// The reply with its element at `position` left out (Fault::OmitXmlElement).
QString withoutElement(const QString &xml, qint32 position)
{
    const auto message = terminal::XmlMessage::parse(xml);
    // A reply that does not parse is sent unchanged.
    if (!message)
        return xml;
    terminal::XmlMessage kept;
    for (qsizetype i = 0; i < message->elements().size(); ++i) {
        // A position outside the element list removes nothing.
        if (i != position)
            kept.add(message->elements().at(i).name, message->elements().at(i).text);
    }
    return kept.toString();
}

Reply onExecuteXml(Context &c)
{
    const QString request = c.args.str();
    if (!c.args.complete())
        return status(InvalidParam);
    QString reply;
    if (const ErrorCode e = executeXmlCommand(c.memory, request, reply); e != Success)
        return status(e);
    // The omission fault applies only to successful replies, since errors return above.
    if (const auto omitted = c.emulator.faults().omittedXmlElement())
        reply = withoutElement(reply, *omitted);
    Ok ok;
    ok.writer.str(reply);
    return ok;
}

Reply onReadLongInfo(Context &c)
{
    const qint32 kind = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    QList<qint32> block;
    if (const ErrorCode e = c.memory.longInfo(kind, block); e != Success)
        return status(e);
    Ok ok;
    ok.writer.array(block);
    return ok;
}

Reply onWriteLongInfo(Context &c)
{
    const qint32 kind = c.args.i32();
    const QList<qint32> block = c.args.array();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setLongInfo(kind, block));
}

Reply onModifyDuress(Context &c)
{
    const qint32 enroll = c.args.i32();
    const qint32 backup = c.args.i32();
    const qint32 flag = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.modifyDuress(enroll, backup, flag != 0));
}

Reply onGetDepartName(Context &c)
{
    const qint32 index = c.args.i32();
    const qint32 kind = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    QString name;
    if (const ErrorCode e = c.memory.departName(index, kind, name); e != Success)
        return status(e);
    Ok ok;
    ok.writer.str(name);
    return ok;
}

Reply onSetDepartName(Context &c)
{
    const qint32 index = c.args.i32();
    const qint32 kind = c.args.i32();
    const QString name = c.args.str();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.setDepartName(index, kind, name));
}

Reply onControlPunch(Context &c)
{
    const qint32 enroll = c.args.i32();
    const qint32 verifyMode = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.memory.punch(enroll, verifyMode));
}

Reply onControlFault(Context &c)
{
    const qint32 fault = c.args.i32();
    const qint32 a = c.args.i32();
    const qint32 b = c.args.i32();
    if (!c.args.complete())
        return status(InvalidParam);
    return status(c.emulator.faults().set(fault, a, b));
}

Reply onControlEvent(Context &c)
{
    const QString xml = c.args.str();
    if (!c.args.complete())
        return status(InvalidParam);
    const auto elements = terminal::XmlMessage::parse(xml);
    // An event that does not parse as an XML message is rejected before publishing.
    if (!elements)
        return status(InvalidParam);
    return status(c.emulator.publishEvent(*elements));
}

// Stamps go into the state file two digits a field (the year four), so only values that come back
// from it unchanged are taken.
std::optional<Stamp> storableStamp(std::span<const qint32> v)
{
    // v must hold six values: year 0 to 9999, then month, day, hour, minute and second each 0 to
    // 99.
    const bool fits = v[0] >= 0 && v[0] <= 9999 && std::all_of(v.begin() + 1, v.end(), [](qint32 x) {
        return x >= 0 && x <= 99;
    });
    if (!fits)
        return std::nullopt;
    return Stamp{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Reply onControlRecords(Context &c)
{
    const qint32 which = c.args.i32();
    const QList<qint32> values = c.args.array();
    // Only AllGeneral, for attendance, and AllSuper, for management, are accepted. values holds
    // whole records of per values each.
    const bool attendance = which == qint32(LogSelection::AllGeneral);
    const int per = attendance ? protocol::kGLogValues : protocol::kSLogValues;
    if (!c.args.complete() || (!attendance && which != qint32(LogSelection::AllSuper)) || values.size() % per != 0)
        return status(InvalidParam);
    QList<Stamp> stamps;
    // All stamps are checked before anything is written, so one bad stamp rejects the request with
    // nothing stored.
    for (qsizetype at = 0; at < values.size(); at += per) {
        // For a record starting at index at, the stamp is the six values ending at at+per-1.
        const auto stamp = storableStamp(std::span(values).subspan(size_t(at + per - 6), 6));
        if (!stamp)
            return status(InvalidParam);
        stamps.append(*stamp);
    }
    LogBook &logs = c.memory.logs();
    // Appends run between begin() and commit(). The commit also runs after a full log stops the
    // loop, so records added before that point stay.
    c.memory.db().begin();
    ErrorCode result = Success;
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const qint32 *v = values.constData() + i * per;
        if (attendance) {
            GLogRecord r{0, v[0], v[1], v[2], v[3], stamps[i], false};
            // A full attendance log gives Memory and stops. Management appends never fail, because
            // the oldest records are dropped instead.
            if (!logs.appendAttendanceAsGiven(r)) {
                result = terminal::Memory;
                break;
            }
        } else {
            SLogRecord r{0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], stamps[i], false};
            logs.appendManagement(r);
        }
    }
    c.memory.db().commit();
    return status(result);
}

// A successful reply of integers with its last one replaced (Fault::ReplyValue); other replies as they are.
Reply withReplyValue(Reply reply, qint32 value)
{
    protocol::PayloadReader reader(reply.payload);
    QList<qint32> values;
    // Any value that is not an integer leaves the reply untouched.
    while (!reader.atEnd()) {
        const auto v = reader.i32();
        if (!v)
            return reply;
        values.append(*v);
    }
    // The reply needs Success plus at least one value. Example: Success, 5, 7 with value 9 becomes
    // Success, 5, 9.
    if (values.size() < 2 || values.first() != Success)
        return reply;
    values.last() = value;
    protocol::PayloadWriter writer;
    for (qint32 v : std::as_const(values))
        writer.i32(v);
    reply.payload = writer.data();
    return reply;
}

// Where an operation may run: on the relay handshake, before Hello, or in a session.
enum class Gate { Relay, Hello, Session, Control };

// One row per op: where it may run, whether its payload starts with the terminal number, and its
// handler.
struct OpEntry
{
    Op op;
    Gate gate;
    bool carriesTerminal; // first value is the terminal number
    Reply (*handler)(Context &);
};

// findOp scans this table in order and takes the first entry whose op matches. Control ops carry
// no terminal number but still need a Ready session.
const OpEntry kOps[] = {
    {Op::Hello, Gate::Hello, false, onHello},
    {Op::RelayHello, Gate::Relay, false, onRelayHello},
    {Op::RelayBridge, Gate::Relay, false, onRelayBridge},
    {Op::EnableDevice, Gate::Session, true, onEnableDevice},
    {Op::GetEnrollData, Gate::Session, true, onGetEnrollData},
    {Op::SetEnrollData, Gate::Session, true, onSetEnrollData},
    {Op::DeleteEnrollData, Gate::Session, true, onDeleteEnrollData},
    {Op::PrepareLog, Gate::Session, true, onPrepareLog},
    {Op::FetchLog, Gate::Session, true, onFetchLog},
    {Op::GetDeviceStatus, Gate::Session, true, onGetDeviceStatus},
    {Op::GetDeviceInfo, Gate::Session, true, onGetDeviceInfo},
    {Op::SetDeviceInfo, Gate::Session, true, onSetDeviceInfo},
    {Op::EnableUser, Gate::Session, true, onEnableUser},
    {Op::GetDeviceTime, Gate::Session, true, onGetDeviceTime},
    {Op::SetDeviceTime, Gate::Session, true, onSetDeviceTime},
    {Op::PowerOnDevice, Gate::Session, true, [](Context &c) { return onPower(c, true); }},
    {Op::PowerOffDevice, Gate::Session, true, [](Context &c) { return onPower(c, false); }},
    {Op::ModifyPrivilege, Gate::Session, true, onModifyPrivilege},
    {Op::PrepareUsers, Gate::Session, true, onPrepareUsers},
    {Op::FetchUsers, Gate::Session, true, onFetchUsers},
    {Op::GetSerialNumber, Gate::Session, true,
     [](Context &c) { return textReply(c, [&c] { return c.memory.serialNumber(); }); }},
    {Op::GetBackupNumber, Gate::Session, true, onGetBackupNumber},
    {Op::GetProductCode, Gate::Session, true,
     [](Context &c) { return textReply(c, [&c] { return c.memory.productCode(); }); }},
    {Op::ClearKeeperData, Gate::Session, true,
     [](Context &c) { return plainAction(c, [&c] { c.memory.clearKeeperData(); }); }},
    {Op::EmptyEnrollData, Gate::Session, true,
     [](Context &c) { return plainAction(c, [&c] { c.memory.emptyEnrollData(); }); }},
    {Op::EmptyGeneralLog, Gate::Session, true,
     [](Context &c) { return plainAction(c, [&c] { c.memory.emptyGeneralLog(); }); }},
    {Op::EmptySuperLog, Gate::Session, true,
     [](Context &c) { return plainAction(c, [&c] { c.memory.emptySuperLog(); }); }},
    {Op::GetUserName, Gate::Session, true, onGetUserName},
    {Op::SetUserName, Gate::Session, true, onSetUserName},
    {Op::SetCompany, Gate::Session, true, onSetCompany},
    {Op::GetDoorStatus, Gate::Session, true, onGetDoorStatus},
    {Op::SetDoorStatus, Gate::Session, true, onSetDoorStatus},
    {Op::GetBellTime, Gate::Session, true, onGetBellTime},
    {Op::SetBellTime, Gate::Session, true, onSetBellTime},
    {Op::ExecuteXml, Gate::Session, true, onExecuteXml},
    {Op::ReadLongInfo, Gate::Session, true, onReadLongInfo},
    {Op::WriteLongInfo, Gate::Session, true, onWriteLongInfo},
    {Op::ModifyDuressFP, Gate::Session, true, onModifyDuress},
    {Op::GetDepartName, Gate::Session, true, onGetDepartName},
    {Op::SetDepartName, Gate::Session, true, onSetDepartName},
    {Op::ControlPunch, Gate::Control, false, onControlPunch},
    {Op::ControlFault, Gate::Control, false, onControlFault},
    {Op::ControlEvent, Gate::Control, false, onControlEvent},
    {Op::ControlRecords, Gate::Control, false, onControlRecords},
};

const OpEntry *findOp(quint16 code)
{
    for (const OpEntry &entry : kOps) {
        if (quint16(entry.op) == code)
            return &entry;
    }
    return nullptr;
}

bool gateOpen(Gate gate, Session::Stage stage)
{
    switch (gate) {
    case Gate::Relay:
        // Relay ops are only allowed before a bridge or Hello has moved the stage on.
        return stage == Session::Stage::RelayHello || stage == Session::Stage::RelayGranted;
    case Gate::Hello:
        // Hello is also allowed once Ready, so a client can repeat it.
        return stage == Session::Stage::Hello || stage == Session::Stage::Ready;
    case Gate::Session:
    case Gate::Control:
        return stage == Session::Stage::Ready;
    }
    return false;
}

} // namespace

Reply handleRequest(Emulator &emulator, Session &session, const protocol::Frame &request)
{
    const OpEntry *entry = findOp(request.op);
    // An unknown op or a closed gate gives NonCarryOut without reading the payload.
    if (!entry || !gateOpen(entry->gate, session.stage()))
        return status(NonCarryOut);
    // ControlFault is exempt from refusal faults, so faults can still be changed while refusals
    // are set.
    if (entry->op != Op::ControlFault) {
        if (const auto refused = emulator.faults().refusal(request.op))
            return status(*refused);
        // A counted refusal is used up by this request.
        if (emulator.faults().takeCountedRefusal(request.op))
            return status(NonCarryOut);
    }

    TerminalMemory &memory = emulator.memory();
    Args args(request.payload);
    if (entry->carriesTerminal) {
        // Reading through args consumes the terminal number, so handlers start at the next value.
        const qint32 terminalNumber = args.i32();
        // Only PowerOnDevice accepts terminal number 0 for any terminal.
        const bool anyTerminal = entry->op == Op::PowerOnDevice && terminalNumber == 0;
        if (terminalNumber != memory.deviceId() && !anyTerminal)
            return status(InvalidParam);
        // A separate reader re-reads the payload from the start to get the first value after the
        // terminal number, without moving args.
        protocol::PayloadReader peek(request.payload);
        peek.i32();
        if (const auto first = peek.i32(); first && emulator.faults().refusesArgument(request.op, *first))
            return status(NonCarryOut);
    }
    // A switched-off terminal answers nothing but PowerOnDevice; nor can anyone punch at it.
    const bool needsPower =
        entry->gate == Gate::Session || entry->op == Op::ControlPunch || entry->op == Op::ControlEvent;
    // Relay and Hello ops and the other Control ops still run while the terminal is off.
    if (!memory.isPoweredOn() && needsPower && entry->op != Op::PowerOnDevice)
        return status(NonCarryOut);

    Context context{emulator, memory, session, args};
    // The handler runs as usual, and only then is the last integer of a successful reply replaced.
    if (const auto value = emulator.faults().replyValue(request.op))
        return withReplyValue(entry->handler(context), *value);
    return entry->handler(context);
}

} // namespace kelvara::emulator
