// The terminal operations proper: one request and its reply each, plus the long reads handed out record
// by record.

#include "terminal/termctl.h"
#include "terminal/termctl_p.h"
#include "terminal/xmlmessage.h"

#include <QDateTime>
#include <algorithm>

namespace kelvara::terminal {

using namespace protocol;

namespace {

// Each fetch asks the terminal for up to this many items. nextItem also uses it as a ceiling: with
// 5 values per item, a batch of more than 5000 integers is rejected as a broken reply.
constexpr qint32 kBatchItems = 1000;
// Stored as the user cursor's selection. It is nonzero because selection 0 means nothing was
// prepared, so GetAllUserID before ReadAllUserID fails with InvalidParam.
constexpr qint32 kUserSelection = 1; // the user list has only one kind of read
// The SetDeviceInfo index whose accepted value also becomes deviceId. ExecuteXmlCommand falls back
// on deviceId when its request has no MachineID.
constexpr qint32 kDeviceIdSetting = 2;

} // namespace

// Hands out one item per call from the current batch and fetches a new batch only when the current
// one is used up. The returned span points into cursor.batch and stays valid only until the next
// fetch replaces the batch, so callers copy it out at once.
std::optional<std::span<const qint32>> TermCtlPrivate::nextItem(RecordCursor &cursor, qint32 selection,
                                                                int valuesPerItem, Op fetchOp,
                                                                const PayloadWriter &fetch)
{
    // A Get whose Read was never made fails here without a request. So does a Get for the other
    // selection of the same family: after ReadAllGLogData, GetGeneralLogData finds AllGeneral
    // stored and fails with InvalidParam.
    if (cursor.selection != selection) {
        fail(InvalidParam);
        return std::nullopt;
    }
    // An end counts as the log's end only once every announced item was handed out. Example: the
    // terminal announced 2500 and two batches of 1000 arrived. An empty third batch leaves
    // handedOut at 2000, so the read fails with ReadFail and the connection is dropped.
    const auto reachedEnd = [&]() -> std::optional<std::span<const qint32>> {
        if (cursor.handedOut < cursor.announced) {
            // Records the terminal counted are missing: the caller must not take this for the log's end.
            dropConnection();
            fail(ReadFail);
            return std::nullopt;
        }
        cursor.ended = true;
        fail(LogEnd);
        return std::nullopt;
    };
    // When the batch is not yet used up, no request is made. Once the end has been reached, later
    // calls answer LogEnd again without asking the terminal.
    if (cursor.next >= cursor.batch.size()) {
        if (cursor.ended) {
            fail(LogEnd);
            return std::nullopt;
        }
        // The terminal may answer a fetch with a LogEnd status instead of an empty batch. call
        // leaves that in lastError, so it goes through the same announced-count check.
        auto reply = call(fetchOp, fetch);
        if (!reply) {
            if (lastError == LogEnd)
                return reachedEnd();
            return std::nullopt;
        }
        // The array is read before finish, and dereferenced only after finish has confirmed that
        // nothing was missing or left over.
        auto batch = reply->array();
        if (!finish(*reply))
            return std::nullopt;
        // The batch must hold whole items and no more than were requested. Example: at 5 values
        // per item, 12 integers fail here. This keeps the span built below inside the list.
        if (batch->size() % valuesPerItem != 0 || batch->size() > qsizetype(kBatchItems) * valuesPerItem) {
            dropConnection();
            fail(ReadFail);
            return std::nullopt;
        }
        // An empty batch is the terminal's end of the read, subject to the announced-count check.
        if (batch->isEmpty())
            return reachedEnd();
        // The old batch is replaced and reading restarts at its first item.
        cursor.batch = std::move(*batch);
        cursor.next = 0;
    }
    const std::span<const qint32> item(cursor.batch.constData() + cursor.next, size_t(valuesPerItem));
    cursor.next += valuesPerItem;
    // Counts items, not integers, so it can be compared with the count the terminal announced.
    ++cursor.handedOut;
    succeed();
    return item;
}

// The cursor is chosen by family: both general selections share one cursor and both super
// selections share the other.
bool TermCtlPrivate::prepareLog(qint32 terminal, LogSelection which)
{
    // A new read starts from scratch even when the terminal refuses it: no leftovers of the last one.
    RecordCursor &cursor = logCursor(which);
    // The cursor is cleared before the request, so a refused prepare leaves a cursor with
    // selection 0, and later Gets fail with InvalidParam.
    cursor = RecordCursor();
    // The request carries readMark, so the ReadMark property in force at prepare time decides
    // whether the fetched records are marked read.
    const auto count =
        preparedCount(call(Op::PrepareLog, PayloadWriter().i32(terminal).i32(qint32(which)).i32(readMark)));
    if (!count)
        return false;
    // prepare wipes the cursor again and records the selection and the announced count that
    // nextItem compares against.
    cursor.prepare(qint32(which), *count);
    return true;
}

// An absent reply passes straight through, because call has already set lastError.
std::optional<qint32> TermCtlPrivate::preparedCount(std::optional<PayloadReader> reply)
{
    if (!reply)
        return std::nullopt;
    // The count is read before finish, and dereferenced only after finish accepted the reply.
    const auto count = reply->i32();
    if (!finish(*reply))
        return std::nullopt;
    // A negative count cannot be compared with the number of items handed out, so the reply is
    // treated as broken and the connection is dropped.
    if (*count < 0) {
        dropConnection();
        fail(ReadFail);
        return std::nullopt;
    }
    return count;
}

bool TermCtlPrivate::nextLogRecord(qint32 terminal, LogSelection which, std::span<qint32 *const> out)
{
    // The width of each record is taken from out.size(): the caller's list of output references
    // decides how many integers make one item.
    const auto item = nextItem(logCursor(which), qint32(which), int(out.size()), Op::FetchLog,
                               PayloadWriter().i32(terminal).i32(qint32(which)).i32(kBatchItems));
    if (!item)
        return false;
    // The values are copied in record order into the caller's variables, before any later fetch
    // can replace the batch the span points into.
    for (size_t i = 0; i < out.size(); ++i)
        *out[i] = (*item)[i];
    return true;
}

bool TermCtl::EnableDevice(qint32 terminal, qint32 flag)
{
    return d->command(Op::EnableDevice, PayloadWriter().i32(terminal).i32(flag));
}

bool TermCtl::GetEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                            qint32 &privilege, EnrollTemplate &enrollData, qint32 &password)
{
    // The reply carries privilege, template and password, in that order, and they are read in that
    // same order.
    auto reply =
        d->call(Op::GetEnrollData,
                PayloadWriter().i32(terminal).i32(enrollNumber).i32(eMachineNumber).i32(backupNumber));
    if (!reply)
        return false;
    const auto replyPrivilege = reply->i32();
    const auto data = reply->array();
    const auto replyPassword = reply->i32();
    // finish rejects a reply with missing or extra values, so the optionals below are all present.
    if (!d->finish(*reply))
        return false;
    // Password and card items have no template; theirs is empty and the caller's array stays as it was.
    if (!data->isEmpty() && data->size() != qsizetype(enrollData.size())) {
        // A template of any size other than the full EnrollTemplate is a reply to some other
        // request, so the connection is dropped.
        d->dropConnection();
        return d->fail(ReadFail);
    }
    // When the template is empty this copies nothing and the caller's array keeps its contents.
    // Privilege and password are still written.
    std::copy(data->cbegin(), data->cend(), enrollData.begin());
    privilege = *replyPrivilege;
    password = *replyPassword;
    return true;
}

