/*
 * Makes a still picture with one or two ffmpeg runs under the same id. A video is first probed:
 * onDuration() stores its length, and the end of that run leads onFfmpegFinished() to
 * makePicture(), which starts the run that writes the file. An image goes to makePicture() at
 * once. A task stays in m_tasks from extract() until just before finished() is emitted, and its
 * phase tells which of the two runs has ended.
 */
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"

#include "fs/qt/utils.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qtapplogstream.h"

#include <QThread>

QtFfmpegVideoFileThumbnailExtractor::QtFfmpegVideoFileThumbnailExtractor(QSharedPointer<QtFfmpegManager> ffmpeg,
                                                                         QObject* parent)
    : QObject(parent), m_ffmpeg(std::move(ffmpeg))
{
    connect(m_ffmpeg.data(), &QtFfmpegManager::duration, this, &QtFfmpegVideoFileThumbnailExtractor::onDuration);
    connect(m_ffmpeg.data(), &QtProcessLaunchManager::finished, this,
            &QtFfmpegVideoFileThumbnailExtractor::onFfmpegFinished);
}

QtFfmpegVideoFileThumbnailExtractor::~QtFfmpegVideoFileThumbnailExtractor()
{
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        m_ffmpeg->abort(int(it.key()));
}

qint64 QtFfmpegVideoFileThumbnailExtractor::nextId()
{
    return m_ffmpeg->nextId();
}

void QtFfmpegVideoFileThumbnailExtractor::extract(qint64 taskId, QString inputFile, bool isImage, QString outputFile,
                                                  QSize imageSize)
{
    if (m_tasks.contains(taskId))
        return;
    Task& task = m_tasks[taskId];
    task.inputFile = inputFile;
    task.isImage = isImage;
    task.outputFile = outputFile;
    task.imageSize = imageSize;
    // An image has no length to probe; duration 0 selects the branch without a seek.
    if (isImage)
        makePicture(taskId, task, 0);
    else
        m_ffmpeg->launchFfmpeg(int(taskId), inputFile, true);
}

void QtFfmpegVideoFileThumbnailExtractor::onDuration(int id, int seconds)
{
    auto it = m_tasks.find(id);
    // The picture run reports durations under the same id too; only those of the probe are stored.
    if (it != m_tasks.end() && it->phase == 0)
        it->duration = seconds;
}

void QtFfmpegVideoFileThumbnailExtractor::onFfmpegFinished(int id, AbstractError error, int exitCode)
{
    auto it = m_tasks.find(id);
    // The manager is shared, so runs started by others end up here as well.
    if (it == m_tasks.end())
        return;
    if (error.isError()) {
        // Removed before the signal, so that a slot may use the same id again at once.
        m_tasks.erase(it);
        emit finished(id, error);
        return;
    }
    // The end of the picture run is the end of the task, and here the exit code does count.
    if (it->phase == 1) {
        m_tasks.erase(it);
        if (exitCode != 0) {
            OMX_LOG_DEFAULT << "[QtFfmpegVideoFileThumbnailExtractor]: ffmpeg ended with exit code " << exitCode;
            emit finished(id, genericError(1, OMX_SOURCE));
        } else {
            emit finished(id, AbstractError());
        }
        return;
    }
    // The probe ended; its exit code says nothing, since ffmpeg ran without an output.
    makePicture(id, *it, it->duration);
}

void QtFfmpegVideoFileThumbnailExtractor::makePicture(qint64 taskId, Task& task, int duration)
{
    // Set before the launch, so that the next finish under this id is taken as the final one.
    task.phase = 1;
    const QSize& size = task.imageSize;
    // min() against the input size prevents enlarging, and the quotes keep ffmpeg from reading its
    // comma as a filter separator. A size of 320 by -1 gives "scale='min(320,iw)':-1": an input
    // 1920 wide shrinks to 320, one 200 wide stays as it is.
    const QString width = size.width() == -1 ? QStringLiteral("-1") : QStringLiteral("'min(%1,iw)'").arg(size.width());
    const QString height =
        size.height() == -1 ? QStringLiteral("-1") : QStringLiteral("'min(%1,ih)'").arg(size.height());
    const QString scale = QStringLiteral("scale=%1:%2").arg(width, height);
    const QString input = nativePathWithLongPathPrefix(task.inputFile);
    const QString output = nativePathWithLongPathPrefix(task.outputFile);

    QStringList args;
    // Covers images (0), an unknown length (-1) and videos that count as less than a second: there
    // is no middle to seek to.
    if (duration < 1) {
        // Of the first 300 frames, the most representative one.
        const QString filter = task.isImage ? scale : QStringLiteral("thumbnail=300,%1").arg(scale);
        args = {QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-vf"), filter,
                QStringLiteral("-frames:v"), QStringLiteral("1"), output};
    } else {
        // Placed before -i, -ss seeks in the input instead of decoding everything up to that
        // point. A length of 90 seconds gives "00:00:45.00".
        args = {QStringLiteral("-y"), QStringLiteral("-ss"), QtFfmpegManager::secondsToFfmpegString(duration / 2),
                QStringLiteral("-i"), input, QStringLiteral("-vf"), scale, QStringLiteral("-vframes"),
                QStringLiteral("1"), output};
    }
    m_ffmpeg->launchFfmpeg(int(taskId), args, parentFolderPath(task.inputFile), true, QThread::idealThreadCount());
}
