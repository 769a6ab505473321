/*
 * Gives downloads preview images and remembers the outcome, so that one with a record is not
 * worked on again. The first full pass, additions, replaced live objects, ready previews and
 * finished downloads all lead to processDownloads, which makes generators and starts them. A
 * generator's finished signal leads to storeGeneratorResult, which stores the images and then the
 * record naming them. Until both keepers are loaded and the first pass has begun, m_started holds
 * the other triggers back. m_id2g and m_g2id mirror each other for running generators, and
 * m_fileGeneratorIds marks those that read a file.
 */
#include "abstractdownloadspreviewsmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "abstractdownloadspreviewsinfoskeeper.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/preview/abstractitemspreviewskeeper.h"
#include "qt/preview/abstractitempreviewsgenerator.h"
#include "qt/preview/qtitempreviewsgeneratorslibrary.h"
#include "qtapplogstream.h"

#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// The media types of a file's details that a picture can be made of.
constexpr int PreviewsVideoFileType = 2;
constexpr int PreviewsImageFileType = 3;
// With 5000 downloads that are not live, the read lock is taken three times, for 2048, 2048 and
// 904 of them.
constexpr qsizetype NotLiveDownloadsPerLock = 2048;

} // namespace

AbstractDownloadsPreviewsManager::AbstractDownloadsPreviewsManager(
    const QSize& smallSize, const QSize& largeSize, QSharedPointer<AbstractItemsPreviewsKeeper> itemsPreviews,
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<AbstractDownloadsPack> pack,
    QSharedPointer<AbstractDownloadsTracker> tracker, QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> records,
    QSharedPointer<AbstractDownloadsSimpleFactory> factory,
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor, QObject* parent, int firstPassDelayMs)
    : QObject(parent), m_smallSize(smallSize), m_largeSize(largeSize), m_itemsPreviews(std::move(itemsPreviews)),
      m_infos(std::move(infos)), m_pack(std::move(pack)), m_tracker(std::move(tracker)), m_records(std::move(records)),
      m_factory(std::move(factory)), m_extractor(std::move(extractor)),
      m_generators(std::make_unique<QtItemPreviewsGeneratorsLibrary>())
{
    // Without a pack no download counts as live, and processDownloads works from the stored infos
    // alone.
    if (m_pack)
        connect(m_pack.data(), &AbstractDownloadsPack::downloadsAdded, this,
                &AbstractDownloadsPreviewsManager::onDownloadsAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsPreviewsManager::onInfosRemoved);
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &AbstractDownloadsPreviewsManager::onDownloadsFinished);
    // Both resets lead to one slot, which returns until both keepers are loaded, so the order in
    // which they load does not matter.
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AbstractDownloadsPreviewsManager::onXInfosReseted);
    connect(m_records.data(), &AbstractDownloadsPreviewsInfosKeeper::reseted, this,
            &AbstractDownloadsPreviewsManager::onXInfosReseted);
    // Keepers loaded before this object existed may send no further reset, so the pass is
    // scheduled here. If a reset comes before the timer, m_started turns the later call into
    // nothing.
    if (m_infos->isLoaded() && m_records->isLoaded())
        QTimer::singleShot(firstPassDelayMs, this, &AbstractDownloadsPreviewsManager::onXInfosReseted);
}

AbstractDownloadsPreviewsManager::~AbstractDownloadsPreviewsManager() = default;

