/*
 * Converts run-time records to key/value maps and back, with the live state and the lock operation
 * as nested maps. Writers and readers share the key strings, so a key has to change on both sides.
 * The readers assign every field, and a missing key gives zero, false or empty instead of the
 * struct's default. That is why the writers put in every field, even one at its default.
 */
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/keyvalueword.h"

#include <QVariantList>

namespace {

QString runTimeKey(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash toVariantHash(const AbstractDownloadLiveState& live)
{
    // Keys of a QVariantHash are strings, so the tables keyed by task or by host and port become
    // lists of small maps that carry their key as values.
    QVariantList tasksProgress;
    for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it) {
        // A task with 50 done and an unknown total is written with "current" 50 and "total" -1.
        tasksProgress.append(QVariantHash{{runTimeKey("task"), qint64(it.key())},
                                          {runTimeKey("current"), it->first},
                                          {runTimeKey("total"), it->second}});
    }
    QVariantList connections;
    for (auto it = live.connections.cbegin(); it != live.connections.cend(); ++it) {
        connections.append(
            QVariantHash{{runTimeKey("host"), it.key().host}, {runTimeKey("port"), it.key().port}, {runTimeKey("cc"), it->count}});
    }
    return {
        {runTimeKey("downloadSpeed"), live.downloadSpeed},
        {runTimeKey("uploadSpeed"), live.uploadSpeed},
        {runTimeKey("payloadDownloadSpeed"), live.payloadDownloadSpeed},
        {runTimeKey("payloadUploadSpeed"), live.payloadUploadSpeed},
        {runTimeKey("running"), live.running},
        {runTimeKey("stopping"), live.stopping},
        {runTimeKey("tasks"), wordToVariant(live.tasks)},
        {runTimeKey("tasksProgress"), tasksProgress},
        {runTimeKey("connections"), connections},
        {runTimeKey("details"), live.details},
    };
}

AbstractDownloadLiveState liveStateFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadLiveState live;
    live.downloadSpeed = hash.value(runTimeKey("downloadSpeed")).toLongLong();
    live.uploadSpeed = hash.value(runTimeKey("uploadSpeed")).toLongLong();
    live.payloadDownloadSpeed = hash.value(runTimeKey("payloadDownloadSpeed")).toLongLong();
    live.payloadUploadSpeed = hash.value(runTimeKey("payloadUploadSpeed")).toLongLong();
    live.running = hash.value(runTimeKey("running")).toBool();
    live.stopping = hash.value(runTimeKey("stopping")).toBool();
    live.tasks = hash.value(runTimeKey("tasks")).toULongLong();
    // A later element for the same task or server replaces an earlier one.
    const QVariantList tasksProgress = hash.value(runTimeKey("tasksProgress")).toList();
    for (const QVariant& v : tasksProgress) {
        const QVariantHash t = v.toHash();
        // An element that is not a map reads as an empty one and lands under task 0 with progress
        // 0 of 0.
        live.tasksProgress.insert(AbstractDownloadTask(t.value(runTimeKey("task")).toLongLong()),
                                  {t.value(runTimeKey("current")).toLongLong(), t.value(runTimeKey("total")).toLongLong()});
    }
    const QVariantList connections = hash.value(runTimeKey("connections")).toList();
    for (const QVariant& v : connections) {
        const QVariantHash c = v.toHash();
        // Host and port together form the key, so two ports of one host stay two entries.
        live.connections.insert(QtHostAndPort(c.value(runTimeKey("host")).toString(), c.value(runTimeKey("port")).toInt()),
                                QtConnectionsMapEntry(c.value(runTimeKey("cc")).toInt()));
    }
    // The details are a QMap in the struct and are read with toMap(), while the nested records are
    // written as hashes and read with toHash().
    live.details = hash.value(runTimeKey("details")).toMap();
    return live;
}

// The error goes through its own overload into a nested map. An operation that never ran still
// gives all five keys.
QVariantHash toVariantHash(const AbstractDownloadLockOperationInfo& operation)
{
    return {
        {runTimeKey("running"), operation.running},
        {runTimeKey("currentProgress"), operation.currentProgress},
        {runTimeKey("totalProgress"), operation.totalProgress},
        {runTimeKey("error"), toVariantHash(operation.error)},
        {runTimeKey("errorTime"), operation.errorTime},
    };
}

AbstractDownloadLockOperationInfo lockOperationFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadLockOperationInfo operation;
    operation.running = hash.value(runTimeKey("running")).toBool();
    operation.currentProgress = hash.value(runTimeKey("currentProgress")).toLongLong();
    // The -1 of an unknown total survives only because it is written out; without the key this
    // would read as 0.
    operation.totalProgress = hash.value(runTimeKey("totalProgress")).toLongLong();
    operation.error = errorFromVariantHash(hash.value(runTimeKey("error")).toHash());
    operation.errorTime = hash.value(runTimeKey("errorTime")).toDateTime();
    return operation;
}

// `live` and `lockOperation` are shared-value wrappers whose conversion to the wrapped type
// selects the overload above. Another overload that accepts them could make these calls ambiguous.
QVariantHash toVariantHash(const AbstractDownloadRunTimeInfo& info)
{
    return {
        {runTimeKey("live"), toVariantHash(info.live)},
        {runTimeKey("flags"), wordToVariant(info.flags)},
        {runTimeKey("lockReason"), info.lockReason},
        {runTimeKey("loi"), toVariantHash(info.lockOperation)},
        {runTimeKey("allFilesTypes"), wordToVariant(quint64(info.allFilesTypes))},
        {runTimeKey("forbidAutoRetryCount"), info.forbidAutoRetryCount},
        {runTimeKey("storageId"), info.storageId},
    };
}

AbstractDownloadRunTimeInfo runTimeInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadRunTimeInfo info;
    // Without "live" the empty map reads as a state whose isDefault() is true.
    info.live = liveStateFromVariantHash(hash.value(runTimeKey("live")).toHash());
    info.flags = hash.value(runTimeKey("flags")).toULongLong();
    info.lockReason = hash.value(runTimeKey("lockReason")).toString();
    info.lockOperation = lockOperationFromVariantHash(hash.value(runTimeKey("loi")).toHash());
    // The signed field travels as an unsigned word and is cast back: -1 goes out as
    // 18446744073709551615 and returns as -1.
    info.allFilesTypes = qint64(hash.value(runTimeKey("allFilesTypes")).toULongLong());
    info.forbidAutoRetryCount = hash.value(runTimeKey("forbidAutoRetryCount")).toInt();
    // The writer includes the id even when it is -1, because a missing key reads as 0, which is a
    // valid storage id.
    info.storageId = hash.value(runTimeKey("storageId")).toInt();
    return info;
}
