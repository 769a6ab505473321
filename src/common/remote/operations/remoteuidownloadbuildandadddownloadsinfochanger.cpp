/*
 * Turns edits of one download into request messages and takes the engine's answer into the record
 * behind m_info. changeFlags() and setFilePriority() both build a partly filled record and hand it
 * to updateWith(), whose fields mask tells which part counts. The edits leave the local record
 * alone; handleResponse() is where it is overwritten, as a whole.
 */
#include "remoteuidownloadbuildandadddownloadsinfochanger.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

RemoteUiDownloadBuildAndAddDownloadsInfoChanger::RemoteUiDownloadBuildAndAddDownloadsInfoChanger(
    qint64 requestId, int downloadIndex, AbstractDownloadsInfosKeeper::InfoRef info, QObject* parent)
    : AbstractDownloadInfoChanger(parent), m_requestId(requestId), m_downloadIndex(downloadIndex),
      m_info(std::move(info))
{
}

QVariantHash RemoteUiDownloadBuildAndAddDownloadsInfoChanger::message(const QString& reason) const
{
    return {{QStringLiteral("name"), QStringLiteral("uiDownloadBuildAndAdd")},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("id"), qlonglong(m_requestId)},
            {QStringLiteral("downloadIndex"), m_downloadIndex}};
}

void RemoteUiDownloadBuildAndAddDownloadsInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    // Nothing but flags is filled in; the mask passed next keeps the record's other, default
    // values from being meant as changes.
    AbstractDownloadPersistentInfo record;
    record.flags = flags;
    updateWith(record, 0x4, setFlags ? BitFlagsUpdateMode(2) : BitFlagsUpdateMode(1));
}

void RemoteUiDownloadBuildAndAddDownloadsInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields,
                                                                 BitFlagsUpdateMode fum)
{
    auto m = message(QStringLiteral("changeInfo"));
    m.insert(QStringLiteral("info"), toVariantHash(info));
    m.insert(QStringLiteral("fields"), fields);
    m.insert(QStringLiteral("fum"), int(fum));
    emit sendRequest(m);
}

void RemoteUiDownloadBuildAndAddDownloadsInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    auto m = message(QStringLiteral("setFilePath"));
    m.insert(QStringLiteral("fileIndex"), fileIndex);
    m.insert(QStringLiteral("path"), path);
    m.insert(QStringLiteral("sanitizePath"), sanitizePath);
    emit sendRequest(m);
}

void RemoteUiDownloadBuildAndAddDownloadsInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex,
                                                                      AbstractDownloadPriority priority)
{
    AbstractDownloadPersistentInfo record;
    {
        // The files are copied inside this block so that the read lock is gone before updateWith()
        // emits. A directly connected slot that ended up in handleResponse() would otherwise wait
        // for the write lock on the same thread.
        const auto lock = m_info.readLocker();
        if (m_info.info())
            record.files = m_info.info()->files;
    }
    // With three files, 1 to 2 passes and 1 to 3 is refused. A missing record leaves the list
    // empty, so it fails this test for any range.
    if (fileStartIndex < 0 || fileEndIndex < fileStartIndex || fileEndIndex >= record.files.size())
        return;
    bool changed = false;
    for (int i = fileStartIndex; i <= fileEndIndex; ++i) {
        if (record.files[i].priority != int(priority)) {
            record.files[i].priority = int(priority);
            changed = true;
        }
    }
    // The complete file list is sent, not just the range, and a call that alters no priority sends
    // nothing.
    if (changed)
        updateWith(record, 0x8, BitFlagsUpdateMode(0));
}

bool RemoteUiDownloadBuildAndAddDownloadsInfoChanger::handleResponse(const QVariantHash& message)
{
    if (message.value(QStringLiteral("reason")).toString() != QLatin1String("infoChanged"))
        return false;
    const auto record = persistentInfoFromVariantHash(message.value(QStringLiteral("info")).toHash());
    if (auto* info = m_info.rwInfo()) {
        const auto lock = m_info.writeLocker();
        *info = record;
    }
    // Emitted after the write lock is released, so a slot can take the read lock to look at the
    // new record.
    emit infoChanged();
    return true;
}