// Brings records and downloads into step, once in the object's life. With downloads 2, 5, 7 and
// records 1, 2, 5, record 1 is removed with its images and download 7 is processed.
void AbstractDownloadsPreviewsManager::onXInfosReseted()
{
    if (m_started || !m_infos->isLoaded() || !m_records->isLoaded())
        return;
    m_started = true;
    // Both lists sorted and compared in one walk: no set of every download.
    QList<qint64> downloads = m_infos->ids();
    QList<qint64> recorded;
    m_records->readAll([&recorded](qint64 id, const AbstractDownloadPreviewsInfo&) { recorded.append(id); });
    // std::set_difference needs both ranges sorted the same way; on unsorted lists it would report
    // wrong ids as vanished or unrecorded.
    std::sort(downloads.begin(), downloads.end());
    std::sort(recorded.begin(), recorded.end());
    // Records of downloads removed while nobody watched: their images would
    // otherwise stay in the store for good.
    QList<qint64> vanished;
    std::set_difference(recorded.cbegin(), recorded.cend(), downloads.cbegin(), downloads.cend(),
                        std::back_inserter(vanished));
    if (!vanished.isEmpty()) {
        // Images go first: their ids are read from the records, and could not be found once those
        // are removed.
        removeRecordsImages(vanished);
        m_records->remove(vanished);
    }
    QList<qint64> unrecorded;
    std::set_difference(downloads.cbegin(), downloads.cend(), recorded.cbegin(), recorded.cend(),
                        std::back_inserter(unrecorded));
    processDownloads(unrecorded);
}

void AbstractDownloadsPreviewsManager::onDownloadsAdded(QList<qint64> ids)
{
    // Connecting comes before the m_started check, so a live object announced early is still heard
    // when its previews are ready later. The unique connection keeps an object announced twice
    // from triggering the work twice.
    for (qint64 id : std::as_const(ids)) {
        if (const auto d = m_pack ? m_pack->download(id) : QSharedPointer<AbstractDownload>())
            connect(d.data(), &AbstractDownload::previewsReady, this,
                    &AbstractDownloadsPreviewsManager::onDownloadPreviewReady, Qt::UniqueConnection);
    }
    // Nothing is lost by returning here: the first pass takes its ids from the infos keeper.
    if (!m_started)
        return;
    for (qint64 id : std::as_const(ids))
        processDownload(id);
}

void AbstractDownloadsPreviewsManager::onDownloadTransformed(qlonglong id)
{
    // The replacing object has no previewsReady connection yet, so it takes the same path as an
    // added download.
    onDownloadsAdded({id});
}

void AbstractDownloadsPreviewsManager::onDownloadPreviewReady()
{
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (d && m_started)
        processDownload(d->id());
}

void AbstractDownloadsPreviewsManager::onDownloadsFinished(QList<qint64> ids)
{
    if (!m_started)
        return;
    for (qint64 id : std::as_const(ids))
        processDownload(id);
}

void AbstractDownloadsPreviewsManager::processDownload(qint64 id)
{
    processDownloads({id});
}