bool TermCtl::SetEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                            qint32 privilege, const EnrollTemplate &enrollData, qint32 password)
{
    // The fixed-size template is copied into a list because the payload encodes arrays from QList.
    // All elements are always sent.
    const QList<qint32> data(enrollData.cbegin(), enrollData.cend());
    return d->command(Op::SetEnrollData, PayloadWriter()
                                             .i32(terminal)
                                             .i32(enrollNumber)
                                             .i32(eMachineNumber)
                                             .i32(backupNumber)
                                             .i32(privilege)
                                             .array(data)
                                             .i32(password));
}

bool TermCtl::DeleteEnrollData(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber,
                               qint32 backupNumber)
{
    return d->command(Op::DeleteEnrollData,
                      PayloadWriter().i32(terminal).i32(enrollNumber).i32(eMachineNumber).i32(backupNumber));
}

bool TermCtl::EnableUser(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber, qint32 backupNumber,
                         qint32 enable)
{
    return d->command(
        Op::EnableUser,
        PayloadWriter().i32(terminal).i32(enrollNumber).i32(eMachineNumber).i32(backupNumber).i32(enable));
}

bool TermCtl::ModifyPrivilege(qint32 terminal, qint32 enrollNumber, qint32 eMachineNumber,
                              qint32 backupNumber, qint32 privilege)
{
    return d->command(
        Op::ModifyPrivilege,
        PayloadWriter().i32(terminal).i32(enrollNumber).i32(eMachineNumber).i32(backupNumber).i32(privilege));
}

