#include "abstractdownloadfilesopscompanion.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/qtfilewriteout.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/qtdownloadfilesystem.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <tuple>
#include <utility>

using Names = AbstractDownloadFileNames;

namespace {

const int s_abstractdownloadfilesopscompanionRegistered =
    (qRegisterMetaType<AbstractDownloadFilesOpsCompanion::OperationType>("AbstractDownloadFilesOpsCompanion::OperationType"),
     0);

// The text after the name's last dot, unless that dot starts the name.
QString nameSuffix(const QString& path)
{
    const QString name = Names::fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The segments' file a merge left to remove, in a record that names the merged output.
const QString s_mergedSegmentsKey = QStringLiteral("selfMergeSegmentsFile");
// The merged output's temporary name, still on disk beside its final one.
const QString s_mergedOutputKey = QStringLiteral("selfMergeOutputFile");

// How often the merged output's pages are sent to the disk while ffmpeg writes it.
constexpr int MergeWriteOutIntervalMs = 25;

bool isFragmentedMp4(const QString& text)
{
    const QString t = text.toLower();
    return t == QLatin1String("cmfv") || t == QLatin1String("m4s") || t == QLatin1String("fmp4");
}

} // namespace

AbstractDownloadFilesOpsCompanion::AbstractDownloadFilesOpsCompanion(AbstractDownload* owner,
                                                                     AbstractDownloadPersistentInfo& info,
                                                                     AbstractDownloadSettings& settings,
                                                                     QWeakPointer<QtFfmpegAvMerger> merger)
    : QObject(owner)
    , m_owner(owner)
    , m_info(info)
    , m_settings(settings)
    , m_merger(merger)
{
    connect(this, &AbstractDownloadFilesOpsCompanion::changed, owner, &AbstractDownload::changed);
    connect(this, &AbstractDownloadFilesOpsCompanion::performingFilesOperations, owner,
            &AbstractDownload::signalPerformingFilesOperations);
    connect(this, &AbstractDownloadFilesOpsCompanion::fileExistsActionRequired, owner,
            &AbstractDownload::fileExistsActionRequired);
    connect(this, &AbstractDownloadFilesOpsCompanion::fileExistsActionApplied, owner,
            &AbstractDownload::fileExistsActionApplied);
    if (const auto m = m_merger.toStrongRef()) {
        connect(m.data(), &QtFfmpegAvMerger::progress, this, &AbstractDownloadFilesOpsCompanion::onMergeProgress);
        connect(m.data(), &QtFfmpegAvMerger::finished, this, &AbstractDownloadFilesOpsCompanion::onMergeFinished);
    }
}

AbstractDownloadFilesOpsCompanion::~AbstractDownloadFilesOpsCompanion()
{
    dropFileOps();
}

bool AbstractDownloadFilesOpsCompanion::isStandardOpRequired() const
{
    return isStandardOpRequired(m_settings, m_info);
}

bool AbstractDownloadFilesOpsCompanion::isStandardOpRequired(const AbstractDownloadSettings& settings,
                                                             const AbstractDownloadPersistentInfo& info)
{
    return info.destination.type == DdtFolder && !info.files.isEmpty() &&
           !AbstractDownloadFileOps::calcFilesInitOps(settings, info, true).isEmpty();
}

void AbstractDownloadFilesOpsCompanion::beginPerformFilesOperations()
{
    if (++m_nesting == 1)
        emit performingFilesOperations(true);
}

void AbstractDownloadFilesOpsCompanion::finishPerformFilesOperations()
{
    if (--m_nesting == 0)
        emit performingFilesOperations(false);
}

void AbstractDownloadFilesOpsCompanion::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    if (m_fileOps)
        m_fileOps->fileExistsAction(fileIndex, action);
}

void AbstractDownloadFilesOpsCompanion::setWritersThread(QThread* thread)
{
    if (thread == m_writersThread)
        return;
    m_writersThread = thread;
    if (m_fileOps && thread)
        m_fileOps->moveToThread(thread);
}

