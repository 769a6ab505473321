/*
 * Loads the generators' library on the first request and passes each creation on to the factory it
 * returns. If loading fails, callers still get a generator, one that fails with the stored reason,
 * so they need no special case. The load is tried once per object, and its outcome, good or bad,
 * serves all later requests.
 */
#include "qt/preview/qtitempreviewsgeneratorslibrary.h"

#include "qt/preview/abstractitempreviewsfailinggenerator.h"
#include "qtapplogstream.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

QtItemPreviewsGeneratorsLibrary::QtItemPreviewsGeneratorsLibrary(QString libraryPath)
    : m_libraryPath(libraryPath.isEmpty() ? defaultLibraryPath() : std::move(libraryPath))
{
}

QtItemPreviewsGeneratorsLibrary::~QtItemPreviewsGeneratorsLibrary() = default;

QString QtItemPreviewsGeneratorsLibrary::defaultLibraryPath()
{
    // Beside the library this code is in: the programs and the tests of a
    // build folder all link it from there, whatever folder they run from.
    Dl_info info{};
    const QString name = QStringLiteral("libomxpreviewgenerators.so");
    // Without a known folder the bare name is returned, and the search is left to the system's
    // loader.
    if (!::dladdr(reinterpret_cast<void*>(&QtItemPreviewsGeneratorsLibrary::defaultLibraryPath), &info) ||
        !info.dli_fname)
        return name;
    // With this code in /build/lib/libx.so, the result is /build/lib/libomxpreviewgenerators.so.
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/') + name;
}

AbstractItemPreviewsGeneratorsFactory* QtItemPreviewsGeneratorsLibrary::loaded()
{
    if (m_loadTried)
        return m_loaded;
    // Set before the attempt, so a failure is not tried again either.
    m_loadTried = true;
    QLibrary library(m_libraryPath);
    QString problem;
    if (!library.load()) {
        problem = library.errorString();
    } else if (const auto entry =
                   reinterpret_cast<ItemPreviewsGeneratorsEntry>(library.resolve("itemPreviewsGeneratorsEntry"))) {
        // The entry gets the interface version this code was built with and answers null if it
        // cannot serve it.
        m_loaded = entry(ApiVersion);
        if (!m_loaded)
            problem = QStringLiteral("the library does not serve version %1").arg(ApiVersion);
    } else {
        problem = QStringLiteral("it has no itemPreviewsGeneratorsEntry");
    }
    // The QLibrary object goes; the library stays loaded for the generators it made.
    if (m_loaded) {
        OMX_LOG_DEFAULT << "[QtItemPreviewsGeneratorsLibrary]: loaded " << m_libraryPath;
        return m_loaded;
    }
    m_loadError = genericError(1, OMX_SOURCE,
                               QStringLiteral("previews' library %1: %2").arg(m_libraryPath, problem).toStdString());
    OMX_LOG_DEFAULT << "[QtItemPreviewsGeneratorsLibrary]: no previews: " << errorToText(m_loadError);
    return nullptr;
}

AbstractItemPreviewsGenerator* QtItemPreviewsGeneratorsLibrary::createFromWww(
    const QSize& smallSize, const QSize& largeSize, const QList<AbstractItemPreviewSource>& sources,
    QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
{
    if (auto* library = loaded())
        return library->createFromWww(smallSize, largeSize, sources, std::move(factory), parent);
    // The flag becomes the generator's readsFile() answer: false here, true for a file.
    return new AbstractItemPreviewsFailingGenerator(m_loadError, false, parent);
}

AbstractItemPreviewsGenerator* QtItemPreviewsGeneratorsLibrary::createOfFile(
    const QString& filePath, bool isImage, QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
    const QSize& smallSize, const QSize& largeSize, QObject* parent)
{
    if (auto* library = loaded())
        return library->createOfFile(filePath, isImage, std::move(extractor), smallSize, largeSize, parent);
    return new AbstractItemPreviewsFailingGenerator(m_loadError, true, parent);
}
