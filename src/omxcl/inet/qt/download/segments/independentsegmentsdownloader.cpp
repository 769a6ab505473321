/*
 * Fetches an ordered list of sources one after another and lays them end to end in a single file,
 * with a child download from the factory for each source. A run first lets pending file operations
 * finish, then loops: create a child at the offset where the finished segments end, wait until it
 * stops, add its size to the total, move the index on. When a complete list is used up, the file
 * is cut to the counted length and handed to the companion for a merge or a standard operation.
 * Progress lives in m_info, whose resumeData lets a later run pick up a half-done segment. The
 * source list can be set only between runs, and a run ends after both the child and the file
 * operation have stopped.
 */
#include "independentsegmentsdownloader.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/qtfilewriteout.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractdownloadsspeedmeter.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Bytes of the segments already finished, which is also the file offset where the next segment is
// written. These strings are keys in the saved record, so renaming one loses the progress stored
// under it.
const QString s_totalBytes = QStringLiteral("downloadedSegmentsTotalBytes");
// Source and file together mark a segment as started before; the source alone means that no bytes
// of it were recorded yet.
const QString s_currentSource = QStringLiteral("currentSegmentSource");
const QString s_currentFile = QStringLiteral("currentSegmentFile");
const QString s_currentResumeSupport = QStringLiteral("currentSegmentDownloadHasResumeSupport");

// Custom data and flags are ours to vary between runs; the request itself must match.
bool sameRequest(const AbstractDownloadSourceInfo& a, const AbstractDownloadSourceInfo& b)
{
    // Any difference, even in the URL's query, makes it another request, and
    // createNextSegmentDownload() then refuses to continue the stored bytes with it.
    return a.url == b.url && a.rarelySet->cookies == b.rarelySet->cookies && a.rarelySet->postData == b.rarelySet->postData && a.referer == b.referer
        && a.webPageUrl == b.webPageUrl;
}

qint64 sectionsDone(const QList<AbstractDownloadFileSection>& sections)
{
    qint64 sum = 0;
    for (const auto& s : sections)
        sum += s.done;
    return sum;
}

// The final name and format of an MPEG-TS file.
bool namesMpegTs(const QString& finalPath, const QString& format)
{
    // The suffix decides first and an empty format does not contradict it: "clip.TS" with no
    // format or with "MPEGTS" passes, while "clip.ts" with "mp4" and "clip.mp4" with "ts" do not.
    if (QFileInfo(finalPath).suffix().compare(QLatin1String("ts"), Qt::CaseInsensitive) != 0)
        return false;
    return format.isEmpty() || format.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0
        || format.compare(QLatin1String("mpegts"), Qt::CaseInsensitive) == 0;
}

// MPEG-TS segments joined end to end are already a whole TS file: a remux
// into a file named as TS would only copy it. Told by the packets' sync bytes.
bool isJoinedMpegTs(const QString& path, const QString& finalPath, const QString& format)
{
    constexpr int Packet = 188;
    if (!namesMpegTs(finalPath, format))
        return false;
    QFile file(path);
    // A joined file must be a whole number of 188-byte packets: 1880 bytes pass as ten packets,
    // 1900 do not.
    if (!file.open(QIODevice::ReadOnly) || file.size() < Packet || file.size() % Packet != 0)
        return false;
    // At most the first eight packets, 1504 bytes, are looked at, so the cost does not grow with
    // the file. A file of 376 bytes has just its two packets tested.
    const QByteArray head = file.read(8 * Packet);
    for (qsizetype at = 0; at < head.size(); at += Packet)
        if (head.at(at) != char(0x47))
            return false;
    return true;
}

} // namespace

IndependentSegmentsDownloader::IndependentSegmentsDownloader(qint64 id,
                                                             QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                                             QSharedPointer<AbstractDownloadsSpeedMeter> speedMeter,
                                                             QWeakPointer<QtFfmpegAvMerger> merger, QObject* parent)
    : AbstractDownload(id, parent)
    , m_factory(std::move(factory))
    , m_speedMeter(std::move(speedMeter))
{
    m_companion = trackQObject(new AbstractDownloadFilesOpsCompanion(this, m_info, m_settings, merger));
    connect(m_companion, &AbstractDownloadFilesOpsCompanion::operationFinished, this,
            &IndependentSegmentsDownloader::onFileOperationFinished);
    // With a meter of its own when the owner gives none, speed() and the registration of children
    // need no null check.
    if (!m_speedMeter)
        m_speedMeter = QSharedPointer<AbstractDownloadsSpeedMeter>(trackQObject(new AbstractDownloadsSpeedMeter()));
}

