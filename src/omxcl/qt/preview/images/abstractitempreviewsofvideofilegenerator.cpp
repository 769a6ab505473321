/*
 * Has the shared extractor make the large preview and scales the small one from it. generate()
 * takes a task id and requests the extraction; onVfteFinished() recognizes its answer by that id,
 * decodes it and ends the run with one finished(). m_taskId is -1 while idle.
 */
#include "qt/preview/images/abstractitempreviewsofvideofilegenerator.h"

#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/preview/images/pngitempreview.h"
#include "qtapplogstream.h"

#include <QImage>

AbstractItemPreviewsOfVideoFileGenerator::AbstractItemPreviewsOfVideoFileGenerator(
    const QString& filePath, bool isImage, QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
    const QSize& smallSize, const QSize& largeSize, QObject* parent)
    : AbstractItemPreviewsGenerator(parent), m_filePath(filePath), m_isImage(isImage),
      m_extractor(std::move(extractor)), m_smallSize(smallSize), m_largeSize(largeSize)
{
    connect(m_extractor.data(), &QtFfmpegVideoFileThumbnailExtractor2::finished, this,
            &AbstractItemPreviewsOfVideoFileGenerator::onVfteFinished);
}

AbstractItemPreviewsOfVideoFileGenerator::~AbstractItemPreviewsOfVideoFileGenerator() = default;

void AbstractItemPreviewsOfVideoFileGenerator::generate()
{
    if (m_taskId != -1)
        return;
    // Stored before extract(), so that even an answer given inside that call would match.
    m_taskId = m_extractor->nextId();
    m_extractor->extract(m_taskId, m_filePath, m_isImage, m_largeSize);
}

void AbstractItemPreviewsOfVideoFileGenerator::onVfteFinished(qint64 taskId, QByteArray imageData,
                                                              AbstractError error)
{
    if (taskId != m_taskId)
        return;
    // Idle before finished() goes out, so that a slot on it may start the next run.
    m_taskId = -1;
    if (error.isError()) {
        emit finished(error);
        return;
    }
    QImage large;
    if (!large.loadFromData(imageData)) {
        emit finished(genericError(1, OMX_SOURCE));
        return;
    }
    // The size comes from the decoded image, as m_largeSize may hold -1. This preview stays even
    // if making the small one fails below.
    m_largePreview = {imageData, QStringLiteral("image/png"), large.size()};
    if (previewsAreSame()) {
        m_smallPreview = m_largePreview;
        emit finished(error);
        return;
    }

    QSize target = m_smallSize;
    bool computed = false;
    if (target.width() == -1) {
        // A large image of 640x360 and a small size of -1x90 give a width of 640 * 90 / 360 = 160.
        // The product is 64-bit against overflow, and a decoded image has no zero height to divide
        // by.
        target.setWidth(int(qint64(large.width()) * m_smallSize.height() / large.height()));
        computed = true;
    }
    if (target.height() == -1) {
        target.setHeight(int(qint64(large.height()) * m_smallSize.width() / large.width()));
        computed = true;
    }
    // Two given dimensions are met exactly, even if that distorts the picture; a computed one
    // keeps the aspect ratio.
    const QImage small =
        large.scaled(target, computed ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const AbstractItemPreview preview = pngItemPreview(small);
    if (preview.isEmpty()) {
        emit finished(genericError(1, OMX_SOURCE));
        return;
    }
    m_smallPreview = preview;
    emit finished(error);
}
