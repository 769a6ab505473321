/*
 * Wraps the first extractor so that the caller gets the picture as bytes instead of a file.
 * extract() creates an empty file in the private folder, files its path under the task id and
 * hands it on; onExtractorFinished() reads the file, deletes it and emits the bytes or an error.
 * m_outputs is the link between the two, and also tells this object's tasks from others run by the
 * same extractor.
 */
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"

#include "fs/qt/utils.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

QtFfmpegVideoFileThumbnailExtractor2::QtFfmpegVideoFileThumbnailExtractor2(
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor> extractor, QObject* parent)
    : QObject(parent), m_extractor(std::move(extractor))
{
    connect(m_extractor.data(), &QtFfmpegVideoFileThumbnailExtractor::finished, this,
            &QtFfmpegVideoFileThumbnailExtractor2::onExtractorFinished);
}

QtFfmpegVideoFileThumbnailExtractor2::~QtFfmpegVideoFileThumbnailExtractor2() = default;

qint64 QtFfmpegVideoFileThumbnailExtractor2::nextId()
{
    return m_extractor->nextId();
}

bool QtFfmpegVideoFileThumbnailExtractor2::isSupported(bool recheck)
{
    return m_extractor->ffmpegManager()->isFfmpegInstalled(recheck);
}

QString QtFfmpegVideoFileThumbnailExtractor2::privateFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

void QtFfmpegVideoFileThumbnailExtractor2::extract(qint64 taskId, QString inputFile, bool isImage, QSize imageSize)
{
    // m_outputs and m_folder have no lock, so the work is done in this object's thread. The lambda
    // copies the arguments, which must outlive this call.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { extract(taskId, inputFile, isImage, imageSize); }, Qt::QueuedConnection);
        return;
    }
    // A second file for a running task would never be read nor deleted.
    if (m_outputs.contains(taskId))
        return;
    const auto [path, error] = createOutputFile();
    // An empty path stands for failure. Nothing has been filed under the id yet, so the error is
    // reported from here.
    if (path.isEmpty()) {
        emit finished(taskId, QByteArray(), error);
        return;
    }
    // Filed before the extraction starts, so that its end is recognised however soon it comes.
    m_outputs.insert(taskId, path);
    m_extractor->extract(taskId, inputFile, isImage, path, imageSize);
}

std::pair<QString, AbstractError> QtFfmpegVideoFileThumbnailExtractor2::createOutputFile()
{
    if (!m_folder || !m_folder->isValid()) {
        // QTemporaryDir makes its folder for the owner alone.
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) {
            const QString text = m_folder->errorString();
            OMX_LOG_DEFAULT << "[QtFfmpegVideoFileThumbnailExtractor2]: no private folder: " << text;
            // Dropping the failed folder keeps privateFolder() empty and lets the next extract()
            // try again. The error text has to be taken before this.
            m_folder.reset();
            return {QString(), genericError(1, OMX_SOURCE, text.toStdString())};
        }
    }
    AbstractError error;
    // NewOnly makes open() fail on an existing file. If the chosen name is taken before it can be
    // opened, nothing is overwritten and the second round asks for a name again; the error of the
    // last round is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString path = numberedFileName(m_folder->filePath(QStringLiteral("thumbnail.png")));
        QFile file(path);
        // The empty file stays behind to hold the name; ffmpeg can write over it because the first
        // extractor passes -y.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return {path, AbstractError()};
        error = qtFileError(file, OMX_SOURCE);
    }
    return {QString(), error};
}

void QtFfmpegVideoFileThumbnailExtractor2::onExtractorFinished(qint64 taskId, AbstractError error)
{
    auto it = m_outputs.find(taskId);
    // A task of another user of the same extractor.
    if (it == m_outputs.end())
        return;
    const QString path = *it;
    m_outputs.erase(it);
    QByteArray data;
    if (!error.isError()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = qtFileError(file, OMX_SOURCE);
        } else {
            data = file.readAll();
            file.close();
            // The file was created empty, so no data means that no picture was written, even
            // though the run reported success.
            if (data.isEmpty())
                error = genericError(1, OMX_SOURCE);
        }
    }
    // Done after failures too, since the file has existed since before the run.
    QFile::remove(path);
    emit finished(taskId, data, error);
}