AbstractDownloadFileOps* AbstractDownloadFilesOpsCompanion::needFileOps()
{
    if (m_fileOps)
        return m_fileOps;
    auto* ops = trackQObject(new AbstractDownloadFileOps());
    ops->setTruncateFilesWhenCreating(true);
    const int reaction = m_info.existingFileReaction ? m_info.existingFileReaction : m_settings.existingFileReaction;
    ops->setExistingFileReaction(AbstractDownloadExistingFileReaction(reaction));
    if (m_writersThread)
        ops->moveToThread(m_writersThread);
    // By meta method, so that the queued call carries no slot object: one shared
    // with the sender's list is freed in the writers' thread when our slot
    // disconnects mid-emit, ordered by a count inside Qt that the thread
    // sanitizer cannot see. Looked up once: by name, each files operation's
    // object parsed both signatures again. By index: the connect by meta
    // methods compares both signatures' texts again at every call, two
    // files operations a download.
    static const int finished =
        QMetaMethod::fromSignal(&AbstractDownloadFileOps::performInitializeOpsFinished).methodIndex();
    static const int onFinished = staticMetaObject.indexOfSlot(
        QMetaObject::normalizedSignature(
            "onPerformInitializeOpsFinished(QString,AbstractDownloadFileOps::Operations,int,AbstractError)")
            .constData());
    if (!QMetaObject::connect(ops, finished, this, onFinished))
        OMX_LOG_DEFAULT << "[AbstractDownloadFilesOpsCompanion]: warning: the files operations' end is not heard";
    connect(ops, &AbstractDownloadFileOps::fileExistsActionRequired, this,
            &AbstractDownloadFilesOpsCompanion::fileExistsActionRequired);
    connect(ops, &AbstractDownloadFileOps::fileExistsActionApplied, this,
            &AbstractDownloadFilesOpsCompanion::fileExistsActionApplied);
    m_fileOps = ops;
    return ops;
}

void AbstractDownloadFilesOpsCompanion::dropFileOps()
{
    if (!m_fileOps)
        return;
    // Deferred, so calls already queued to it in its thread still run first.
    m_fileOps->disconnect(this);
    std::exchange(m_fileOps, nullptr)->deleteLater();
}

void AbstractDownloadFilesOpsCompanion::performRequiredStandardOp()
{
    if (m_performing)
        return;
    const auto ops = AbstractDownloadFileOps::calcFilesInitOps(m_settings, m_info, true);
    if (ops.isEmpty())
        return;
    m_performing = true;
    m_operation = StandardOperation;
    // With another thread writing the operation runs apart from this call
    // anyway: it then begins from the event loop, after the record, written
    // in one transaction with those of the other downloads starting meanwhile.
    const bool later = m_owner && m_writersThread && m_writersThread != thread();
    if (!later) {
        beginPerformFilesOperations();
        needFileOps()->performInitializeOps(m_info.destination.path, ops);
        return;
    }
    m_owner->setFilesOperationStartsLater(true);
    beginPerformFilesOperations();
    m_owner->setFilesOperationStartsLater(false);
    // After the record naming what the operation makes is in the file: a
    // kill in between would leave files the record does not know.
    m_owner->afterRecordStored(this, [this, ops] {
        if (m_performing && m_operation == StandardOperation)
            needFileOps()->performInitializeOps(m_info.destination.path, ops);
    });
}

void AbstractDownloadFilesOpsCompanion::performWholeFilesFlush()
{
    if (m_performing)
        return;
    const auto ops = AbstractDownloadFileOps::calcFlushWholeFilesOps(m_settings, m_info);
    if (ops.isEmpty())
        return;
    m_performing = true;
    m_operation = StandardOperation;
    beginPerformFilesOperations();
    needFileOps()->performInitializeOps(m_info.destination.path, ops);
}

void AbstractDownloadFilesOpsCompanion::onPerformInitializeOpsFinished(QString, AbstractDownloadFileOps::Operations ops,
                                                                       int okProcessedCount, AbstractError error)
{
    if (!m_performing || m_operation != StandardOperation)
        return;
    dropFileOps();
    if (error.code == 0) {
        AbstractDownloadFileOps::applyFilesInitOpsFinished(ops, okProcessedCount, m_info);
        emit changed(true);
    }
    finishPerformFilesOperations();
    m_performing = false;
    emit operationFinished(StandardOperation, error);
}

