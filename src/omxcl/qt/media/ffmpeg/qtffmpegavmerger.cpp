/*
 * Turns a merge request into one ffmpeg run of the shared manager, and the manager's signals back
 * into signals of its own. merge() files the result path under the id before it launches;
 * onFfmpegFinished() takes that entry out, using it both to recognise its own runs and to measure
 * the written file. Other users of the manager draw on the same ids, so an id should come from
 * nextId().
 */
#include "qt/media/ffmpeg/qtffmpegavmerger.h"

#include "fs/qt/utils.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qtapplogstream.h"

#include <QFileInfo>
#include <QHash>

QtFfmpegAvMerger::QtFfmpegAvMerger(QSharedPointer<QtFfmpegManager> manager, QObject* parent)
    : QObject(parent)
    , ffmpegManager(std::move(manager))
{
    // Forwards the progress of whatever run the manager reports, so a receiver has to compare the
    // id with its own.
    connect(ffmpegManager.data(), &QtProcessLaunchManager::progress, this,
            [this](int id, qlonglong current, qlonglong total) { emit progress(id, int(current), int(total)); });
    connect(ffmpegManager.data(), &QtProcessLaunchManager::finished, this, &QtFfmpegAvMerger::onFfmpegFinished);
}

int QtFfmpegAvMerger::nextId()
{
    return ffmpegManager->nextId();
}

bool QtFfmpegAvMerger::isSupported(bool recheck) const
{
    return ffmpegManager->isFfmpegInstalled(recheck);
}

QStringList QtFfmpegAvMerger::mergeArguments(const QString& videoFile, const QString& audioFile,
                                             const QString& resultFile, const QString& resultFileFormat)
{
    // Lets ffmpeg overwrite an existing result file instead of asking first.
    QStringList args{QStringLiteral("-y")};
    if (!videoFile.isEmpty())
        args << QStringLiteral("-i") << nativePathWithLongPathPrefix(videoFile);
    if (!audioFile.isEmpty())
        args << QStringLiteral("-i") << nativePathWithLongPathPrefix(audioFile);
    args << QStringLiteral("-vcodec") << QStringLiteral("copy") << QStringLiteral("-acodec") << QStringLiteral("copy");
    // Records name containers by extension; ffmpeg has no muxer named "m4a", "mkv" or "ts".
    static const QHash<QString, QString> muxers{{QStringLiteral("m4a"), QStringLiteral("ipod")},
                                                {QStringLiteral("mkv"), QStringLiteral("matroska")},
                                                {QStringLiteral("ts"), QStringLiteral("mpegts")}};
    // An empty format leaves the choice to ffmpeg, which goes by the extension of the result file.
    // "MKV" is looked up in lower case and becomes "matroska"; "mp4" has no entry and is passed on
    // as it is.
    if (!resultFileFormat.isEmpty())
        args << QStringLiteral("-f") << muxers.value(resultFileFormat.toLower(), resultFileFormat);
    args << nativePathWithLongPathPrefix(resultFile);
    return args;
}

void QtFfmpegAvMerger::merge(int id, QString videoFile, QString audioFile, QString resultFile, QString resultFileFormat)
{
    {
        // The entry has to exist before the launch, or the end of the run would be ignored as a
        // foreign one. The lock is needed because merge() and the finish slot may run in different
        // threads.
        QMutexLocker lock(&resultFilesMutex);
        resultFiles.insert(id, resultFile);
    }
    QString workingDir;
    if (!videoFile.isEmpty())
        workingDir = parentFolderPath(videoFile);
    if (workingDir.isEmpty() && !audioFile.isEmpty())
        workingDir = parentFolderPath(audioFile);
    ffmpegManager->launchFfmpeg(id, mergeArguments(videoFile, audioFile, resultFile, resultFileFormat), workingDir,
                                true, 1);
}

void QtFfmpegAvMerger::abort(int id)
{
    ffmpegManager->abort(id);
}

void QtFfmpegAvMerger::onFfmpegFinished(int id, AbstractError error, int exitCode)
{
    QString resultFile;
    {
        QMutexLocker lock(&resultFilesMutex);
        const auto it = resultFiles.find(id);
        // The run belongs to another user of the manager.
        if (it == resultFiles.end())
            return;
        resultFile = it.value();
        // The lock ends with this block, before any signal is emitted: a slot that calls merge()
        // directly would otherwise block on the same non-recursive mutex.
        resultFiles.erase(it);
    }
    if (error.isError()) {
        emit finished(id, error, 0);
        return;
    }
    if (exitCode != 0) {
        const QString text = tr("%1 returned non-zero (%2) exit status").arg(QStringLiteral("FFmpeg")).arg(exitCode);
        emit finished(id, genericError(1, OMX_SOURCE, text.toStdString()), 0);
        return;
    }
    // The size is read from the disk here; QFileInfo gives 0 for a file that does not exist.
    emit finished(id, AbstractError(), QFileInfo(resultFile).size());
}
