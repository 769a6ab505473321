/*
 * Mirrors one file of a download, chosen by index, in cached fields and passes edits back. update
 * copies the file's values out of the manager's info and then signals those that differ. setPath
 * and setPriority leave the cache alone and go through the manager's changer, so new values show
 * only once infoChanged runs update.
 */
#include "download/abstractuidownloadfileinfo.h"

#include "download/abstractuidownloadprogressmap.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

AbstractUiDownloadFileInfo::AbstractUiDownloadFileInfo(QSharedPointer<AbstractDownloadPersistentInfoManager> manager,
                                                       int fileIndex, QObject* parent)
    : QObject(parent), m_manager(std::move(manager)), m_fileIndex(fileIndex)
{
    // Without a manager or its info nothing is connected and the fields keep their defaults;
    // update relies on this when it uses m_manager unchecked.
    if (!m_manager || m_manager->infoRef().isNull())
        return;
    connect(m_manager.data(), &AbstractDownloadPersistentInfoManager::infoChanged, this,
            &AbstractUiDownloadFileInfo::update);
    update();
}

AbstractUiDownloadFileInfo::~AbstractUiDownloadFileInfo() = default;

QString AbstractUiDownloadFileInfo::suffixOf(const QString& path)
{
    const QString name = AbstractDownloadFileNames::fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "x.tar.gz" gives "gz"; a name without a dot, or ending in one, gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void AbstractUiDownloadFileInfo::setPath(const QString& path)
{
    const auto changer = m_manager ? m_manager->changer() : nullptr;
    if (!changer)
        return;
    QString cleaned = path.trimmed();
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    changer->setFilePath(m_fileIndex, cleaned, true);
}

void AbstractUiDownloadFileInfo::setPriority(AbstractDownloadsUi::DownloadPriority priority)
{
    const auto changer = m_manager ? m_manager->changer() : nullptr;
    if (changer)
        changer->setFilePriority(m_fileIndex, m_fileIndex, static_cast<AbstractDownloadPriority>(priority));
}

QObject* AbstractUiDownloadFileInfo::progressMap(int mapSize) const
{
    // The map has no parent, so this object will not delete it; that is up to the caller.
    return new AbstractUiDownloadProgressMap(m_manager, m_fileIndex, mapSize, nullptr);
}

void AbstractUiDownloadFileInfo::update()
{
    qint64 done = 0;
    qint64 size = 0;
    QString path;
    int priority = 0;
    int fileType = 0;
    uint flags = 0;
    {
        // Values are copied inside this scope so that the lock is released before any signal goes
        // out, and slots can use the info again.
        const auto& ref = m_manager->infoRef();
        const auto lock = ref.readLocker();
        // Null info or an index outside the file list leaves the earlier values in place and emits
        // nothing.
        if (ref.isNull() || m_fileIndex < 0 || m_fileIndex >= ref.info()->files.size())
            return;
        const AbstractDownloadFileInfo& file = ref.info()->files[m_fileIndex];
        done = file.doneBytes();
        size = file.size;
        path = file.path;
        priority = file.priority;
        fileType = file.details->type;
        flags = uint(file.flags);
    }
    const QString suffix = suffixOf(path);

    // Finished means that the done bytes equal the size, so an empty file with 0 of 0 bytes
    // counts. Here and below the field is stored before its signal, so a slot reads the new value.
    if (m_finished != (done == size)) {
        m_finished = done == size;
        emit finishedChanged();
    }
    if (m_path != path) {
        m_path = path;
        emit pathChanged();
    }
    if (m_suffix != suffix) {
        m_suffix = suffix;
        emit suffixChanged();
    }
    if (m_priority != priority) {
        m_priority = priority;
        emit priorityChanged();
    }
    if (m_size != size) {
        m_size = size;
        emit sizeChanged();
    }
    if (m_fileType != fileType) {
        m_fileType = fileType;
        emit fileTypeChanged();
    }
    if (m_flags != flags) {
        m_flags = flags;
        emit flagsChanged();
    }
}