IndependentSegmentsDownloader::~IndependentSegmentsDownloader()
{
    // Deleted at once rather than through deleteLater(), which would need the event loop to run
    // again. With no child the pointer is null and delete does nothing.
    delete m_currentSegmentDownload;
}

// Replaces the whole list and begins at its first entry, but leaves the byte total alone. The new
// list must therefore start with the first segment not yet counted: after three of ten are
// finished, pass the other seven. If a segment was left half done, the first entry must be the
// same request. Ignored during a run.
void IndependentSegmentsDownloader::setSegmentsSources(const QList<AbstractDownloadSourceInfo>& sources,
                                                       bool listComplete, bool mergeRequired)
{
    if (isRunning())
        return;
    m_segments = sources;
    m_listComplete = listComplete;
    m_mergeRequired = mergeRequired;
    m_currentIndex = 0;
    dropCurrentSegmentDownload();
}

// Set this when bytes past the counted total can be taken as the start of the next segment in the
// list. retryWithoutFileTail() switches it off again, so it may not last through a run.
void IndependentSegmentsDownloader::setFileTailContinuesList(bool continues)
{
    if (!isRunning())
        m_fileTailContinues = continues;
}

// With ignoreListComplete the question is whether the segments handed over so far are done. That
// still holds after a live list was cleared, as index 0 is not below size 0; the test for a file
// keeps a download that has fetched nothing from counting.
bool IndependentSegmentsDownloader::isFinishedDownloadingSegments(bool ignoreListComplete) const
{
    return !m_info.files.isEmpty() && (ignoreListComplete || m_listComplete) && m_currentIndex >= m_segments.size();
}

bool IndependentSegmentsDownloader::isOneSegmentLeftToDownload() const
{
    return isCurrentSegmentLast();
}

// In a complete list of five this is index 4. While the list is open no segment counts as last,
// since more may follow, and so the size of the whole file stays unknown.
bool IndependentSegmentsDownloader::isCurrentSegmentLast() const
{
    return m_listComplete && m_currentIndex == m_segments.size() - 1;
}

bool IndependentSegmentsDownloader::allSegmentsIn() const
{
    return !m_info.files.isEmpty() && m_listComplete && m_currentIndex >= m_segments.size();
}

const QtConnectionsMap& IndependentSegmentsDownloader::connectionsMap() const
{
    // The map is returned by reference, so the empty one has to outlive the call.
    static const QtConnectionsMap empty;
    return m_currentSegmentDownload ? m_currentSegmentDownload->connectionsMap() : empty;
}

qint64 IndependentSegmentsDownloader::speed(NetworkTrafficDirection direction, bool) const
{
    if (!isRunning() || direction != NetworkTrafficDirection::Download)
        return 0;
    // Each child is registered with this one meter when it is created, so the figure is not tied
    // to a single segment's download.
    return m_speedMeter->speed();
}

QList<QSslError> IndependentSegmentsDownloader::lastSslErrors() const
{
    // Answered by the child, and continueToStop() drops the child before running(false) goes out:
    // read these before the run has ended.
    return m_currentSegmentDownload ? m_currentSegmentDownload->lastSslErrors() : QList<QSslError>();
}

QtSslHost IndependentSegmentsDownloader::lastUnknownSslHost() const
{
    return m_currentSegmentDownload ? m_currentSegmentDownload->lastUnknownSslHost() : QtSslHost();
}

bool IndependentSegmentsDownloader::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    if (!m_info.resumeData.contains(s_totalBytes) && !m_info.files.isEmpty()) {
        // A record from before segments were counted: its done bytes are the offset.
        const qint64 done = sectionsDone(m_info.files.first().sections);
        // If such a record has sections with 4000 bytes done, the total becomes 4000 and the next
        // segment is written from there. Zero need not be stored, since a missing key already
        // reads as 0.
        if (done != 0)
            m_info.resumeData.insert(s_totalBytes, done);
    }
    adjustInfo(m_info);
    emit changed(false);
    return true;
}

bool IndependentSegmentsDownloader::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                                     BitFlagsUpdateMode mode)
{
    if (m_info.updateFields(info, fields, mode)) {
        adjustInfo(m_info);
        emit changed(false);
    }
    return true;
}

QSet<AbstractDownloadDestinationType> IndependentSegmentsDownloader::supportedDestinations()
{
    static const QSet<AbstractDownloadDestinationType> types{DdtFolder, DdtMemory};
    return types;
}

bool IndependentSegmentsDownloader::setWritersThread(QThread* thread)
{
    if (thread == m_writersThread)
        return true;
    // Kept as well as passed on, because children created later get it in
    // createNextSegmentDownload(). The settings below work the same way.
    m_writersThread = thread;
    m_companion->setWritersThread(thread);
    if (m_currentSegmentDownload)
        m_currentSegmentDownload->setWritersThread(thread);
    return true;
}

