/*
 * Applies edits to a single download and keeps a copy of its info that is read under a mutex.
 * Edits called from another thread are posted to the object's own thread and return before they
 * take effect. There they are narrowed to a field mask and passed to the download, whose changed
 * signal refreshes the copy and is announced further.
 */
#include "inet/qt/download/manager/alonedownloaddownloadinfochanger.h"

#include "inet/qt/download/abstractdownload.h"
#include "qt/misc/sanitizefilename.h"

#include <QThread>

AloneDownloadDownloadInfoChanger::AloneDownloadDownloadInfoChanger(QSharedPointer<AbstractDownload> download,
                                                                   QObject* parent)
    : AbstractDownloadInfoChanger(parent), m_download(std::move(download)), m_info(m_download->info())
{
    // The parameter was moved from in the initializer list, so only the member may be used here.
    connect(m_download.data(), &AbstractDownload::changed, this, &AloneDownloadDownloadInfoChanger::onDownloadChanged);
}

AbstractDownloadPersistentInfo AloneDownloadDownloadInfoChanger::info() const
{
    QMutexLocker lock(&m_mutex);
    return m_info;
}

bool AloneDownloadDownloadInfoChanger::isInOwnThread() const
{
    return QThread::currentThread() == thread();
}

QString AloneDownloadDownloadInfoChanger::newFilePath(const QString& path, bool sanitizePath)
{
    return sanitizePath ? sanitizeFileName(path, true, QString()) : path;
}

// Only the flags field is filled in, and the mask names just that field; the mode decides whether
// the given bits are added or cleared.
void AloneDownloadDownloadInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    AbstractDownloadPersistentInfo info;
    info.flags = flags;
    updateWith(info, AbstractDownloadPersistentInfo::Flags, setFlags ? BfumAdd : BfumClear);
}

void AloneDownloadDownloadInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields,
                                                  BitFlagsUpdateMode fum)
{
    if (!isInOwnThread()) {
        // The method is looked up by name at run time, so renaming it or changing its parameter
        // types must be matched in this string and these arguments.
        QMetaObject::invokeMethod(this, "updateWith", Qt::AutoConnection,
                                  Q_ARG(AbstractDownloadPersistentInfo, info), Q_ARG(qint64, fields),
                                  Q_ARG(BitFlagsUpdateMode, fum));
        return;
    }
    m_download->updateInfoFields(info, fields, fum);
}

void AloneDownloadDownloadInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    // The hop comes before the file list is read, so the list is taken in the object's thread when
    // the edit is carried out, not when it was requested.
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, "setFilePath", Qt::AutoConnection, Q_ARG(int, fileIndex),
                                  Q_ARG(QString, path), Q_ARG(bool, sanitizePath));
        return;
    }
    AbstractDownloadPersistentInfo update;
    update.files = m_download->info().files;
    // An index outside the list is dropped silently: with 3 files, only 0 to 2 pass.
    if (fileIndex < 0 || fileIndex >= update.files.size())
        return;
    update.files[fileIndex].path = newFilePath(path, sanitizePath);
    updateWith(update, AbstractDownloadPersistentInfo::FilesPaths, BfumSet);
}

void AloneDownloadDownloadInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex,
                                                       AbstractDownloadPriority priority)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, "setFilePriority", Qt::AutoConnection, Q_ARG(int, fileStartIndex),
                                  Q_ARG(int, fileEndIndex), Q_ARG(AbstractDownloadPriority, priority));
        return;
    }
    AbstractDownloadPersistentInfo update;
    update.files = m_download->info().files;
    // No update is sent when the helper returns false.
    if (applyFilesPriority(update.files, fileStartIndex, fileEndIndex, priority))
        updateWith(update, AbstractDownloadPersistentInfo::FilesPriorities, BfumSet);
}

void AloneDownloadDownloadInfoChanger::onDownloadChanged(bool critical)
{
    Q_UNUSED(critical);
    {
        // The lock ends with this block, before the signal, because a directly connected slot may
        // call info(), which takes the same mutex.
        QMutexLocker lock(&m_mutex);
        m_info = m_download->info();
    }
    emit infoChanged();
}
