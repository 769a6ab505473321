/*
 * Runs one web download into a folder for a worker thread that blocks in provide(). provide()
 * clears the last result, has download() run in the object's own thread and waits;
 * onDownloadRunning() stores the outcome under m_mutex and then wakes the waiter through
 * endWait(). The mutex covers the paths, the error and the complete flag. URL, folder and
 * originators are read without it, so they must be set before provide() is called.
 */
#include "update/qt/downloaddatafilebyurlprovider.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qtapplogstream.h"
#include "update/qt/abstractdownloadoperationprogress.h"

#include <QFile>
#include <atomic>

DownloadDataFileByUrlProvider::DownloadDataFileByUrlProvider(QSharedPointer<AbstractDownloadFactory> factory,
                                                             QUrl url, QStringList originators, QString folder,
                                                             QString fileName, QObject* parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      m_url(std::move(url)),
      m_originators(std::move(originators)),
      m_folder(std::move(folder)),
      m_fileName(std::move(fileName)),
      m_progress(new AbstractDownloadOperationProgress(this))
{
    // Only an object without a parent can change threads; with a parent it stays in the thread
    // that made it.
    if (!parent && m_factory && m_factory->thread() != thread())
        moveToThread(m_factory->thread());
}

DownloadDataFileByUrlProvider::~DownloadDataFileByUrlProvider()
{
    // Comes before the file check: release() disconnects the download, so a late end cannot change
    // the path or m_complete any more.
    m_released.releaseInOwnThread(this, [this] { release(); });
    QString partial;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A file from an earlier run goes too unless a download of this run
        // completed: an update left uninstalled is not offered again.
        if (!m_complete)
            partial = !m_downloadedPath.isEmpty() ? m_downloadedPath : m_presetPath;
    }
    if (!partial.isEmpty() && QFile::exists(partial)) {
        QFile file(partial);
        if (!file.remove())
            OMX_LOG_DEFAULT << "[DownloadDataFileByUrlProvider]: ASSERTION FAILED: file.remove()";
    }
}

// Each way out of download() must lead here, also when nothing was started, or the worker in
// provide() would go on waiting.
void DownloadDataFileByUrlProvider::endWait()
{
    m_wait.end();
    emit downloadFinished();
}

void DownloadDataFileByUrlProvider::release()
{
    // The progress was given a raw pointer, so it lets go before the download is dropped.
    m_progress->setDownload(nullptr);
    if (m_download) {
        // The shared pointer deletes through deleteLater, so the download outlives reset() for a
        // while; disconnected, its late signals cannot be taken for those of the next one.
        m_download->disconnect(this);
        m_download.reset();
    }
}

OperationProgress* DownloadDataFileByUrlProvider::progress()
{
    return m_progress;
}

std::string DownloadDataFileByUrlProvider::errorText() const
{
    AbstractError error;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        error = m_lastError;
    }
    if (error.code == 0)
        return {};
    return QtAbstractErrorToString().toString(error, false).toStdString();
}

std::string DownloadDataFileByUrlProvider::filePath() const
{
    // provide() clears the downloaded path, so the preset path shows again until the new download
    // has ended with a file.
    std::lock_guard<std::mutex> lock(m_mutex);
    return (!m_downloadedPath.isEmpty() ? m_downloadedPath : m_presetPath).toStdString();
}

bool DownloadDataFileByUrlProvider::setUrl(const std::string& url)
{
    // The text is not checked here: true does not mean that the URL is valid.
    m_url = QUrl(QString::fromStdString(url));
    return true;
}

std::string DownloadDataFileByUrlProvider::url() const
{
    return m_url.toString().toStdString();
}

bool DownloadDataFileByUrlProvider::setFileName(const std::string& name)
{
    m_fileName = QString::fromStdString(name);
    return true;
}

bool DownloadDataFileByUrlProvider::setFolder(const std::string& folder)
{
    m_folder = QString::fromStdString(folder);
    return true;
}

void DownloadDataFileByUrlProvider::setPresetPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presetPath = path;
}

bool DownloadDataFileByUrlProvider::isComplete() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_complete;
}

void DownloadDataFileByUrlProvider::download()
{
    // provide() calls this from the worker thread, so the call is posted to the own thread by
    // name, which needs download() to stay a slot.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "download", Qt::AutoConnection);
        return;
    }
    release();
    // An abort that came before the start makes no download at all; the wait then ends at once.
    std::unique_ptr<AbstractDownload> made =
        m_factory && !m_progress->abortAsked() ? m_factory->create() : nullptr;
    if (!made) {
        endWait();
        return;
    }
    m_download = QSharedPointer<AbstractDownload>(made.release(), &QObject::deleteLater);
    // Connected before the start command, so that a download which ends at once is still noticed.
    connect(m_download.data(), &AbstractDownload::running, this, &DownloadDataFileByUrlProvider::onDownloadRunning);
    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = m_originators;
    info.source.url = m_url;
    info.destination.type = DdtFolder;
    info.destination.path = m_folder;
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    if (!m_download->setInfo(info))
        OMX_LOG_DEFAULT << "[DownloadDataFileByUrlProvider]: ASSERTION FAILED: m_download->setInfo(info)";
    m_progress->setDownload(m_download.data());
    m_download->doCommand(AdcStart);
}

void DownloadDataFileByUrlProvider::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_download)
        return;
    m_progress->doRefresh();
    const AbstractDownloadPersistentInfo& info = m_download->info();
    const AbstractError error = m_download->lastError();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = error;
        // The path is kept after a failure too, since the destructor needs it to remove the
        // partial file.
        if (!info.files.isEmpty())
            m_downloadedPath = info.filePath(0, false);
        // No error alone is not enough: the size must be known and fully received. With size 1000
        // and 400 bytes done, or with size -1, the result is false; an empty file with 0 of 0
        // bytes counts as complete.
        m_complete = error.code == 0 && !info.files.isEmpty() && info.files.first().size >= 0 &&
                     info.files.first().doneBytes() == info.files.first().size;
    }
    endWait();
}

bool DownloadDataFileByUrlProvider::provide()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_downloadedPath.clear();
        m_complete = false;
        m_lastError = AbstractError();
    }
    // Armed before the run, since download() may end the wait right away.
    m_wait.arm();
    m_wait.runAndWait(this, &DownloadDataFileByUrlProvider::downloadFinished, [this] { download(); });
    // An abort applies to the provide in progress, or to the next one when it
    // came between two.
    m_progress->clearAbort();
    return isComplete();
}