void AbstractDownloadFilesOpsCompanion::performSelfMerge()
{
    if (m_performing)
        return;
    const auto merger = m_merger.toStrongRef();
    if (!merger) {
        emit operationFinished(SelfMerge, genericError(2, OMX_SOURCE));
        return;
    }
    m_performing = true;
    m_operation = SelfMerge;

    AbstractError error;
    const auto& file = m_info.files.value(0);
    // A name from a server or parser must not lead out of the download folder.
    if (m_info.files.isEmpty() || m_info.destination.type != DdtFolder || !Names::isSafeRelativePath(file.path)
        || (!file.tmpPath.isEmpty() && !Names::isSafeRelativePath(file.tmpPath))) {
        error = genericError(2, OMX_SOURCE, "file name outside the download folder");
        finishSelfMerge(error);
        return;
    }
    beginPerformFilesOperations();
    // A start after a kill: the merge itself was done and recorded.
    if (hasSelfMergeToComplete(m_info)) {
        completeSelfMerge();
        return;
    }

    QString wanted = m_info.filePath(0, true);
    const QString suffix = nameSuffix(wanted);
    m_convert = isFragmentedMp4(file.details->format) || isFragmentedMp4(suffix);
    if (m_convert) {
        if (suffix.isEmpty())
            wanted += QStringLiteral(".mp4");
        else
            wanted = wanted.left(wanted.size() - suffix.size()) + QStringLiteral("mp4");
    }
    // The output takes its one final name only when it is whole; a kill before that leaves a
    // partial file that the next start's merge replaces.
    const QString partial =
        m_settings.partialDownloadFileSuffix.isEmpty() ? QStringLiteral("vltdownload") : m_settings.partialDownloadFileSuffix;
    m_mergeOutputPath = Names::limitFileNameLength(wanted + QStringLiteral(".merging.") + partial);
    m_mergeFinalPath = wanted;
    // Removed first: an ffmpeg left running by a killed start still writes into the old one.
    QFile::remove(m_mergeOutputPath);
    error = QtDownloadFileSystem::createFile(m_mergeOutputPath, 0, QtDownloadFileSystem::NewOnly);
    if (error.code) {
        m_mergeOutputPath.clear();
        finishPerformFilesOperations();
        finishSelfMerge(error);
        return;
    }
    m_mergeProgressLogged = false;
    OMX_LOG_DEFAULT << logHeader() << "merging into " << Names::fileNamePart(m_mergeOutputPath);
    m_mergeId = merger->nextId();
    // The output's own name tells ffmpeg no container: the final name's does.
    QString format = m_convert ? QStringLiteral("mp4") : file.details->format;
    if (format.isEmpty())
        format = nameSuffix(wanted);
    merger->merge(m_mergeId, m_info.filePath(0, false), QString(), m_mergeOutputPath, format);
    followMergeOutput(true);
}

void AbstractDownloadFilesOpsCompanion::followMergeOutput(bool follow)
{
    // The record that names the output waits for its pages on the disk (and so does the final
    // flush): written while ffmpeg still remuxes, they are not all left to that wait.
    if (!follow) {
        if (m_mergeWriteOut)
            m_mergeWriteOut->stop();
        return;
    }
    if (!m_mergeWriteOut) {
        m_mergeWriteOut = new QTimer(this);
        m_mergeWriteOut->setInterval(MergeWriteOutIntervalMs);
        connect(m_mergeWriteOut, &QTimer::timeout, this, [this] {
            if (!m_mergeOutputPath.isEmpty())
                QtFileWriteOut::startIn(m_writersThread, m_mergeOutputPath);
        });
    }
    m_mergeWriteOut->start();
}

void AbstractDownloadFilesOpsCompanion::finishSelfMerge(const AbstractError& error)
{
    m_performing = false;
    emit operationFinished(SelfMerge, error);
}

void AbstractDownloadFilesOpsCompanion::onMergeProgress(int id, int currentSeconds, int totalSeconds)
{
    if (m_operation != SelfMerge || id != m_mergeId)
        return;
    m_mergeCurrent = currentSeconds;
    m_mergeTotal = totalSeconds;
    if (!std::exchange(m_mergeProgressLogged, true))
        OMX_LOG_DEFAULT << logHeader() << "the merged output grows";
}