// Works in three steps: sort the ids into live and not live, make generators or empty records for
// them, then save the records and start the generators. An id for which neither comes out is left
// unrecorded, and a later trigger looks at it again.
void AbstractDownloadsPreviewsManager::processDownloads(const QList<qint64>& ids)
{
    AbstractDownloadsPreviewsInfosKeeper::Records withoutImages;
    QList<std::pair<qint64, AbstractItemPreviewsGenerator*>> made;
    QList<qint64> notLive;
    // Takes one download's outcome. A null generator with filePathTaken false adds nothing, which
    // is the case of a download that is not finished yet.
    const auto keep = [&](qint64 id, AbstractItemPreviewsGenerator* g, int flags, bool filePathTaken) {
        if (g) {
            made.append({id, g});
        } else if (filePathTaken) {
            // No images, and none tried again while the record lasts: a file
            // that is no video or image, or no ffmpeg (flags 1).
            AbstractDownloadPreviewsInfo none;
            none.flags = flags;
            withoutImages.append({id, none});
        }
    };
    // Each once: a list of finished downloads may name one twice.
    QList<qint64> unrecorded = m_records->withoutRecord(ids);
    std::sort(unrecorded.begin(), unrecorded.end());
    unrecorded.erase(std::unique(unrecorded.begin(), unrecorded.end()), unrecorded.end());
    for (qint64 id : std::as_const(unrecorded)) {
        // A download whose generator still runs has no record yet, so it passes the filter above.
        // A second generator would replace the first one's entry in m_id2g.
        if (m_id2g.contains(id))
            continue;
        const auto d = m_pack ? m_pack->download(id) : QSharedPointer<AbstractDownload>();
        if (!d) {
            notLive.append(id);
            continue;
        }
        int flags = 0;
        bool filePathTaken = false;
        AbstractItemPreviewsGenerator* g = createLiveDownloadGenerator(*d, &flags, &filePathTaken);
        keep(id, g, flags, filePathTaken);
    }
    // One read lock a chunk: a first pass reads every download, and a writer
    // of another thread waits for no more than a chunk.
    for (qsizetype from = 0; from < notLive.size(); from += NotLiveDownloadsPerLock) {
        const auto lock = m_infos->readLock();
        for (qint64 id : notLive.mid(from, NotLiveDownloadsPerLock)) {
            // The pointer is used under the read lock only, which is why the generator is made
            // inside the loop. It is null for a download removed in the meantime.
            const AbstractDownloadPersistentInfo* info = m_infos->findNoLock(id);
            if (!info || info->createdBy != 1 || !info->isFinishedFinalDownload())
                continue;
            int flags = 0;
            AbstractItemPreviewsGenerator* g = createFilePreviewsGenerator(*info, &flags);
            // Only finished downloads get this far, so a null generator means that the file gives
            // no images, and that is recorded.
            keep(id, g, flags, true);
        }
    }
    // Generators start below, after the last read lock is released, so one that finishes at once
    // has its result handled outside the lock.
    m_records->setInfos(withoutImages);
    for (const auto& [id, g] : std::as_const(made))
        startGenerator(id, g);
}

AbstractItemPreviewsGenerator* AbstractDownloadsPreviewsManager::createLiveDownloadGenerator(const AbstractDownload& d,
                                                                                             int* flags,
                                                                                             bool* filePathTaken)
{
    const AbstractDownloadPersistentInfo& info = d.info();
    if (info.createdBy != 1)
        return nullptr;
    // Sources named by the live download win over its file and are used even before it is
    // finished. filePathTaken stays false here, so a missing generator leaves no record behind.
    if (!d.previews().isEmpty())
        return trackQObject(m_generators->createFromWww(m_smallSize, m_largeSize, d.previews(), m_factory, this));
    if (!info.isFinishedFinalDownload())
        return nullptr;
    *filePathTaken = true;
    return createFilePreviewsGenerator(info, flags);
}

void AbstractDownloadsPreviewsManager::startGenerator(qint64 id, AbstractItemPreviewsGenerator* g)
{
    // The connection and all the lookups are in place before generate(), so a finish reported from
    // inside that call still finds its download.
    connect(g, &AbstractItemPreviewsGenerator::finished, this,
            &AbstractDownloadsPreviewsManager::onPreviewsGeneratorFinished);
    m_id2g.insert(id, g);
    m_g2id.insert(g, id);
    if (g->readsFile())
        m_fileGeneratorIds.insert(id);
    g->generate();
}

// Returns null for an unfinished download, for one without a usable largest selected file, for a
// file that is neither video nor image, and when the extractor can't be used. Only the last case
// sets a flag, so the record tells a missing tool from an unsuitable file.
AbstractItemPreviewsGenerator* AbstractDownloadsPreviewsManager::createFilePreviewsGenerator(
    const AbstractDownloadPersistentInfo& info, int* flags)
{
    *flags = 0;
    if (!info.isFinishedFinalDownload())
        return nullptr;
    // One file stands for the whole download. The range check guards the at() call below against
    // an index that fits no file.
    const int index = info.largestSelectedFileIndex();
    if (index < 0 || index >= info.files.size())
        return nullptr;
    const int type = info.files.at(index).details->type;
    if (type != PreviewsVideoFileType && type != PreviewsImageFileType)
        return nullptr;
    // Tested after the type, so that a file of another type isn't recorded as lacking the tool.
    // Images need the extractor as well as videos.
    if (!m_extractor || !m_extractor->isSupported(false)) {
        *flags = AbstractDownloadPreviewsInfo::FlagThumbnailToolMissing;
        return nullptr;
    }
    // Only the widths are passed on, with -1 as the height; web generators get both sizes whole.
    return m_generators->createOfFile(info.filePath(index, false), type == PreviewsImageFileType, m_extractor,
                                      QSize(m_smallSize.width(), -1), QSize(m_largeSize.width(), -1), this);
}