void IndependentSegmentsDownloader::setSettings(const AbstractDownloadSettings& settings)
{
    m_settings = settings;
    if (m_currentSegmentDownload)
        m_currentSegmentDownload->setSettings(settings);
}

void IndependentSegmentsDownloader::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
    if (m_currentSegmentDownload)
        m_currentSegmentDownload->setNetworkSettings(settings);
}

void IndependentSegmentsDownloader::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    m_networkUsageSettings = settings;
    if (m_currentSegmentDownload)
        m_currentSegmentDownload->setNetworkUsageSettings(settings);
}

quint64 IndependentSegmentsDownloader::currentTasks() const
{
    if (!isRunning())
        return 0;
    // A merge is the one file operation reported as a task of its own; during others the answer
    // comes from the child, or is 0 without one.
    if (m_companion->isPerformingOperation() && m_companion->operation() == AbstractDownloadFilesOpsCompanion::SelfMerge)
        return AdtProduceOutputFile;
    return m_currentSegmentDownload ? m_currentSegmentDownload->currentTasks() : 0;
}

AbstractDownload::TasksProgress IndependentSegmentsDownloader::tasksProgress()
{
    TasksProgress progress;
    if (!isRunning())
        return progress;
    if (m_companion->isPerformingOperation() && m_companion->operation() == AbstractDownloadFilesOpsCompanion::SelfMerge) {
        const auto merge = m_companion->mergeProgress();
        // A range with a negative or too small end is left out, so the caller gets an empty map
        // instead of a senseless progress.
        if (merge.first >= 0 && merge.second >= merge.first)
            progress.insert(AdtProduceOutputFile, merge);
        return progress;
    }
    if (!m_info.files.isEmpty()) {
        const auto& file = m_info.files.first();
        // The size is -1 until the last segment of a complete list is under way and its own size
        // is known, so the total may be unknown here.
        progress.insert(AdtTransfer, {sectionsDone(file.sections), file.size});
    }
    return progress;
}

void IndependentSegmentsDownloader::doCommand(AbstractDownloadCommand cmd)
{
    if (cmd == AdcStart)
        start();
    else if (cmd == AdcStop)
        stop(genericErrorFromSource(OMX_SOURCE));
}

void IndependentSegmentsDownloader::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    // The question may come from a file operation or from the child, whose signal is forwarded. A
    // running operation takes the answer first, as no new child is started while one runs.
    if (m_companion->isPerformingOperation())
        m_companion->fileExistsAction(fileIndex, action);
    else if (m_currentSegmentDownload)
        m_currentSegmentDownload->fileExistsAction(fileIndex, action);
}

// Changes nothing here. setInfo() and updateInfoFields() call it before they emit changed(), so an
// edit made at this point reaches listeners with the same signal.
void IndependentSegmentsDownloader::adjustInfo(AbstractDownloadPersistentInfo&)
{
}

void IndependentSegmentsDownloader::start()
{
    if (isRunning() || m_info.isFinished())
        return;
    // Read before clearLastError() wipes it. The clearing is silent, and changed() follows after
    // running(true), so listeners hear of it when the run has already begun.
    const bool hadError = m_info.lastError->code != 0;
    clearLastError(false);
    m_finalizedThisRun = false;
    // False makes the first segment of the run compare the real file length with the record, since
    // the file may have changed or grown since the last save.
    m_fileEndsWithSegments = false;
    // What an earlier run wrote may still wait in the cache: the first step takes it too.
    m_writtenOutTo = 0;
    m_state |= CsfRunning;
    emit running(true);
    if (hadError)
        emit changed(false);
    continueToStart();
}

// Picks the next step of a run and is entered again after a file operation ends: finish a stop,
// complete a pending merge, do a standard operation, or go on with the segments.
void IndependentSegmentsDownloader::continueToStart()
{
    if (!isRunning())
        return;
    if (isStopping()) {
        continueToStop();
        return;
    }
    // Before the standard operation, which would move the merged output by the rules of a partial file.
    if (!(m_state & CsfPostDownloadJob) && isMergedOutputPending() && !m_companion->isPerformingOperation()) {
        m_companion->performSelfMerge();
        return;
    }
    if (!(m_state & CsfPostDownloadJob) && !checkNeedStandardFileOp())
        continueToDownloadSegments();
}

// True means that an operation is under way or was just begun, and the caller must return and wait
// for onFileOperationFinished().
bool IndependentSegmentsDownloader::checkNeedStandardFileOp()
{
    if (!isRunning())
        return false;
    if (m_companion->isPerformingOperation())
        return true;
    if (!m_companion->isStandardOpRequired())
        return false;
    m_companion->performRequiredStandardOp();
    return true;
}