bool TermCtl::ModifyDuressFP(qint32 terminal, qint32 enrollNumber, qint32 backupNumber, qint32 duress)
{
    return d->command(Op::ModifyDuressFP,
                      PayloadWriter().i32(terminal).i32(enrollNumber).i32(backupNumber).i32(duress));
}

bool TermCtl::ReadAllUserID(qint32 terminal)
{
    // The user cursor is cleared first, so a refused prepare leaves no usable read behind.
    d->userCursor = RecordCursor();
    const auto count = d->preparedCount(d->call(Op::PrepareUsers, PayloadWriter().i32(terminal)));
    if (!count)
        return false;
    d->userCursor.prepare(kUserSelection, *count);
    return true;
}

bool TermCtl::GetAllUserID(qint32 terminal, qint32 &enrollNumber, qint32 &eMachineNumber,
                           qint32 &backupNumber, qint32 &privilege, qint32 &enable)
{
    // Items are kUserValues integers wide, and the request names no selection because the user
    // list has only one kind of read.
    const auto item = d->nextItem(d->userCursor, kUserSelection, kUserValues, Op::FetchUsers,
                                  PayloadWriter().i32(terminal).i32(kBatchItems));
    if (!item)
        return false;
    // Writes the first five values of the item into the outputs, in reply order.
    qint32 *const out[] = {&enrollNumber, &eMachineNumber, &backupNumber, &privilege, &enable};
    for (size_t i = 0; i < std::size(out); ++i)
        *out[i] = (*item)[i];
    return true;
}

bool TermCtl::EmptyEnrollData(qint32 terminal)
{
    return d->command(Op::EmptyEnrollData, PayloadWriter().i32(terminal));
}

bool TermCtl::ClearKeeperData(qint32 terminal)
{
    return d->command(Op::ClearKeeperData, PayloadWriter().i32(terminal));
}

bool TermCtl::GetUserName(qint32 terminal, qint32 enrollNumber, QString &name)
{
    auto reply = d->call(Op::GetUserName, PayloadWriter().i32(terminal).i32(enrollNumber));
    if (!reply)
        return false;
    // The name is dereferenced only after finish has confirmed that it was present.
    const auto value = reply->str();
    if (!d->finish(*reply))
        return false;
    name = *value;
    return true;
}

bool TermCtl::SetUserName(qint32 terminal, qint32 enrollNumber, const QString &name)
{
    return d->command(Op::SetUserName, PayloadWriter().i32(terminal).i32(enrollNumber).str(name));
}

bool TermCtl::SetCompany(qint32 terminal, qint32 set, const QString &companyName)
{
    return d->command(Op::SetCompany, PayloadWriter().i32(terminal).i32(set).str(companyName));
}

bool TermCtl::ReadGeneralLogData(qint32 terminal)
{
    return d->prepareLog(terminal, LogSelection::NewGeneral);
}

