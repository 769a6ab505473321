/*
 * Applies changes to a managed download and, for a priority, to its descendants as well. Each call
 * that does work first moves to the object's own thread. changeFlags() and setFilePriority() then
 * turn their arguments into a partial record with a field mask and hand it to updateWith(), which
 * checks the mask, lets applyTo() pick the live object or the stored record, and signals once at
 * the end.
 */
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include <QThread>

DownloadsManagerDownloadInfoChanger::DownloadsManagerDownloadInfoChanger(
    qint64 id, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsManager> manager,
    QObject* parent)
    : AbstractDownloadInfoChanger(parent),
      m_id(id),
      m_infosKeeper(std::move(infosKeeper)),
      m_manager(std::move(manager))
{
}

bool DownloadsManagerDownloadInfoChanger::isInOwnThread() const
{
    return QThread::currentThread() == thread();
}

void DownloadsManagerDownloadInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    if (!isInOwnThread()) {
        // From another thread this is queued, so the caller returns before anything has changed.
        // The method is found by its name and argument types, which must match its declaration.
        QMetaObject::invokeMethod(this, "changeFlags", Qt::AutoConnection, Q_ARG(quint64, flags), Q_ARG(bool, setFlags));
        return;
    }
    AbstractDownloadPersistentInfo info;
    info.flags = flags;
    updateWith(info, AbstractDownloadPersistentInfo::Flags, setFlags ? BfumAdd : BfumClear);
}

void DownloadsManagerDownloadInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    Q_UNUSED(fileIndex);
    Q_UNUSED(path);
    Q_UNUSED(sanitizePath);
}

void DownloadsManagerDownloadInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex,
                                                          AbstractDownloadPriority priority)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, "setFilePriority", Qt::AutoConnection, Q_ARG(int, fileStartIndex),
                                  Q_ARG(int, fileEndIndex), Q_ARG(AbstractDownloadPriority, priority));
        return;
    }
    AbstractDownloadPersistentInfo update;
    {
        const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(m_id, true);
        if (ref.isNull())
            return;
        const auto lock = ref.readLocker();
        // Works on a copy of the files, and the block ends the read lock before updateWith() goes
        // on to change the download.
        update.files = ref.info()->files;
    }
    if (applyFilesPriority(update.files, fileStartIndex, fileEndIndex, priority))
        updateWith(update, AbstractDownloadPersistentInfo::FilesPriorities, BfumSet);
}

void DownloadsManagerDownloadInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields,
                                                     BitFlagsUpdateMode fum)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, "updateWith", Qt::AutoConnection,
                                  Q_ARG(AbstractDownloadPersistentInfo, info), Q_ARG(qint64, fields),
                                  Q_ARG(BitFlagsUpdateMode, fum));
        return;
    }
    // One group outside the accepted ones refuses the whole call, without a signal. Fields 0x5 is
    // refused because of bit 0, although 0x4 alone would pass.
    if (fields & ~AcceptedFields)
        return;
    applyTo(m_id, info, fields, fum);
    // Descendants get the Priority group alone, even if more was asked for: with Flags and
    // Priority in fields, the flags change only on this download.
    if (fields & AbstractDownloadPersistentInfo::Priority) {
        const QList<qint64> descendants = m_infosKeeper->childrenIds(m_id, true, false);
        for (qint64 id : descendants)
            applyTo(id, info, AbstractDownloadPersistentInfo::Priority, fum);
    }
    emit infoChanged();
}

void DownloadsManagerDownloadInfoChanger::applyTo(qint64 id, const AbstractDownloadPersistentInfo& info,
                                                  qint64 fields, BitFlagsUpdateMode fum)
{
    if (const QSharedPointer<AbstractDownload> live = m_manager->pack()->download(id))
        live->updateInfoFields(info, fields, fum);
    else
        m_infosKeeper->updateFields(id, info, fields, fum);
}
