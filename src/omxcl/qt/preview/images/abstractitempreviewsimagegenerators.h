/*
 * Concrete factory without state of its own, so one instance can serve repeated calls; the
 * generators it returns are new objects owned by the given parent.
 */
#pragma once

#include "qt/preview/abstractitempreviewsgeneratorsfactory.h"

// The generators this library makes: the factory its entry hands out.
class AbstractItemPreviewsImageGenerators : public AbstractItemPreviewsGeneratorsFactory
{
public:
    // The pictures are chosen by the two sizes but not scaled to them, so the results can have
    // other dimensions.
    AbstractItemPreviewsGenerator* createFromWww(const QSize& smallSize, const QSize& largeSize,
                                                 const QList<AbstractItemPreviewSource>& sources,
                                                 QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                                 QObject* parent) override;
    // Only the large size goes to the extractor; the small preview is scaled from its answer.
    AbstractItemPreviewsGenerator* createOfFile(const QString& filePath, bool isImage,
                                                QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
                                                const QSize& smallSize, const QSize& largeSize,
                                                QObject* parent) override;
};