bool TermCtl::GetGeneralLogData(qint32 terminal, qint32 &photoNumber, qint32 &enrollNumber,
                                qint32 &eMachineNumber, qint32 &verifyMode, qint32 &year, qint32 &month,
                                qint32 &day, qint32 &hour, qint32 &minute, qint32 &second)
{
    // The order of these pointers must match the order of the values in each general log record.
    qint32 *const out[kGLogValues] = {&photoNumber, &enrollNumber, &eMachineNumber, &verifyMode, &year,
                                      &month,       &day,          &hour,           &minute,     &second};
    return d->nextLogRecord(terminal, LogSelection::NewGeneral, out);
}

bool TermCtl::ReadAllGLogData(qint32 terminal)
{
    return d->prepareLog(terminal, LogSelection::AllGeneral);
}

bool TermCtl::GetAllGLogData(qint32 terminal, qint32 &photoNumber, qint32 &enrollNumber,
                             qint32 &eMachineNumber, qint32 &verifyMode, qint32 &year, qint32 &month,
                             qint32 &day, qint32 &hour, qint32 &minute, qint32 &second)
{
    qint32 *const out[kGLogValues] = {&photoNumber, &enrollNumber, &eMachineNumber, &verifyMode, &year,
                                      &month,       &day,          &hour,           &minute,     &second};
    return d->nextLogRecord(terminal, LogSelection::AllGeneral, out);
}

bool TermCtl::ReadSuperLogData(qint32 terminal)
{
    return d->prepareLog(terminal, LogSelection::NewSuper);
}

bool TermCtl::GetSuperLogData(qint32 terminal, qint32 &tMachineNumber, qint32 &sEnrollNumber,
                              qint32 &sMachineNumber, qint32 &gEnrollNumber, qint32 &gMachineNumber,
                              qint32 &manipulation, qint32 &backupNumber, qint32 &year, qint32 &month,
                              qint32 &day, qint32 &hour, qint32 &minute, qint32 &second)
{
    // The order of these pointers must match the order of the values in each management log
    // record.
    qint32 *const out[kSLogValues] = {&tMachineNumber, &sEnrollNumber, &sMachineNumber, &gEnrollNumber,
                                      &gMachineNumber, &manipulation,  &backupNumber,   &year,
                                      &month,          &day,           &hour,           &minute,
                                      &second};
    return d->nextLogRecord(terminal, LogSelection::NewSuper, out);
}

bool TermCtl::ReadAllSLogData(qint32 terminal)
{
    return d->prepareLog(terminal, LogSelection::AllSuper);
}

bool TermCtl::GetAllSLogData(qint32 terminal, qint32 &tMachineNumber, qint32 &sEnrollNumber,
                             qint32 &sMachineNumber, qint32 &gEnrollNumber, qint32 &gMachineNumber,
                             qint32 &manipulation, qint32 &backupNumber, qint32 &year, qint32 &month,
                             qint32 &day, qint32 &hour, qint32 &minute, qint32 &second)
{
    qint32 *const out[kSLogValues] = {&tMachineNumber, &sEnrollNumber, &sMachineNumber, &gEnrollNumber,
                                      &gMachineNumber, &manipulation,  &backupNumber,   &year,
                                      &month,          &day,           &hour,           &minute,
                                      &second};
    return d->nextLogRecord(terminal, LogSelection::AllSuper, out);
}

bool TermCtl::EmptyGeneralLogData(qint32 terminal)
{
    return d->command(Op::EmptyGeneralLog, PayloadWriter().i32(terminal));
}

bool TermCtl::EmptySuperLogData(qint32 terminal)
{
    return d->command(Op::EmptySuperLog, PayloadWriter().i32(terminal));
}

