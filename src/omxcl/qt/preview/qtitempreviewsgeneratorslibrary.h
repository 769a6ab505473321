#pragma once

#include "app/qt/abstracterror.h"
#include "qt/preview/abstractitempreviewsgeneratorsfactory.h"

#include <QString>

// The generators of the previews' library, loaded at the first generator asked
// for. A library that is missing or does not answer gives failing generators
// that carry the reason; the load is tried once. One thread.
class QtItemPreviewsGeneratorsLibrary : public AbstractItemPreviewsGeneratorsFactory
{
public:
    // The previews' library beside the class library when the path is empty.
    explicit QtItemPreviewsGeneratorsLibrary(QString libraryPath = {});
    ~QtItemPreviewsGeneratorsLibrary() override;

    static QString defaultLibraryPath();

    AbstractItemPreviewsGenerator* createFromWww(const QSize& smallSize, const QSize& largeSize,
                                                 const QList<AbstractItemPreviewSource>& sources,
                                                 QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                                 QObject* parent) override;
    AbstractItemPreviewsGenerator* createOfFile(const QString& filePath, bool isImage,
                                                QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
                                                const QSize& smallSize, const QSize& largeSize,
                                                QObject* parent) override;

private:
    // The library's factory, or null with m_loadError set.
    AbstractItemPreviewsGeneratorsFactory* loaded();

    QString m_libraryPath;
    bool m_loadTried = false;
    AbstractItemPreviewsGeneratorsFactory* m_loaded = nullptr;
    AbstractError m_loadError;
};
