#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/keyvalueword.h"

#include <QVariantList>

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash toVariantHash(const AbstractDownloadLiveState& live)
{
    QVariantList tasksProgress;
    for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it) {
        tasksProgress.append(QVariantHash{{k("task"), qint64(it.key())},
                                          {k("current"), it->first},
                                          {k("total"), it->second}});
    }
    QVariantList connections;
    for (auto it = live.connections.cbegin(); it != live.connections.cend(); ++it) {
        connections.append(
            QVariantHash{{k("host"), it.key().host}, {k("port"), it.key().port}, {k("cc"), it->count}});
    }
    return {
        {k("downloadSpeed"), live.downloadSpeed},
        {k("uploadSpeed"), live.uploadSpeed},
        {k("payloadDownloadSpeed"), live.payloadDownloadSpeed},
        {k("payloadUploadSpeed"), live.payloadUploadSpeed},
        {k("running"), live.running},
        {k("stopping"), live.stopping},
        {k("tasks"), wordToVariant(live.tasks)},
        {k("tasksProgress"), tasksProgress},
        {k("connections"), connections},
        {k("details"), live.details},
    };
}

AbstractDownloadLiveState liveStateFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadLiveState live;
    live.downloadSpeed = hash.value(k("downloadSpeed")).toLongLong();
    live.uploadSpeed = hash.value(k("uploadSpeed")).toLongLong();
    live.payloadDownloadSpeed = hash.value(k("payloadDownloadSpeed")).toLongLong();
    live.payloadUploadSpeed = hash.value(k("payloadUploadSpeed")).toLongLong();
    live.running = hash.value(k("running")).toBool();
    live.stopping = hash.value(k("stopping")).toBool();
    live.tasks = hash.value(k("tasks")).toULongLong();
    // A later element for the same task or server replaces an earlier one.
    const QVariantList tasksProgress = hash.value(k("tasksProgress")).toList();
    for (const QVariant& v : tasksProgress) {
        const QVariantHash t = v.toHash();
        live.tasksProgress.insert(AbstractDownloadTask(t.value(k("task")).toLongLong()),
                                  {t.value(k("current")).toLongLong(), t.value(k("total")).toLongLong()});
    }
    const QVariantList connections = hash.value(k("connections")).toList();
    for (const QVariant& v : connections) {
        const QVariantHash c = v.toHash();
        live.connections.insert(QtHostAndPort(c.value(k("host")).toString(), c.value(k("port")).toInt()),
                                QtConnectionsMapEntry(c.value(k("cc")).toInt()));
    }
    live.details = hash.value(k("details")).toMap();
    return live;
}

QVariantHash toVariantHash(const AbstractDownloadLockOperationInfo& operation)
{
    return {
        {k("running"), operation.running},
        {k("currentProgress"), operation.currentProgress},
        {k("totalProgress"), operation.totalProgress},
        {k("error"), toVariantHash(operation.error)},
        {k("errorTime"), operation.errorTime},
    };
}

AbstractDownloadLockOperationInfo lockOperationFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadLockOperationInfo operation;
    operation.running = hash.value(k("running")).toBool();
    operation.currentProgress = hash.value(k("currentProgress")).toLongLong();
    operation.totalProgress = hash.value(k("totalProgress")).toLongLong();
    operation.error = errorFromVariantHash(hash.value(k("error")).toHash());
    operation.errorTime = hash.value(k("errorTime")).toDateTime();
    return operation;
}

QVariantHash toVariantHash(const AbstractDownloadRunTimeInfo& info)
{
    return {
        {k("live"), toVariantHash(info.live)},
        {k("flags"), wordToVariant(info.flags)},
        {k("lockReason"), info.lockReason},
        {k("loi"), toVariantHash(info.lockOperation)},
        {k("allFilesTypes"), wordToVariant(quint64(info.allFilesTypes))},
        {k("forbidAutoRetryCount"), info.forbidAutoRetryCount},
        {k("storageId"), info.storageId},
    };
}

AbstractDownloadRunTimeInfo runTimeInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadRunTimeInfo info;
    info.live = liveStateFromVariantHash(hash.value(k("live")).toHash());
    info.flags = hash.value(k("flags")).toULongLong();
    info.lockReason = hash.value(k("lockReason")).toString();
    info.lockOperation = lockOperationFromVariantHash(hash.value(k("loi")).toHash());
    info.allFilesTypes = qint64(hash.value(k("allFilesTypes")).toULongLong());
    info.forbidAutoRetryCount = hash.value(k("forbidAutoRetryCount")).toInt();
    info.storageId = hash.value(k("storageId")).toInt();
    return info;
}