namespace {

// The reply of a query whose answer is one integer.
bool queryInt(TermCtlPrivate &d, Op op, const PayloadWriter &request, qint32 &value)
{
    // Reads exactly one integer. value is written only on success, so on failure the caller's
    // variable is left unchanged.
    auto reply = d.call(op, request);
    if (!reply)
        return false;
    const auto v = reply->i32();
    if (!d.finish(*reply))
        return false;
    value = *v;
    return true;
}

bool queryString(TermCtlPrivate &d, Op op, const PayloadWriter &request, QString &value)
{
    auto reply = d.call(op, request);
    if (!reply)
        return false;
    const auto v = reply->str();
    if (!d.finish(*reply))
        return false;
    value = *v;
    return true;
}

} // namespace

bool TermCtl::GetDeviceStatus(qint32 terminal, qint32 index, qint32 &value)
{
    return queryInt(*d, Op::GetDeviceStatus, PayloadWriter().i32(terminal).i32(index), value);
}

bool TermCtl::GetDeviceInfo(qint32 terminal, qint32 index, qint32 &value)
{
    return queryInt(*d, Op::GetDeviceInfo, PayloadWriter().i32(terminal).i32(index), value);
}

bool TermCtl::SetDeviceInfo(qint32 terminal, qint32 index, qint32 value)
{
    // deviceId is changed only after the terminal has accepted the new setting.
    if (!d->command(Op::SetDeviceInfo, PayloadWriter().i32(terminal).i32(index).i32(value)))
        return false;
    if (index == kDeviceIdSetting)
        d->deviceId = value;
    return true;
}

bool TermCtl::GetDeviceTime(qint32 terminal, qint32 &year, qint32 &month, qint32 &day, qint32 &hour,
                            qint32 &minute, qint32 &second, qint32 &dayOfWeek)
{
    auto reply = d->call(Op::GetDeviceTime, PayloadWriter().i32(terminal));
    if (!reply)
        return false;
    // The seven values arrive in the order of the outputs below. All of them are checked by finish
    // before any output is written, so a failure leaves every output untouched.
    std::optional<qint32> values[7];
    for (auto &v : values)
        v = reply->i32();
    if (!d->finish(*reply))
        return false;
    qint32 *const out[] = {&year, &month, &day, &hour, &minute, &second, &dayOfWeek};
    for (size_t i = 0; i < std::size(out); ++i)
        *out[i] = *values[i];
    return true;
}

bool TermCtl::SetDeviceTime(qint32 terminal)
{
    // Uses this PC's local time. The request carries six date and time fields and no day of the
    // week.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return d->command(Op::SetDeviceTime, PayloadWriter()
                                             .i32(terminal)
                                             .i32(date.year())
                                             .i32(date.month())
                                             .i32(date.day())
                                             .i32(time.hour())
                                             .i32(time.minute())
                                             .i32(time.second()));
}

bool TermCtl::PowerOnDevice()
{
    // There is no terminal argument, so the request carries 0 where the other requests carry the
    // terminal number.
    return d->command(Op::PowerOnDevice, PayloadWriter().i32(0));
}

bool TermCtl::PowerOffDevice(qint32 terminal)
{
    return d->command(Op::PowerOffDevice, PayloadWriter().i32(terminal));
}

bool TermCtl::GetSerialNumber(qint32 terminal, QString &serialNumber)
{
    return queryString(*d, Op::GetSerialNumber, PayloadWriter().i32(terminal), serialNumber);
}

qint32 TermCtl::GetBackupNumber(qint32 terminal)
{
    qint32 value = 0;
    // Failure and a terminal answer of 0 both give 0. Only GetLastError tells them apart.
    return queryInt(*d, Op::GetBackupNumber, PayloadWriter().i32(terminal), value) ? value : 0;
}

bool TermCtl::GetProductCode(qint32 terminal, QString &productCode)
{
    return queryString(*d, Op::GetProductCode, PayloadWriter().i32(terminal), productCode);
}

bool TermCtl::GetDoorStatus(qint32 terminal, qint32 &state)
{
    return queryInt(*d, Op::GetDoorStatus, PayloadWriter().i32(terminal), state);
}

