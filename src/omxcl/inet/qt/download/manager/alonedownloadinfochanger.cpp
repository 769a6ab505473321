/*
 * Changes one record in the caller's thread and keeps it in step with a live download, if there is
 * one. Each setter edits the record through changeRecord() and, only when that reports a real
 * change, passes the same call to forward(). With a live download the call goes on to the download
 * changer, whose infoChanged brings control back to onDownloadInfoChangerInfoChanged(), which
 * copies the download's record over this one and only then signals. Without one, forward() signals
 * at once.
 */
#include "inet/qt/download/manager/alonedownloadinfochanger.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/alonedownloaddownloadinfochanger.h"

AloneDownloadInfoChanger::AloneDownloadInfoChanger(AbstractDownloadsInfosKeeper::InfoRef ref,
                                                   QSharedPointer<AbstractDownload> download, QObject* parent)
    : AbstractDownloadInfoChanger(parent), m_ref(std::move(ref))
{
    if (!download)
        return;
    // Made without a parent, since Qt cannot move an object that has one to another thread. With
    // deleteLater as the deleter it is destroyed by the event loop of the thread it was moved to.
    m_downloadChanger.reset(new AloneDownloadDownloadInfoChanger(download), &QObject::deleteLater);
    m_downloadChanger->moveToThread(download->thread());
    connect(m_downloadChanger.data(), &AloneDownloadDownloadInfoChanger::infoChanged, this,
            &AloneDownloadInfoChanger::onDownloadInfoChangerInfoChanged);
}

AloneDownloadInfoChanger::~AloneDownloadInfoChanger() = default;

template <typename Change>
bool AloneDownloadInfoChanger::changeRecord(Change change)
{
    AbstractDownloadPersistentInfo* record = m_ref.rwInfo();
    // No writable record means no change, so the setters neither forward nor signal.
    if (!record)
        return false;
    const auto lock = m_ref.writeLocker();
    return change(*record);
}

template <typename Forward>
void AloneDownloadInfoChanger::forward(Forward call)
{
    if (m_downloadChanger)
        call(*m_downloadChanger);
    else
        emit infoChanged();
}

void AloneDownloadInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    const bool changed = changeRecord([&](AbstractDownloadPersistentInfo& r) {
        // With r.flags 6 and flags 5, setting gives 7 and clearing gives 2. A word that stays the
        // same ends the call here.
        const quint64 word = setFlags ? (r.flags | flags) : (r.flags & ~flags);
        if (word == r.flags)
            return false;
        r.flags = word;
        return true;
    });
    if (changed)
        forward([&](AbstractDownloadInfoChanger& c) { c.changeFlags(flags, setFlags); });
}

void AloneDownloadInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum)
{
    const bool changed =
        changeRecord([&](AbstractDownloadPersistentInfo& r) { return r.updateFields(info, fields, fum); });
    if (changed)
        forward([&](AbstractDownloadInfoChanger& c) { c.updateWith(info, fields, fum); });
}

void AloneDownloadInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    const QString newPath = AloneDownloadDownloadInfoChanger::newFilePath(path, sanitizePath);
    const bool changed = changeRecord([&](AbstractDownloadPersistentInfo& r) {
        if (fileIndex < 0 || fileIndex >= r.files.size() || r.files[fileIndex].path == newPath)
            return false;
        r.files[fileIndex].path = newPath;
        return true;
    });
    // Passes on the path as given, because sanitizePath goes with it; newPath is already the
    // converted text.
    if (changed)
        forward([&](AbstractDownloadInfoChanger& c) { c.setFilePath(fileIndex, path, sanitizePath); });
}

void AloneDownloadInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority)
{
    const bool changed = changeRecord([&](AbstractDownloadPersistentInfo& r) {
        return applyFilesPriority(r.files, fileStartIndex, fileEndIndex, priority);
    });
    if (changed)
        forward([&](AbstractDownloadInfoChanger& c) { c.setFilePriority(fileStartIndex, fileEndIndex, priority); });
}

void AloneDownloadInfoChanger::onDownloadInfoChangerInfoChanged()
{
    if (!m_downloadChanger)
        return;
    // Taken before changeRecord() so that info() does not run under the record's write lock.
    const AbstractDownloadPersistentInfo latest = m_downloadChanger->info();
    if (!changeRecord([&](AbstractDownloadPersistentInfo& r) {
            r = latest;
            return true;
        }))
        return;
    emit infoChanged();
}