void IndependentSegmentsDownloader::continueToDownloadSegments()
{
    if (isStopping() || (m_state & CsfPostDownloadJob) || m_companion->isPerformingOperation())
        return;
    if (m_currentSegmentDownload) {
        if (m_currentSegmentDownload->isRunning())
            return;
        // Reached from the child's own running(false) handler when one segment follows another,
        // which is why the drop defers the deletion.
        dropCurrentSegmentDownload();
    }
    if (m_currentIndex < m_segments.size()) {
        const AbstractError error = createNextSegmentDownload();
        if (error.isError())
            stop(error);
        else
            m_currentSegmentDownload->doCommand(AdcStart);
        return;
    }
    if (m_listComplete) {
        finalizeDownload();
        return;
    }
    // A live list: wait for the owner to hand over the segments that come next.
    m_segments.clear();
    // The index goes back with the cleared list, so that new sources start at their first entry.
    // The byte total stays, and they are appended to the same file.
    m_currentIndex = 0;
    stop();
}

// Prepares the child for the current index without starting it; the caller sends AdcStart. On
// success m_currentSegmentDownload is set. On an error it is left as it was, and the caller has to
// stop the run.
AbstractError IndependentSegmentsDownloader::createNextSegmentDownload()
{
    // The factory is held weakly and may be gone by now, which ends the run with an error.
    const auto factory = m_factory.toStrongRef();
    if (!factory)
        return genericError(1, OMX_SOURCE);
    const AbstractDownloadSourceInfo& segment = m_segments.at(m_currentIndex);

    auto& resume = m_info.resumeData;
    const bool startedBefore = resume.contains(s_currentSource) && resume.contains(s_currentFile);
    if (startedBefore) {
        const auto stored = AbstractDownloadSourceInfo::fromVariantHash(resume.value(s_currentSource).toHash());
        // The bytes on disk came from another request. Going on would join halves of two different
        // segments, so the run fails instead.
        if (!sameRequest(stored, segment))
            return genericError(2, OMX_SOURCE);
    } else {
        resume.insert(s_currentSource, segment.toVariantHash());
    }

    AbstractDownloadPersistentInfo child;
    child.rarelySet.edit().originatorsNamesChain = m_info.rarelySet->originatorsNamesChain;
    child.source = segment;
    child.rarelySet.edit().preferredFileTitle = m_info.rarelySet->preferredFileTitle;
    child.rarelySet.edit().preferredFileExt = m_info.rarelySet->preferredFileExt;
    child.title = m_info.title;
    child.rarelySet.edit().userAgent = m_info.rarelySet->userAgent;
    child.webBrowser = m_info.webBrowser;
    child.existingFileReaction = m_info.existingFileReaction;
    child.destination = m_info.destination;
    child.flags = (m_info.flags & (0x200 | AbstractDownloadPersistentInfo::FlagNoLogLines))
                | AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
    // The stored sections are used again only if the child had confirmed resume support. Otherwise
    // the segment is fetched from its start.
    if (startedBefore && resume.value(s_currentResumeSupport).toBool()) {
        child.files = {fileInfoFromVariantHash(resume.value(s_currentFile).toHash())};
    } else {
        child.files = m_info.files;
        // The child takes over the name and path of the shared file but none of its progress.
        // After three segments of 1000 bytes it writes from offset 3000. For the very first
        // segment there is no file entry yet, and its path is copied back from the child in
        // onSegmentDownloadChanged().
        if (!child.files.isEmpty()) {
            auto& file = child.files.first();
            file.sections.clear();
            file.size = -1;
            file.writeOffset = downloadedSegmentsTotalBytes();
        }
    }
    // Looks at the disk only where there is a file to measure and its end is in doubt. Once a
    // child of this run has written up to the counted end, the check is skipped.
    if (m_info.destination.type == DdtFolder && !child.files.isEmpty() && !m_fileEndsWithSegments) {
        const AbstractError error = resumeFromFileTail(child.files.first());
        if (error.isError())
            return error;
    } else {
        m_currentResumesFileTail = false;
    }

    AbstractError error;
    std::unique_ptr<AbstractDownload> d = factory->createDownload(true, child, &error, QString(), -1, nullptr);
    if (!d)
        return error;
    // A child that cannot write at an offset would start at byte 0, over the segments already
    // there. The unique_ptr frees it on this return.
    if (!d->supportsWriteOffset())
        return genericError(7, OMX_SOURCE);

    dropCurrentSegmentDownload();
    // From here the raw pointer owns the child, until dropCurrentSegmentDownload() or the
    // destructor frees it.
    m_currentSegmentDownload = d.release();
    AbstractDownload* current = m_currentSegmentDownload;
    if (m_writersThread)
        current->setWritersThread(m_writersThread);
    m_speedMeter->registerDownload(current);
    connect(current, &AbstractDownload::changed, this, &IndependentSegmentsDownloader::onSegmentDownloadChanged);
    connect(current, &AbstractDownload::running, this, &IndependentSegmentsDownloader::onSegmentDownloadRunning);
    connect(current, &AbstractDownload::connectionsMapChangedDelta, this,
            &AbstractDownload::connectionsMapChangedDelta);
    connect(current, &AbstractDownload::fileExistsActionRequired, this, &AbstractDownload::fileExistsActionRequired);
    connect(current, &AbstractDownload::fileExistsActionApplied, this, &AbstractDownload::fileExistsActionApplied);
    connect(current, &AbstractDownload::performingFilesOperations, this,
            &AbstractDownload::signalPerformingFilesOperations);
    // Thread, signals and settings are all in place before the caller starts the child, so it
    // begins with the right limits and no early signal is lost.
    current->setSettings(m_settings);
    current->setNetworkSettings(m_networkSettings);
    current->setNetworkUsageSettings(m_networkUsageSettings);
    return {};
}

