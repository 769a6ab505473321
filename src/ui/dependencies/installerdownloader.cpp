/*
 * Fetches one file over https into a folder through a download made by the factory, with a second
 * address as fallback. download() opens a run, startDownload() makes and starts the transfer for
 * one address, and onDownloadRunning() decides whether its stop means success, a try of the mirror
 * or failure. A run ends in finish(), which stores the result before it emits running(false), so a
 * slot on that signal can read error() and filePath(). Those two results are guarded by the mutex;
 * the other state belongs to the object's thread, to which the public slots queue themselves.
 */
#include "installerdownloader.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "qt/misc/urlschemes.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

InstallerDownloader::InstallerDownloader(QUrl firstUrl, QUrl secondUrl,
                                         QSharedPointer<AbstractDownloadFactory> downloadFactory, QString folder,
                                         QObject* parent)
    : QObject(parent),
      m_firstUrl(std::move(firstUrl)),
      m_secondUrl(std::move(secondUrl)),
      m_downloadFactory(std::move(downloadFactory)),
      m_folder(std::move(folder)),
      m_progressTimer(new QTimer(this))
{
    m_progressTimer->setInterval(1000);
    connect(m_progressTimer, &QTimer::timeout, this, &InstallerDownloader::autoUpdateProgress);
    // Qt cannot move an object that has a parent, so a parented one stays where it is. The timer
    // is a child and moves along.
    if (!parent && m_downloadFactory && m_downloadFactory->thread() != thread())
        moveToThread(m_downloadFactory->thread());
}

InstallerDownloader::~InstallerDownloader()
{
    if (m_download)
        m_download->disconnect(this);
}

QString InstallerDownloader::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

AbstractError InstallerDownloader::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void InstallerDownloader::download()
{
    // A call from another thread posts the slot to the object's own thread and returns at once,
    // which is why m_running needs no lock.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "download", Qt::QueuedConnection);
        return;
    }
    // A call during a run is ignored, and the run goes on unchanged.
    if (m_running)
        return;
    m_running = true;
    emit running(true);
    startDownload(m_firstUrl);
}

void InstallerDownloader::abort()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abort", Qt::QueuedConnection);
        return;
    }
    // This only asks for a stop: m_running stays set until onDownloadRunning() leads to finish().
    if (m_running && m_download && !m_download->isStopping())
        m_download->doCommand(AdcStop);
}

void InstallerDownloader::startDownload(const QUrl& url)
{
    // Kept so that onDownloadRunning() can tell which address has failed.
    m_currentUrl = url;
    if (m_download) {
        m_download->disconnect(this);
        m_download.reset();
    }
    // Downloaded code is run: a plain-text address could be answered by anyone on the way.
    if (!isHttpsUrl(url)) {
        finish(genericError(9, OMX_SOURCE, "not an https address"), {});
        return;
    }
    // Private to the user: another account must not swap the package before it is checked.
    if (!QDir().mkpath(m_folder) ||
        !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        finish(genericError(1, OMX_SOURCE, "cannot make the download folder"), {});
        return;
    }
    std::unique_ptr<AbstractDownload> made = m_downloadFactory ? m_downloadFactory->create() : nullptr;
    if (!made) {
        finish(genericError(1, OMX_SOURCE, "no web downloads"), {});
        return;
    }
    // The last reference may be dropped while the download is still emitting a signal, as in
    // onDownloadRunning(), so it is deleted later from the event loop.
    m_download = QSharedPointer<AbstractDownload>(made.release(), &QObject::deleteLater);
    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = {QStringLiteral("InstallerDownloader")};
    info.source.url = url;
    info.destination.type = DdtFolder;
    info.destination.path = m_folder;
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    info.existingFileReaction = 3;
    if (!m_download->setInfo(info))
        OMX_LOG_DEFAULT << "[InstallerDownloader]: ASSERTION FAILED: m_download->setInfo(info)";
    // Connected before the start command, so that a download that ends at once is still noticed.
    connect(m_download.data(), &AbstractDownload::running, this, &InstallerDownloader::onDownloadRunning);
    connect(m_download.data(), &AbstractDownload::changed, this, &InstallerDownloader::onDownloadChanged);
    m_progressTimer->start();
    m_download->doCommand(AdcStart);
}

void InstallerDownloader::onDownloadChanged()
{
    if (!m_download)
        return;
    const AbstractDownloadPersistentInfo& info = m_download->info();
    emit progress(info.bytesDownloaded(false), info.totalSize(false, false, false));
}

void InstallerDownloader::autoUpdateProgress()
{
    // The timer repeats the figures each second, even when the download reports no change.
    if (m_running && m_download)
        onDownloadChanged();
}

void InstallerDownloader::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_running || !m_download)
        return;
    // The local reference keeps the download alive after the member is cleared: its info and error
    // are read below, and startDownload() may fill the member anew.
    const QSharedPointer<AbstractDownload> download = m_download;
    download->disconnect(this);
    m_download.reset();
    const AbstractDownloadPersistentInfo info = download->info();
    const AbstractError error = download->lastError();
    if (!error.isError()) {
        QString path;
        if (!info.files.isEmpty())
            path = QFile::exists(info.filePath(0, true)) ? info.filePath(0, true) : info.filePath(0, false);
        finish({}, path);
        return;
    }
    if (!info.files.isEmpty()) {
        // A failed transfer may have left its file under either name, so both are removed.
        for (bool finalName : {false, true}) {
            const QString path = info.filePath(0, finalName);
            if (QFile::exists(path))
                QFile::remove(path);
        }
    }
    // Past the first byte the mirror could only resume a file of unknown origin.
    if (info.bytesDownloaded(false) == 0 && m_currentUrl == m_firstUrl && isHttpsUrl(m_secondUrl)) {
        // The switch stays inside the same run: no running(false) is emitted in between, so
        // listeners see one start and one end.
        OMX_LOG_DEFAULT << "[InstallerDownloader]: " << m_firstUrl.toString(QUrl::RemoveUserInfo)
                        << " failed, trying " << m_secondUrl.toString(QUrl::RemoveUserInfo);
        startDownload(m_secondUrl);
        return;
    }
    finish(error, {});
}

void InstallerDownloader::finish(const AbstractError& error, const QString& path)
{
    m_progressTimer->stop();
    {
        // The lock ends before the signal below, because a slot that calls error() or filePath()
        // directly would deadlock on this non-recursive mutex.
        QMutexLocker lock(&m_mutex);
        m_error = error;
        m_filePath = path;
    }
    // Cleared before the signal, so that a slot may call download() again.
    m_running = false;
    emit running(false);
}
