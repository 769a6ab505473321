/*
 * Fetches a URL into a string stream while a worker thread blocks in provide(). download(),
 * onDownloadRunning() and stopInOwnThread() work on m_download in the object's own thread; the
 * worker gets the outcome through m_data and m_lastError, under m_errorMutex. abort() raises
 * m_abortAsked, which provide() consumes at its end, while m_aborted marks the stop as carried out
 * until the next download() resets it.
 */
#include "update/qt/downloaddataistreambyurlprovider.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "qtapplogstream.h"
#include "qt/misc/qtabstracterrortostring.h"


DownloadDataIstreamByUrlProvider::DownloadDataIstreamByUrlProvider(QSharedPointer<AbstractDownloadFactory> factory,
                                                                   std::function<QUrl()> urlFunction,
                                                                   QStringList originators,
                                                                   std::function<QByteArray()> postDataFunction)
    : m_factory(std::move(factory)),
      m_urlFunction(std::move(urlFunction)),
      m_originators(std::move(originators)),
      m_postDataFunction(std::move(postDataFunction))
{
    // The thread the object lives in decides where posted calls and the download's signals are
    // handled.
    if (m_factory && m_factory->thread() != thread())
        moveToThread(m_factory->thread());
}

DownloadDataIstreamByUrlProvider::~DownloadDataIstreamByUrlProvider()
{
    m_released.releaseInOwnThread(this, [this] { releaseDownload(); });
}

void DownloadDataIstreamByUrlProvider::endWait()
{
    m_wait.end();
    emit downloadFinished();
}

// deleteLater leaves the download alive until the event loop runs again, so it is disconnected
// first and m_download is cleared at once. Calling this with no download does nothing.
void DownloadDataIstreamByUrlProvider::releaseDownload()
{
    if (!m_download)
        return;
    m_download->disconnect(this);
    m_download->setParent(nullptr);
    m_download->deleteLater();
    m_download = nullptr;
}

bool DownloadDataIstreamByUrlProvider::setUrl(const std::string& url)
{
    m_url = QUrl(QString::fromStdString(url));
    return true;
}

std::string DownloadDataIstreamByUrlProvider::url() const
{
    return m_url.toString().toStdString();
}

std::istream* DownloadDataIstreamByUrlProvider::stream()
{
    // The lock covers only the fetching of the pointer. The provider keeps ownership and the next
    // provide() destroys the stream, so the caller must have finished reading by then.
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_data.get();
}

std::string DownloadDataIstreamByUrlProvider::errorText() const
{
    // Copied under the lock, so that the text is built without holding it.
    AbstractError error;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        error = m_lastError;
    }
    if (error.code == 0)
        return {};
    return QtAbstractErrorToString().toString(error, false).toStdString();
}

void DownloadDataIstreamByUrlProvider::download()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "download", Qt::AutoConnection);
        return;
    }
    releaseDownload();
    // Events of this thread come in order: an earlier stop has run by now.
    m_aborted = false;
    // Catches an abort that came after provide() had made its own check but before this call ran
    // in the own thread.
    if (m_abortAsked) {
        endWait();
        return;
    }
    std::unique_ptr<AbstractDownload> made = m_factory ? m_factory->create() : nullptr;
    if (!made) {
        {
            // provide() judges by the error code, so without an error here a missing download
            // would pass as success.
            std::lock_guard<std::mutex> lock(m_errorMutex);
            m_lastError = AbstractError(2, "GenericError", "downloaddataistreambyurlprovider,114");
        }
        endWait();
        return;
    }
    m_download = made.release();
    connect(m_download, &AbstractDownload::running, this, &DownloadDataIstreamByUrlProvider::onDownloadRunning);
    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = m_originators;
    // A URL from setUrl() wins. Otherwise the function is called anew for each download, in this
    // object's thread, so whatever it reads must be usable from there.
    info.source.url = !m_url.isEmpty() ? m_url : m_urlFunction ? m_urlFunction() : QUrl();
    info.source.rarelySet.edit().postData = !m_postData.isEmpty() ? m_postData : m_postDataFunction ? m_postDataFunction() : QByteArray();
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    if (!m_download->setInfo(info))
        OMX_LOG_DEFAULT << "[DownloadDataIstreamByUrlProvider]: ASSERTION FAILED: m_download->setInfo(info)";
    m_download->doCommand(AdcStart);
}

void DownloadDataIstreamByUrlProvider::onDownloadRunning(bool isRunning)
{
    // After an abort nobody waits and the caller may read the old stream.
    if (isRunning || !m_download || m_aborted)
        return;
    const AbstractError error = m_download->lastError();
    // Stays null after an error, and m_data then keeps the null that provide() gave it. An empty
    // reply without an error still makes a stream, so stream() is not null after a success.
    std::unique_ptr<std::stringstream> data;
    if (error.code == 0) {
        data = std::make_unique<std::stringstream>();
        const QByteArray& bytes = m_download->info().destination.data;
        if (!bytes.isEmpty())
            data->write(bytes.constData(), bytes.size());
    }
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_lastError = error;
        if (data)
            m_data = std::move(data);
    }
    endWait();
}

bool DownloadDataIstreamByUrlProvider::provide()
{
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_data.reset();
        m_lastError = AbstractError();
    }
    // Armed before the abort check and the run, because download() can end the wait at once.
    m_wait.arm();
    // An abort that came before this provide() began still counts: at an
    // exit it came from the owner that is about to wait for this thread.
    if (!m_abortAsked)
        m_wait.runAndWait(this, &DownloadDataIstreamByUrlProvider::downloadFinished, [this] { download(); });
    // Reading and clearing in one step lets the next provide() start without this abort. The flag
    // has to be tested beside the error, since an abort leaves the error code at 0; it also turns
    // a fetch that had just completed into a failure.
    const bool aborted = m_abortAsked.exchange(false);
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return !aborted && m_lastError.code == 0;
}

bool DownloadDataIstreamByUrlProvider::abort()
{
    m_abortAsked = true;
    // From another thread the stop is only posted, so abort() returns before the download has
    // stopped.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "stopInOwnThread", Qt::QueuedConnection);
        return true;
    }
    stopInOwnThread();
    return true;
}

void DownloadDataIstreamByUrlProvider::stopInOwnThread()
{
    // A second abort before the next download() ends here, so abortRequested is emitted once per
    // stop.
    if (m_aborted.exchange(true))
        return;
    if (m_download)
        m_download->doCommand(AdcStop);
    // Its late end must not answer the next acquisition.
    releaseDownload();
    emit abortRequested();
    // The release above cut the running signal, so nothing else would wake the worker.
    endWait();
}
