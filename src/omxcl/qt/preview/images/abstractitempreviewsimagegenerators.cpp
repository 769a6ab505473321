/*
 * Builds the concrete generators behind the factory interface, one kind for announced pictures and
 * one for a downloaded file. Each call returns a new object that stays idle until its generate().
 */
#include "qt/preview/images/abstractitempreviewsimagegenerators.h"

#include "qt/preview/images/abstractitempreviewsfromwwwgenerator.h"
#include "qt/preview/images/abstractitempreviewsofvideofilegenerator.h"

// The parent owns the result; without one the caller must delete it. A list without usable
// addresses shows only later, as an error from generate().
AbstractItemPreviewsGenerator* AbstractItemPreviewsImageGenerators::createFromWww(
    const QSize& smallSize, const QSize& largeSize, const QList<AbstractItemPreviewSource>& sources,
    QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
{
    return new AbstractItemPreviewsFromWwwGenerator(smallSize, largeSize, sources, std::move(factory), parent);
}

// The extractor must not be null: generate() calls through it.
AbstractItemPreviewsGenerator* AbstractItemPreviewsImageGenerators::createOfFile(
    const QString& filePath, bool isImage, QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
    const QSize& smallSize, const QSize& largeSize, QObject* parent)
{
    return new AbstractItemPreviewsOfVideoFileGenerator(filePath, isImage, std::move(extractor), smallSize,
                                                        largeSize, parent);
}
