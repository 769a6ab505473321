/*
 * Decides which sources count as torrents, creates their downloads around one shared session, and
 * carries the session's state from one run to the next. Sources are judged by URL, name, media
 * type, size and, for doubtful web files, the first bytes. initializeSelfBefore starts the session
 * from m_savedState and refills that copy before stopping it. Values reported by the session are
 * kept in a hash under a mutex for readers on other threads, while options travel the other way,
 * to the session on the module's own thread.
 */
#include "btdownloadsmodule.h"

#include "btdownload.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "qtltsession.h"
#include "qtltutils.h"

#include <QMimeDatabase>
#include <QThread>
#include <libtorrent/version.hpp>

namespace {

// Upper size for a web file whose media type says nothing; a larger one is not even considered as
// a possible torrent.
constexpr qint64 kMaxPossiblySupportedSize = 4 * 1024 * 1024;

bool endsWithTorrent(const QString& text)
{
    return text.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive);
}

QString mediaType(const QString& contentType)
{
    // Drops parameters and case: "Application/X-BitTorrent; a=b" becomes
    // "application/x-bittorrent", so callers can compare with plain lower-case text.
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

bool isFinishedWebQuery(const AbstractDownload* download)
{
    // Callers take files.first() right after this test, so it must keep demanding exactly one
    // file.
    return download && download->info().moduleUid == QLatin1String("downloadsweb") &&
           download->info().files.size() == 1;
}

} // namespace

BtDownloadsModule::BtDownloadsModule(const QByteArray& state, QObject* parent)
    : AbstractDownloadModule(parent), m_savedState(state), m_session(new QtLtSession(this))
{
    // Queued connections and calls can carry these types between threads only once they are
    // registered.
    qRegisterMetaType<AbstractDownloadPersistentInfo>();
    qRegisterMetaType<AbstractDownloadCommand>();
    qRegisterMetaType<AbstractError>();
    qRegisterMetaType<QtConnectionsMap>();
    connect(m_session, &QtLtSession::listenPortChanged, this,
            [this](int port) { setCustomInfo(QStringLiteral("btListenPort"), port); });
    connect(m_session, &QtLtSession::sessionErrorOccurred, this,
            [this](const QString& text) { setCustomInfo(QStringLiteral("btSessionError"), text); });
    // The owner hears of a changed state when the last torrent leaves and, through the timer
    // below, every ten minutes between start and stop.
    connect(m_session, &QtLtSession::lastTorrentLeft, this, &AbstractDownloadModule::stateChanged);
    m_stateTimer.setInterval(10 * 60 * 1000);
    connect(&m_stateTimer, &QTimer::timeout, this, &AbstractDownloadModule::stateChanged);
}

BtDownloadsModule::~BtDownloadsModule() = default;

QString BtDownloadsModule::uniqueId()
{
    return BtDownload::ModuleUid;
}

void BtDownloadsModule::initializeSelfBefore(bool init)
{
    if (init) {
        if (m_nac) {
            const AbstractNetworkConsumerSettings settings = m_nac->networkSettings();
            // Identity and proxy are set before start(), so the session already has them when it
            // first goes online.
            m_session->setIdentity(settings.userAgent, settings.clientTag);
            applyProxy();
            // The connection is not undone on shutdown; UniqueConnection keeps a second
            // initialization from adding another one.
            connect(m_nac.get(), &AbstractNetworkAccessChief::proxySettingsChanged, this,
                    &BtDownloadsModule::applyProxy, Qt::UniqueConnection);
        }
        // No session threads, sockets or announces until the first torrent.
        m_session->start(m_savedState);
        m_stateTimer.start();
    } else {
        // The state must be taken before stop(): from then on state() answers with this copy, and
        // a later start begins from it.
        m_savedState = m_session->state();
        m_stateTimer.stop();
        m_session->stop();
    }
    onInitializeSelfBeforeFinished(init);
}

void BtDownloadsModule::applyProxy()
{
    if (!m_nac)
        return;
    // One session for every tracker: the proxy of a plain web request.
    const QList<QNetworkProxy> list = m_nac->proxies(QNetworkProxyQuery(QUrl(QStringLiteral("http://"))), true);
    // Only the first proxy of the list is used, and an empty list means a direct connection.
    m_session->setProxy(list.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : list.first());
}

bool BtDownloadsModule::supportedSource(const QUrl& url) const
{
    if (QtLtUtils::isSupportedMagnet(url))
        return true;
    if (url.scheme() == QLatin1String("blob"))
        return isTorrentBlob(url);
    // By name only: this is asked from other threads and must not read files.
    return url.isValid() && url.isLocalFile() && endsWithTorrent(url.path());
}