void IndependentSegmentsDownloader::onSegmentDownloadChanged(bool criticalChange)
{
    // A signal from a child that has been replaced must not write its file state over that of the
    // present one.
    if (sender() != m_currentSegmentDownload || !m_currentSegmentDownload)
        return;
    const auto& childInfo = m_currentSegmentDownload->info();
    if (childInfo.files.isEmpty())
        return;
    const auto& childFile = childInfo.files.first();

    bool critical = false;
    if (m_info.files.isEmpty()) {
        m_info.files.append(AbstractDownloadFileInfo());
        critical = true;
    }
    auto& file = m_info.files.first();
    if (file.details != childFile.details || file.path != childFile.path || file.tmpPath != childFile.tmpPath
        || file.lastModified != childFile.lastModified || file.flags != childFile.flags) {
        file.details = childFile.details;
        file.path = childFile.path;
        file.tmpPath = childFile.tmpPath;
        file.lastModified = childFile.lastModified;
        file.flags = childFile.flags;
        // Changed file details alone are not critical; the child's own verdict decides. A file
        // entry that appears for the first time always is.
        critical = critical || criticalChange;
    }
    attachCurrentSegmentFileStats(true);

    // Recorded only once bytes have arrived. Before that, a stored file would make an untouched
    // segment look started and pin the next run to the same request.
    if (sectionsDone(childFile.sections) != 0) {
        auto& resume = m_info.resumeData;
        // The type comes from the first data of the first segment and is not set again: later the
        // key exists or the total is above 0.
        if (!resume.contains(s_currentFile) && downloadedSegmentsTotalBytes() == 0 && m_info.allFilesType == 0)
            m_info.allFilesType = childFile.details->type;
        resume.insert(s_currentFile, toVariantHash(childFile));
        resume.insert(s_currentResumeSupport, childInfo.resumeSupport == 1);
    }
    emit changed(critical);
}

// Turns the child's sections, which count from the start of its segment, into sections of the
// whole file. Take a total of 3000 and a child of 1000 bytes with sections (offset 0, size 500,
// done 200) and (500, 500, 100). They become (0, 3500, 3200) and (3500, 500, 100), and the file
// size is 4000 if the segment is last. Otherwise the last section and the file get size -1.
// Returns whether anything changed.
bool IndependentSegmentsDownloader::attachCurrentSegmentFileStats(bool withCurrentSegment)
{
    if (m_info.files.isEmpty())
        return false;
    const qint64 total = downloadedSegmentsTotalBytes();
    QList<AbstractDownloadFileSection> sections;
    qint64 size = -1;
    if (!withCurrentSegment) {
        // Between segments one section stands for all finished bytes; its size is known only when
        // the list is complete and used up.
        const qint64 s = allSegmentsIn() ? total : -1;
        sections = {{0, s, total}};
        size = s;
    } else {
        if (!m_currentSegmentDownload || m_currentSegmentDownload->info().files.isEmpty())
            return false;
        const auto& childFile = m_currentSegmentDownload->info().files.first();
        if (childFile.sections.isEmpty())
            return false;
        sections = childFile.sections;
        const bool last = isCurrentSegmentLast();
        // A download of a single segment: the child's numbers already are those of the whole file.
        if (total == 0 && last) {
            size = childFile.size;
        } else if (childFile.size == -1) {
            // With the segment's size unknown only the done bytes can be shifted: 200 done after a
            // total of 3000 show as 3200.
            sections.first().done += total;
            size = -1;
        } else {
            sections.first().size += total;
            sections.first().done += total;
            for (int i = 1; i < sections.size(); ++i)
                sections[i].offset += total;
            size = last ? childFile.size + total : -1;
            if (!last)
                sections.last().size = -1;
        }
    }
    auto& file = m_info.files.first();
    bool changedAny = false;
    if (file.sections != sections) {
        file.sections = sections;
        changedAny = true;
    }
    if (file.size != size) {
        file.size = size;
        changedAny = true;
    }
    return changedAny;
}

