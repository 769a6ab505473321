/*
 * Fetches one picture into memory and publishes it as a preview once its bytes decode as an image.
 * generate() creates and starts the download, onDownloadRunning() takes the result when it stops,
 * and releaseDownload() disposes of it, from there or from the destructor. m_download doubles as
 * the busy flag.
 */
#include "qt/preview/images/abstractitempreviewfromwwwgenerator.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"

#include "qtapplogstream.h"

#include <QImage>

AbstractItemPreviewFromWwwGenerator::AbstractItemPreviewFromWwwGenerator(
    const AbstractItemPreviewSource& source, QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
    : AbstractItemPreviewGenerator(parent), m_source(source), m_factory(std::move(factory))
{
}

AbstractItemPreviewFromWwwGenerator::~AbstractItemPreviewFromWwwGenerator()
{
    if (m_download)
        releaseDownload(std::move(m_download));
}

void AbstractItemPreviewFromWwwGenerator::generate()
{
    // Replacing m_download here would delete a download that is still at work.
    if (m_download)
        return;
    AbstractDownloadPersistentInfo info;
    info.source.url = m_source.url;
    info.destination.type = DdtMemory;
    // A service download: bytes in memory, no log lines, never added to the engine.
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    AbstractError error;
    m_download = m_factory->createDownload(true, info, &error, QString(), -1, nullptr);
    // A refused creation is reported at once, so finished() can arrive before generate() returns.
    if (!m_download) {
        emit finished(error);
        return;
    }
    // Connected before the start command, so that a download ending at once is still noticed.
    connect(m_download.get(), &AbstractNetworkConsumerWithExtraTasks::running, this,
            &AbstractItemPreviewFromWwwGenerator::onDownloadRunning);
    m_download->doCommand(AdcStart);
}

void AbstractItemPreviewFromWwwGenerator::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_download)
        return;
    // Moved out first: the generator is idle again when finished() goes out, and a slot may call
    // generate() anew.
    std::unique_ptr<AbstractDownload> download = std::move(m_download);
    AbstractError error = download->lastError();
    if (!error.isError()) {
        const AbstractDownloadPersistentInfo& info = download->info();
        QImage image;
        // Decoding proves that the bytes are a picture and gives its real pixel size; the
        // announced size is not used.
        if (image.loadFromData(info.destination.data)) {
            m_preview.data = info.destination.data;
            m_preview.mimeType = info.files.isEmpty() ? QString() : info.files.first().details->contentType;
            m_preview.size = image.size();
        } else {
            error = genericError(1, OMX_SOURCE);
        }
    }
    releaseDownload(std::move(download));
    emit finished(error);
}

void AbstractItemPreviewFromWwwGenerator::releaseDownload(std::unique_ptr<AbstractDownload> download)
{
    // Its own signal may be on the stack: delete it once that has returned.
    download->disconnect(this);
    download->setParent(nullptr);
    download.release()->deleteLater();
}
