/*
 * Answers an upload within the same call: the bytes go to the shared store and generatedUrl is
 * emitted with the resulting URL before generateBlobUrl() returns.
 */
#include "shortbloburlsmanagerserver.h"

#include "inet/qt/download/shortbloburlsmanager.h"
#include "qtapplogstream.h"

ShortBlobUrlsManagerServer::ShortBlobUrlsManagerServer(QSharedPointer<ShortBlobUrlsManager> store, QObject* parent)
    : AbstractShortBlobUrlsManager(parent), m_store(std::move(store))
{
}

QString ShortBlobUrlsManagerServer::makeBlobUrl(const QString& name, const QString& mimeType, const QByteArray& bytes)
{
    // Without a store the URL is empty, as for a refusal. The store takes the bytes before the
    // MIME type.
    const QString url = m_store ? m_store->makeBlobUrl(name, bytes, mimeType) : QString();
    if (url.isEmpty()) {
        OMX_LOG_DEFAULT << "[ShortBlobUrlsManagerServer]: refused an upload of " << bytes.size()
                        << " bytes: over the limit of one upload or of all";
    }
    return url;
}

void ShortBlobUrlsManagerServer::generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes)
{
    // Emitted for an empty URL too, so the requester is not left waiting.
    emit generatedUrl(requestId, makeBlobUrl(name, mimeType, bytes));
}