// Forgets the segment in progress and rebuilds the file's sections from the total alone. The total
// and the index must be up to date before the call.
bool IndependentSegmentsDownloader::removeCurrentSegmentDownloadInfo(bool emitChanged)
{
    auto& resume = m_info.resumeData;
    bool removed = resume.remove(s_currentSource) != 0;
    // remove() stands to the left of || so that it runs even when an earlier key was already
    // removed.
    removed = resume.remove(s_currentFile) != 0 || removed;
    removed = resume.remove(s_currentResumeSupport) != 0 || removed;
    const bool result = attachCurrentSegmentFileStats(false) || removed;
    if (emitChanged && result)
        emit changed(false);
    return result;
}

// The record is saved now and then, the file at every write: after a kill the file may hold
// segments the record does not count yet, and never fewer bytes than it counts.
AbstractError IndependentSegmentsDownloader::resumeFromFileTail(AbstractDownloadFileInfo& childFile)
{
    m_currentResumesFileTail = false;
    if (m_info.files.isEmpty() || m_info.files.first().nameOnDisk().isEmpty())
        return {};
    const QString path = m_info.filePath(0, false);
    const QFileInfo onDisk(path);
    // A missing file counts as empty, which is accepted only while no segment has been finished.
    const qint64 length = onDisk.exists() ? onDisk.size() : 0;
    const qint64 total = downloadedSegmentsTotalBytes();
    // Writing at the total would leave a hole where finished data should be.
    if (length < total)
        return genericError(2, OMX_SOURCE, "The file is shorter than its finished segments");
    if (m_fileTailContinues) {
        childFile = m_info.files.first();
        childFile.sections.clear();
        childFile.size = -1;
        childFile.writeOffset = total;
        // With a total of 3000 and a file of 3400 bytes, the next segment is taken to have 400
        // bytes already and is asked for from there. Its size is unknown, hence -1.
        if (length > total) {
            childFile.sections = {AbstractDownloadFileSection{0, -1, length - total}};
            m_currentResumesFileTail = true;
        }
        return {};
    }
    // Bytes nobody counts could later pass for the start of a list they do not belong to.
    const qint64 counted = childFile.writeOffset == total ? childFile.doneBytes() : 0;
    if (total + counted > length)
        childFile.sections.clear();
    // With a total of 3000, 200 counted bytes and a file of 3500, the file is cut to 3200. If 700
    // were counted, more than the file holds, the sections are dropped and it is cut to 3000.
    const qint64 keep = total + (childFile.sections.isEmpty() ? 0 : counted);
    if (length > keep && !QFile(path).resize(keep))
        return genericError(1, OMX_SOURCE, QFile(path).errorString().toStdString());
    return {};
}

// A server that refuses the range, or names another size, sends the segment from its start.
bool IndependentSegmentsDownloader::retryWithoutFileTail()
{
    m_currentResumesFileTail = false;
    // With this off, the next createNextSegmentDownload() cuts the doubtful bytes away instead of
    // resuming from them. The cleared m_currentResumesFileTail makes a second failure of this
    // segment stop the run, so there is no endless retry.
    m_fileTailContinues = false;
    if (isStopping())
        return false;
    auto& resume = m_info.resumeData;
    // Without the stored file the segment no longer counts as started, so its source is written
    // anew and the child begins with no sections.
    resume.remove(s_currentFile);
    resume.remove(s_currentResumeSupport);
    dropCurrentSegmentDownload();
    const AbstractError error = createNextSegmentDownload();
    if (error.isError()) {
        stop(error);
        return true;
    }
    if (!m_info.files.isEmpty() && !(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines))
        OMX_LOG_DEFAULT << logHeader() << "the file's bytes past the finished segments are fetched again";
    m_currentSegmentDownload->doCommand(AdcStart);
    return true;
}

