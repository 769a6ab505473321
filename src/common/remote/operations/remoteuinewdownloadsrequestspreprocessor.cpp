/*
 * Replaces the local torrent file URLs of a request by URLs the engine can reach, uploading the
 * bytes as blobs. start() checks and reads the files, then records a Task and asks m_blobs for a
 * URL per file. onGeneratedBlobUrl() writes the answers into the request until none is pending.
 * The outcome, good or bad, is told by the finished signal, which may come before start() returns.
 */
#include "remoteuinewdownloadsrequestspreprocessor.h"

#include <QFile>
#include <QFileInfo>

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "qtapplogstream.h"
#include "settings/abstractshortbloburlsmanager.h"

namespace {
struct Upload
{
    int downloadIndex;
    QString name;
    QByteArray bytes;
};

bool looksLikeTorrent(const QString& path)
{
    // The suffix is enough and the file isn't opened for it. Otherwise the start must be that of a
    // bencoded dictionary whose first key is the eight-letter "announce".
    if (path.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(20).startsWith("d8:announce");
}
} // namespace

RemoteUiNewDownloadsRequestsPreprocessor::RemoteUiNewDownloadsRequestsPreprocessor(
    bool localBackend, QSharedPointer<AbstractShortBlobUrlsManager> blobs, QObject* parent)
    : QObject(parent), m_localBackend(localBackend), m_blobs(std::move(blobs))
{
    if (m_blobs) {
        connect(m_blobs.data(), &AbstractShortBlobUrlsManager::generatedUrl, this,
                &RemoteUiNewDownloadsRequestsPreprocessor::onGeneratedBlobUrl);
    }
}

bool RemoteUiNewDownloadsRequestsPreprocessor::isPreprocessingRequired(const AbstractUiNewDownloadsRequest* request) const
{
    if (m_localBackend || !request)
        return false;
    // One local file among the downloads is enough to need the detour.
    for (const auto& info : request->job().request.downloads) {
        if (info && info->source.url.isLocalFile())
            return true;
    }
    return false;
}

void RemoteUiNewDownloadsRequestsPreprocessor::start(QSharedPointer<AbstractUiNewDownloadsRequest> request)
{
    if (!request)
        return;
    const qint64 id = request->id();
    if (m_localBackend) {
        emit finished(id, AbstractError());
        return;
    }
    const auto& downloads = request->job().request.downloads;
    QList<Upload> uploads;
    AbstractError error;
    // Files are gathered before anything is uploaded, so an error in the third leaves the first
    // two unsent.
    for (int i = 0; i < downloads.size() && !error.isError(); ++i) {
        const QUrl& url = downloads.at(i)->source.url;
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!looksLikeTorrent(path)) {
            error = AbstractError(1, "AbstractDownloadsCreateHelperError", OMX_SOURCE);
            break;
        }
        // The engine keeps no more than this of one upload: refused before it is read.
        if (QFileInfo(path).size() > ShortBlobUrlsManager::MaxEntryBytes) {
            error = genericError(3, OMX_SOURCE, "The torrent file is larger than 10 MiB.");
            break;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The fallback makes sure that a failed open yields an error even if the file reports
            // none.
            error = file.error() != QFileDevice::NoError ? qtFileError(file, OMX_SOURCE) : genericError(1, OMX_SOURCE);
            break;
        }
        // Reading stops one byte past the limit, so a file that grew since the size check is
        // neither read whole nor cut to a size that looks acceptable.
        uploads.append({i, AbstractDownloadFileNames::fileNamePart(path), file.read(ShortBlobUrlsManager::MaxEntryBytes + 1)});
    }
    if (error.isError() || uploads.isEmpty()) {
        emit finished(id, error);
        return;
    }
    if (!m_blobs) {
        emit finished(id, genericError(1, OMX_SOURCE, "No way to upload files to the engine."));
        return;
    }
    Task task{request, {}};
    QList<qint64> blobIds;
    for (const Upload& upload : std::as_const(uploads)) {
        const qint64 blobId = m_blobs->nextRequestId();
        task.pending.insert(blobId, upload.downloadIndex);
        blobIds.append(blobId);
    }
    // The task is stored with all its blob ids before the first upload starts. An answer could
    // arrive during generateBlobUrl(), and with ids 7 and 8 an entry holding just 7 would be
    // finished too early.
    m_tasks.insert(id, task);
    for (qsizetype i = 0; i < uploads.size(); ++i) {
        m_blobs->generateBlobUrl(blobIds.at(i), uploads.at(i).name, QStringLiteral("application/x-bittorrent"),
                                 uploads.at(i).bytes);
    }
}

void RemoteUiNewDownloadsRequestsPreprocessor::abort(qlonglong requestId)
{
    // The task is gone before the signal, so a second abort emits nothing and late blob answers
    // match no task.
    if (m_tasks.remove(requestId) == 0)
        return;
    emit finished(requestId, genericError(4, OMX_SOURCE));
}

void RemoteUiNewDownloadsRequestsPreprocessor::onGeneratedBlobUrl(qint64 blobId, QString url)
{
    // Tasks are keyed by request, so the blob id is searched for in each; an id that belongs to no
    // task is ignored.
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        const auto pending = it->pending.find(blobId);
        if (pending == it->pending.end())
            continue;
        // Copied now, because the key can't be read through the iterator once the task is erased.
        const qint64 requestId = it.key();
        const int index = pending.value();
        it->pending.erase(pending);
        // An empty URL is an upload the engine refused: the request cannot go.
        if (url.isEmpty()) {
            m_tasks.erase(it);
            emit finished(requestId, genericError(5, OMX_SOURCE, "The engine refused the torrent file."));
            return;
        }
        const auto& downloads = it->request->job().request.downloads;
        // The URL is written into the shared request itself, so the other holders of the request
        // see it too.
        if (index >= 0 && index < downloads.size())
            downloads.at(index)->source.url = QUrl(url);
        if (!it->pending.isEmpty())
            return;
        // Erased before the signal, so a slot may start or abort requests without upsetting this
        // loop, which returns right after.
        m_tasks.erase(it);
        emit finished(requestId, AbstractError());
        return;
    }
}