void AbstractDownloadsPreviewsManager::onPreviewsGeneratorFinished(AbstractError error)
{
    auto* g = qobject_cast<AbstractItemPreviewsGenerator*>(sender());
    if (!g)
        return;
    const auto found = m_g2id.constFind(g);
    // A generator without an entry is just deleted below.
    if (found != m_g2id.cend()) {
        // The id is copied because the erase on the next line invalidates the iterator.
        const qint64 id = *found;
        m_g2id.erase(found);
        OMX_ASSERT(m_id2g.remove(id));
        const bool fileGenerator = m_fileGeneratorIds.remove(id);
        // The download went while its generator ran: storing now would leave
        // images and a record that nobody removes.
        if (m_infos->contains(id))
            storeGeneratorResult(id, *g, error, fileGenerator);
    }
    // The generator is the sender and its signal is still being delivered, so it can't be deleted
    // on the spot.
    g->setParent(nullptr);
    g->deleteLater();
}

// Saves one result. Images are stored before the record that names them, so the record does not
// refer to an image that is yet to be set.
void AbstractDownloadsPreviewsManager::storeGeneratorResult(qint64 id, const AbstractItemPreviewsGenerator& g,
                                                            const AbstractError& error, bool fileGenerator)
{
    if (error.code != 0) {
        // A web generator is tried again at the download's next trigger.
        if (fileGenerator)
            m_records->setInfo(id, AbstractDownloadPreviewsInfo());
        return;
    }
    AbstractDownloadPreviewsInfo record;
    record.largePreviewId = m_itemsPreviews->newPreviewId();
    m_itemsPreviews->setPreview(record.largePreviewId, g.largePreview());
    // Equal previews are stored once and share an id; removeRecordsImages relies on this when it
    // compares the two.
    if (g.previewsAreSame()) {
        record.smallPreviewId = record.largePreviewId;
    } else {
        record.smallPreviewId = m_itemsPreviews->newPreviewId();
        m_itemsPreviews->setPreview(record.smallPreviewId, g.smallPreview());
    }
    m_records->setInfo(id, record);
}

// Must run while the records still exist. Ids 7 and 7 remove image 7 once, 7 and 8 remove both,
// and -1 stands for no image.
void AbstractDownloadsPreviewsManager::removeRecordsImages(const QList<qint64>& ids)
{
    QList<qint64> images;
    for (qint64 id : ids) {
        const AbstractDownloadPreviewsInfo r = m_records->info(id);
        if (r.smallPreviewId != -1)
            images.append(r.smallPreviewId);
        if (r.largePreviewId != -1 && r.largePreviewId != r.smallPreviewId)
            images.append(r.largePreviewId);
    }
    for (qint64 image : std::as_const(images))
        m_itemsPreviews->removePreview(image);
}

void AbstractDownloadsPreviewsManager::onInfosRemoved(QList<qint64> ids)
{
    // Downloads removed before the first pass are found there as vanished records.
    if (!m_started)
        return;
    // A generator still running for a removed download is not stopped; onPreviewsGeneratorFinished
    // drops its result when the infos keeper no longer has the id.
    removeRecordsImages(ids);
    m_records->remove(ids);
}