void AbstractDownloadFilesOpsCompanion::onMergeFinished(int id, AbstractError error, qlonglong fileSize)
{
    if (m_operation != SelfMerge || id != m_mergeId || m_mergeId == -1)
        return;
    followMergeOutput(false);
    const bool convert = std::exchange(m_convert, false);
    m_mergeId = -1;
    m_mergeCurrent = m_mergeTotal = -1;

    if (error.code) {
        QFile::remove(m_mergeOutputPath);
        m_mergeOutputPath.clear();
        finishPerformFilesOperations();
        finishSelfMerge(error);
        return;
    }
    const QString folder = Names::withTrailingSlash(m_info.destination.path);
    const QString segments = m_info.filePath(0, false);
    // The final name is chosen now and recorded before the file gets it, so that a start after a
    // kill looks for it there; the segments' own file may hold the name until it goes.
    QString final = m_mergeFinalPath;
    if (final != segments && QFile::exists(final))
        final = Names::uniqueFileName(final).first;
    auto& file = m_info.files[0];
    file.originType = 2;
    file.sections = {{0, fileSize, fileSize}};
    file.size = fileSize;
    file.tmpPath = m_mergeOutputPath.mid(folder.size());
    file.path = final.mid(folder.size());
    if (convert)
        file.details.edit().format = QStringLiteral("mp4");
    if (segments != m_mergeOutputPath)
        m_info.resumeData.insert(s_mergedSegmentsKey, segments.mid(folder.size()));
    m_mergeOutputPath.clear();
    emit changed(true);
    // Written at once: from here the record names the merged output instead of the segments.
    finishPerformFilesOperations();
    beginPerformFilesOperations();
    OMX_LOG_DEFAULT << logHeader() << "merged " << fileSize << " bytes; the record names the merged output";
    completeSelfMerge();
}

void AbstractDownloadFilesOpsCompanion::completeSelfMerge()
{
    const QString folder = Names::withTrailingSlash(m_info.destination.path);
    const QString segments = m_info.resumeData.take(s_mergedSegmentsKey).toString();
    auto& file = m_info.files[0];
    AbstractError error;
    if (!file.tmpPath.isEmpty()) {
        const QString merged = folder + file.tmpPath;
        const QString final = folder + file.path;
        if (QFile::exists(merged)) {
            // Only while the output waits: the segments' file may hold the final name until it goes.
            if (!segments.isEmpty() && Names::isSafeRelativePath(segments) && QFile::remove(folder + segments))
                OMX_LOG_DEFAULT << logHeader() << "removed the segments' file";
            // A second name first, so that a kill before the record below leaves the one it names.
            auto [name, linkError] = QtDownloadFileSystem::linkToUniqueName(merged, final);
            const bool linked = !linkError.isError();
            if (!linked)
                std::tie(name, error) = QtDownloadFileSystem::renameToUniqueName(merged, final);
            if (!error.isError()) {
                OMX_LOG_DEFAULT << logHeader() << "gave the merged output its name " << Names::fileNamePart(name);
                file.path = name.mid(folder.size());
                if (linked)
                    m_info.resumeData.insert(s_mergedOutputKey, file.tmpPath);
            }
        } else if (QFileInfo(final).size() != file.size) {
            // Neither the output nor a whole file under the final name: nothing is left to finish.
            OMX_LOG_DEFAULT << logHeader() << "the merged output is gone";
            error = genericError(2, OMX_SOURCE, "the merged file is missing");
        }
        if (!error.isError()) {
            file.tmpPath.clear();
            emit changed(true);
            // Written at once: the temporary name goes only once no record names it.
            finishPerformFilesOperations();
            beginPerformFilesOperations();
            OMX_LOG_DEFAULT << logHeader() << "the record names the finished file";
        }
    }
    if (!error.isError() && m_info.resumeData.contains(s_mergedOutputKey)) {
        const QString temporary = m_info.resumeData.take(s_mergedOutputKey).toString();
        if (Names::isSafeRelativePath(temporary) && temporary != file.path && QFile::remove(folder + temporary))
            OMX_LOG_DEFAULT << logHeader() << "removed the merged output's temporary name";
        emit changed(true);
    }
    finishPerformFilesOperations();
    finishSelfMerge(error);
}

bool AbstractDownloadFilesOpsCompanion::hasSelfMergeToComplete(const AbstractDownloadPersistentInfo& info)
{
    if (info.files.isEmpty() || info.files.first().originType != 2)
        return false;
    return !info.files.first().tmpPath.isEmpty() || info.resumeData.contains(s_mergedOutputKey);
}

QString AbstractDownloadFilesOpsCompanion::logHeader() const
{
    return m_owner ? QStringLiteral("[AbstractDownloadFilesOpsCompanion #%1]: ").arg(m_owner->id())
                   : QStringLiteral("[AbstractDownloadFilesOpsCompanion]: ");
}

void AbstractDownloadFilesOpsCompanion::abortOperation()
{
    if (!m_performing || m_operation != SelfMerge || m_mergeId == -1)
        return;
    if (const auto merger = m_merger.toStrongRef())
        merger->abort(m_mergeId);
}