bool BtDownloadsModule::isTorrentBlob(const QUrl& url) const
{
    // The store has its own lock: safe from any thread, and reads no file.
    ShortBlobUrlsManager::Entry entry;
    if (!m_shortBlobUrlsManager || !m_shortBlobUrlsManager->entry(url.toString(QUrl::FullyEncoded), entry))
        return false;
    if (entry.data.size() > QtLtUtils::MaxTorrentDataSize)
        return false;
    // "blob:" + the encoded name + "/" when the uploader named the bytes.
    const QString path = url.path(QUrl::FullyEncoded);
    const QStringList segments = path.split(QLatin1Char('/'));
    // A path such as "My%20file.torrent/x/y" has three segments and yields "My file.torrent". With
    // "x/y" there are two, the name stays empty, and the media type alone decides.
    const QString name = segments.size() == 3 ? QUrl::fromPercentEncoding(segments.first().toUtf8()) : QString();
    return mediaType(entry.mimeType) == QLatin1String("application/x-bittorrent") || endsWithTorrent(name);
}

bool BtDownloadsModule::supportedSource(const AbstractDownload* download) const
{
    if (!isFinishedWebQuery(download))
        return false;
    const AbstractDownloadPersistentInfo& info = download->info();
    const AbstractDownloadFileInfo& file = info.files.first();
    if (file.size > QtLtUtils::MaxTorrentDataSize)
        return false;
    // One match is enough: a server may send a torrent with a generic type, and then the file name
    // or the source URL still identifies it.
    return mediaType(file.details->contentType) == QLatin1String("application/x-bittorrent") ||
           endsWithTorrent(file.path) || endsWithTorrent(info.source.url.path());
}

bool BtDownloadsModule::isPossiblySupportedSource(const AbstractDownload* download)
{
    if (!isFinishedWebQuery(download))
        return false;
    const AbstractDownloadFileInfo& file = download->info().files.first();
    const QString type = mediaType(file.details->contentType);
    // Only the two generic binary types leave the question open; a more specific type is taken at
    // its word.
    if (file.size > kMaxPossiblySupportedSize ||
        (type != QLatin1String("application/octet-stream") && type != QLatin1String("binary/octet-stream")))
        return false;
    // The web query's first body bytes, when it saw them, refuse most streams at once;
    // a probe would fetch the file that the web download then fetches again.
    const QString head = download->info().resumeData.value(QStringLiteral("wwwBodyHead")).toString();
    // The head is stored as hex text. Without one nothing can be ruled out, so the file stays a
    // possible torrent.
    return head.isEmpty() || QtLtUtils::mayBeginTorrentData(QByteArray::fromHex(head.toLatin1()));
}

QString BtDownloadsModule::sourceDescription(const QUrl& url)
{
    return supportedSource(url) ? tr("Torrent") : QString();
}

std::unique_ptr<AbstractDownload> BtDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    auto download = std::make_unique<BtDownload>(id, parent);
    download->setServices(m_session, m_downloadsFactory, m_nac);
    download->setShortBlobs(m_shortBlobUrlsManager);
    return download;
}

QByteArray BtDownloadsModule::state() const
{
    // Before the start this returns the bytes given to the constructor, and after the stop those
    // saved by initializeSelfBefore.
    return m_session->isStarted() ? m_session->state() : m_savedState;
}

QList<ThirdPartyLibInfo> BtDownloadsModule::thirdPartyLibsInfos() const
{
    ThirdPartyLibInfo info;
    info.displayName = QStringLiteral("libtorrent-rasterbar");
    info.displayVersion = QString::fromLatin1(lt::version());
    info.url = QUrl(QStringLiteral("https://www.libtorrent.org/"));
    info.licenseDisplayName = QStringLiteral("BSD 3-Clause");
    info.licenseUrl = QUrl(QStringLiteral("https://github.com/arvidn/libtorrent/blob/RC_2_0/LICENSE"));
    return {info};
}

QVariant BtDownloadsModule::getCustomInfo(const QString& id) const
{
    QMutexLocker lock(&m_infoMutex);
    return m_customInfo.value(id);
}

void BtDownloadsModule::setCustomInfo(const QString& id, const QVariant& value)
{
    {
        // The inner block releases the mutex before the signal is emitted. A directly connected
        // slot that calls getCustomInfo would otherwise wait forever on this non-recursive mutex.
        // An unchanged value returns early and emits nothing.
        QMutexLocker lock(&m_infoMutex);
        if (m_customInfo.value(id) == value)
            return;
        m_customInfo.insert(id, value);
    }
    emit customInfoChanged(id);
}

void BtDownloadsModule::setCustomOption(const QString& name, const QVariant& value)
{
    // A call from another thread is queued with copies of its arguments, so it returns before the
    // option reaches the session.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [=, this] { setCustomOption(name, value); }, Qt::QueuedConnection);
        return;
    }
    m_session->setOption(name, value);
}
