#pragma once

#include "qt/preview/abstractitempreviewsource.h"

#include <QList>
#include <QSharedPointer>
#include <QSize>

class AbstractDownloadsSimpleFactory;
class AbstractItemPreviewsGenerator;
class QObject;
class QString;
class QtFfmpegVideoFileThumbnailExtractor2;

// Makes the downloads' previews generators. The generators draw with Qt Gui,
// which lives in a library of its own that is loaded at the first one made;
// through this interface nothing else needs Gui.
class AbstractItemPreviewsGeneratorsFactory
{
public:
    // The version the library's entry is called with; it answers null to another.
    static constexpr int ApiVersion = 1;

    virtual ~AbstractItemPreviewsGeneratorsFactory();

    // The two previews from the pictures a download's site announces.
    virtual AbstractItemPreviewsGenerator* createFromWww(const QSize& smallSize, const QSize& largeSize,
                                                         const QList<AbstractItemPreviewSource>& sources,
                                                         QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                                         QObject* parent) = 0;
    // The two previews of a downloaded video or image; -1 in a size's dimension
    // keeps the aspect ratio.
    virtual AbstractItemPreviewsGenerator* createOfFile(const QString& filePath, bool isImage,
                                                        QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
                                                        const QSize& smallSize, const QSize& largeSize,
                                                        QObject* parent) = 0;
};

// The library's exported entry: "itemPreviewsGeneratorsEntry".
using ItemPreviewsGeneratorsEntry = AbstractItemPreviewsGeneratorsFactory* (*)(int apiVersion);