void IndependentSegmentsDownloader::onSegmentDownloadRunning(bool r)
{
    // Only the stop of the present child matters here; its start and signals from replaced
    // children are ignored.
    if (r || sender() != m_currentSegmentDownload || !m_currentSegmentDownload || !isRunning())
        return;
    if (isStopping()) {
        continueToStop();
        return;
    }
    const auto& childInfo = m_currentSegmentDownload->info();
    if (!childInfo.isFinished()) {
        if (m_currentResumesFileTail && retryWithoutFileTail())
            return;
        const AbstractError childError = m_currentSegmentDownload->lastError();
        // A child may stop unfinished without giving an error. The generic one keeps that from
        // looking like a normal end.
        stop(childError.isError() ? childError : genericError(1, OMX_SOURCE));
        return;
    }
    qint64 segmentSize = 0;
    if (!childInfo.files.isEmpty()) {
        const auto& f = childInfo.files.first();
        // A finished child that never learned its size still knows what it wrote.
        segmentSize = f.size >= 0 ? f.size : sectionsDone(f.sections);
    }
    // The total grows first, then the index moves, then the segment's keys go, because the
    // sections are rebuilt from the first two. With 3000 counted, a segment of 1000 makes 4000,
    // the offset of the next child.
    m_info.resumeData.insert(s_totalBytes, downloadedSegmentsTotalBytes() + segmentSize);
    // A child that wrote from the end of the file, not from bytes the file held past the
    // record, leaves the file ending with it: its length need not be read for the next one.
    if (!m_currentResumesFileTail)
        m_fileEndsWithSegments = true;
    ++m_currentIndex;
    removeCurrentSegmentDownloadInfo(false);
    // The file is flushed once whole: its pages go to the disk in steps while the next segments come,
    // not all in that flush (each segment's own step cost its segment time and the extents grew small).
    // Not a file that a remux replaces: it goes unwritten.
    const qint64 written = downloadedSegmentsTotalBytes();
    if (m_info.destination.type == DdtFolder && !m_info.files.isEmpty() && written - m_writtenOutTo >= WriteOutStep
        && !isRemuxExpected()) {
        // Covers just the bytes added since the last step, so the ranges follow one another
        // without overlap.
        QtFileWriteOut::startIn(m_writersThread, m_info.filePath(0, false), m_writtenOutTo, written - m_writtenOutTo);
        m_writtenOutTo = written;
    }
    emit segmentFinished();
    emit changed(false);
    // Listeners of the two signals above may have stopped the run, and then no further child may
    // be started.
    if (!isRunning())
        return;
    // An empty segment ends the run with an error. It has been passed by the index already, so a
    // new start with the same list goes on after it.
    if (segmentSize == 0)
        stop(genericError(2, OMX_SOURCE));
    else
        continueToDownloadSegments();
}

void IndependentSegmentsDownloader::finalizeDownload()
{
    if (!isRunning())
        return;
    // While this flag is set continueToStop() returns at once, so a stop() from a listener of
    // changed() cannot end the run halfway through this step.
    m_state |= CsfPostDownloadJob;
    removeCurrentSegmentDownloadInfo(false);
    if (m_info.files.isEmpty() || m_info.files.first().sections.isEmpty()) {
        // Cleared before stop(), which otherwise could not finish and would leave the download
        // running.
        m_state &= ~CsfPostDownloadJob;
        stop(genericError(2, OMX_SOURCE));
        return;
    }
    const qint64 total = downloadedSegmentsTotalBytes();
    QFile file(m_info.filePath(0, false));
    // A merged output is not the segments' file: its length is its own.
    if (m_info.files.first().originType != 2 && !file.resize(total)) {
        m_state &= ~CsfPostDownloadJob;
        stop(genericError(1, OMX_SOURCE, file.errorString().toStdString()));
        return;
    }
    // From here downloadedSegmentsTotalBytes() gives 0, so this has to come after the sections and
    // the file length are settled.
    m_info.resumeData.remove(s_totalBytes);
    m_finalizedThisRun = true;
    emit changed(false);
    m_state &= ~CsfPostDownloadJob;
    // The merge goes first and a standard operation follows it from onFileOperationFinished(). If
    // neither is needed, no callback will come, and the download is finished right here.
    if (!mergeIfRequired() && !checkNeedStandardFileOp())
        onPostDownloadJobFinished();
}

bool IndependentSegmentsDownloader::isRemuxCandidate() const
{
    if (!m_mergeRequired || m_info.files.isEmpty())
        return false;
    const auto& file = m_info.files.first();
    // An unknown type is tried as if it were video. Origin type 2 marks the output of a merge,
    // which must not be merged again.
    return file.originType != 2 && (file.details->type == UnknownFile || file.details->type == VideoFile);
}

bool IndependentSegmentsDownloader::isRemuxExpected() const
{
    // Goes by name and format alone, because it is asked while the file is still growing.
    // mergeIfRequired() looks at the packets as well once all segments are in.
    return isRemuxCandidate() && !namesMpegTs(m_info.filePath(0, true), m_info.files.first().details->format);
}