bool TermCtl::SetDoorStatus(qint32 terminal, qint32 command)
{
    return d->command(Op::SetDoorStatus, PayloadWriter().i32(terminal).i32(command));
}

bool TermCtl::GetBellTime(qint32 terminal, qint32 &bellCount, BellTable &bellTable)
{
    auto reply = d->call(Op::GetBellTime, PayloadWriter().i32(terminal));
    if (!reply)
        return false;
    const auto count = reply->i32();
    const auto table = reply->bytes();
    if (!d->finish(*reply))
        return false;
    // The table must match BellTable's 72 bytes exactly. Otherwise the reply is treated as an
    // answer to some other request and the connection is dropped.
    if (table->size() != qsizetype(bellTable.size())) {
        d->dropConnection();
        return d->fail(ReadFail);
    }
    std::copy(table->cbegin(), table->cend(), bellTable.begin());
    bellCount = *count;
    return true;
}

bool TermCtl::SetBellTime(qint32 terminal, qint32 bellCount, const BellTable &bellTable)
{
    // The bytes are reinterpreted as char only to build the QByteArray. Their values are
    // unchanged.
    const QByteArray table(reinterpret_cast<const char *>(bellTable.data()), qsizetype(bellTable.size()));
    return d->command(Op::SetBellTime, PayloadWriter().i32(terminal).i32(bellCount).bytes(table));
}

bool TermCtl::ReadLongInfo(qint32 terminal, qint32 kind, std::span<qint32> block)
{
    // longInfoSize gives 0 for an unknown kind. Both an unknown kind and a block that is too small
    // fail before any request is made. Example: kind 3 needs at least 2000 integers.
    const int size = longInfoSize(kind);
    if (size == 0 || block.size() < size_t(size))
        return d->fail(InvalidParam);
    auto reply = d->call(Op::ReadLongInfo, PayloadWriter().i32(terminal).i32(kind));
    if (!reply)
        return false;
    const auto values = reply->array();
    if (!d->finish(*reply))
        return false;
    // The reply must hold exactly the kind's size. A larger block only has its first size integers
    // filled.
    if (values->size() != size) {
        d->dropConnection();
        return d->fail(ReadFail);
    }
    std::copy(values->cbegin(), values->cend(), block.begin());
    return true;
}

bool TermCtl::WriteLongInfo(qint32 terminal, qint32 kind, std::span<const qint32> block)
{
    const int size = longInfoSize(kind);
    if (size == 0 || block.size() < size_t(size))
        return d->fail(InvalidParam);
    // Only the first size integers are sent, even when the block is longer.
    const QList<qint32> values(block.begin(), block.begin() + size);
    return d->command(Op::WriteLongInfo, PayloadWriter().i32(terminal).i32(kind).array(values));
}

bool TermCtl::GetDepartName(qint32 terminal, qint32 index, qint32 kind, QString &name)
{
    return queryString(*d, Op::GetDepartName, PayloadWriter().i32(terminal).i32(index).i32(kind), name);
}

bool TermCtl::SetDepartName(qint32 terminal, qint32 index, qint32 kind, const QString &name)
{
    return d->command(Op::SetDepartName, PayloadWriter().i32(terminal).i32(index).i32(kind).str(name));
}

bool TermCtl::ExecuteXmlCommand(QString &xml)
{
    // Text that does not parse, or an empty message, is refused with InvalidParam before
    // contacting the terminal.
    const auto request = XmlMessage::parse(xml);
    if (!request || request->isEmpty())
        return d->fail(InvalidParam);
    // The envelope names the terminal in MachineID; the connected terminal's number covers requests
    // built without one.
    const qint32 terminal = request->toInt(QStringLiteral("MachineID")).value_or(d->deviceId);
    QString reply;
    // The original text is sent as it is. xml is replaced only on success, so after a failure it
    // still holds the request.
    if (!queryString(*d, Op::ExecuteXml, PayloadWriter().i32(terminal).str(xml), reply))
        return false;
    xml = reply;
    return true;
}

} // namespace kelvara::terminal