// True means that a merge was started and the end of the run now depends on
// onFileOperationFinished().
bool IndependentSegmentsDownloader::mergeIfRequired()
{
    if (!isRemuxCandidate() || !m_listComplete || m_currentIndex < m_segments.size())
        return false;
    const auto& file = m_info.files.first();
    if (isJoinedMpegTs(m_info.filePath(0, false), m_info.filePath(0, true), file.details->format)) {
        if (!(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines))
            OMX_LOG_DEFAULT << logHeader() << "the joined MPEG-TS segments are the file: no remux";
        return false;
    }
    m_companion->performSelfMerge();
    return true;
}

bool IndependentSegmentsDownloader::isMergedOutputPending() const
{
    return AbstractDownloadFilesOpsCompanion::hasSelfMergeToComplete(m_info);
}

void IndependentSegmentsDownloader::onPostDownloadJobFinished()
{
    // Marked and announced before stop(), so the record is already finished when running(false)
    // arrives; start() refuses a finished record.
    m_info.setFinished(true, true);
    emit changed(true);
    stop();
}

void IndependentSegmentsDownloader::onFileOperationFinished(AbstractDownloadFilesOpsCompanion::OperationType op,
                                                            AbstractError error)
{
    if (!isRunning())
        return;
    // A stop asked for during the operation was waiting for it to end and is completed now,
    // whatever the result.
    if (isStopping()) {
        continueToStop();
        return;
    }
    if (error.isError()) {
        stop(error);
        return;
    }
    if (op == AbstractDownloadFilesOpsCompanion::SelfMerge && checkNeedStandardFileOp())
        return;
    // The operation at the start may find every segment in already; the file
    // still has to be cut to its length before it counts as finished.
    if (allSegmentsIn() && m_finalizedThisRun)
        onPostDownloadJobFinished();
    else
        continueToStart();
}

void IndependentSegmentsDownloader::stop(const AbstractError& error)
{
    if (!isRunning())
        return;
    // The first call sets the reason for the stop. Later ones, made while stopping, just push it
    // on, and their errors are not taken.
    if (!isStopping()) {
        m_state |= CsfStopping;
        emit stopping();
        if (error.isError() && !error.isSameError(m_stopError)) {
            m_stopError = error;
            m_stopErrorTime = QDateTime::currentDateTime();
            if (!(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines))
                OMX_LOG_DEFAULT << logHeader() << "stopping: " << errorToText(error);
        }
        if (m_companion->isPerformingOperation())
            m_companion->abortOperation();
    }
    continueToStop();
}

// Called again as each thing it waits for ends: a file operation, then the child. With both gone
// it stores the error and clears the running state. Outside a stop it does no more than stop or
// drop the child.
void IndependentSegmentsDownloader::continueToStop()
{
    if ((m_state & CsfPostDownloadJob) || m_companion->isPerformingOperation())
        return;
    if (m_currentSegmentDownload) {
        if (m_currentSegmentDownload->isRunning()) {
            // The child's running(false) leads back here through onSegmentDownloadRunning().
            m_currentSegmentDownload->doCommand(AdcStop);
            return;
        }
        dropCurrentSegmentDownload();
    }
    if (!isStopping())
        return;
    if (m_stopError.isError() && !m_stopError.isSameError(m_info.lastError)) {
        // The error enters the record at the very end, before running(false), so listeners of that
        // signal find it there.
        m_info.lastError = m_stopError;
        m_info.lastErrorTime = m_stopErrorTime;
        emit changed(true);
    }
    setRunning(false);
}

void IndependentSegmentsDownloader::setRunning(bool running)
{
    const bool was = isRunning();
    if (running)
        m_state |= CsfRunning;
    else
        m_state &= ~(CsfRunning | CsfStopping);
    if (was != running)
        emit this->running(running);
}

void IndependentSegmentsDownloader::clearLastError(bool emitChanged)
{
    m_stopError = AbstractError();
    m_stopErrorTime = QDateTime();
    if (m_info.lastError->code != 0) {
        m_info.setLastError(AbstractError());
        if (emitChanged)
            emit changed(false);
    }
}

void IndependentSegmentsDownloader::dropCurrentSegmentDownload()
{
    // The pointer is cleared first, so handlers that compare it with sender() no longer accept
    // this child. Deletion waits for the event loop, because the call may come from inside one of
    // the child's own signals. With no child this does nothing.
    AbstractDownload* d = std::exchange(m_currentSegmentDownload, nullptr);
    if (!d)
        return;
    d->disconnect(this);
    d->setParent(nullptr);
    d->deleteLater();
}

qint64 IndependentSegmentsDownloader::downloadedSegmentsTotalBytes() const
{
    // A missing key reads as 0, which is right for a new download and also the state after
    // finalizeDownload().
    return m_info.resumeData.value(s_totalBytes, 0).toLongLong();
}
