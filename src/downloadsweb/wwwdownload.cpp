#include "wwwdownload.h"

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/abstractdownloadfilesopscompanion.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/qtdownloadfilesystem.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "qt/network/networkproxyauthscopeurl.h"
#include "qtapplogstream.h"
#include "wwwdownloader.h"
#include "wwwerrors.h"
#include "wwwfilename.h"
#include "wwwkeptanswers.h"
#include "wwwmodulethread.h"
#include "wwwresponsehead.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkProxyQuery>
#include <QSslCertificate>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>

const QString WwwDownload::ModuleUid = QStringLiteral("downloadsweb");

namespace {

// More connections than this cost more CPU than they win on fast links.
constexpr int kMaxConnectionsPerDownload = 4;
constexpr quint64 kAlwaysFlags =
    AbstractDownloadPersistentInfo::FlagAllowChangeSourceUrl | AbstractDownloadPersistentInfo::FlagSupportsRestart;

// For downloads the engine gave no writers thread (hidden service downloads).
WwwModuleThread& fallbackWriters()
{
    static WwwModuleThread instance(QStringLiteral("WwwWritersThread"));
    return instance;
}

// Receives and writes part of a segmented transfer beside the network thread. Its
// writes may wait for the disk: that stalls only the shares, never the network thread.
WwwModuleThread& receiveThread()
{
    static WwwModuleThread instance(QStringLiteral("WwwReceiveThread"));
    return instance;
}

QString proxyUrl(const QNetworkProxy& proxy)
{
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
    case QNetworkProxy::FtpCachingProxy:
        scheme = QStringLiteral("http");
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = QStringLiteral("socks5h");
        break;
    default:
        return {};
    }
    return QStringLiteral("%1://%2:%3").arg(scheme, proxy.hostName()).arg(proxy.port());
}

} // namespace

WwwDownload::WwwDownload(qint64 id, QObject* parent) : AbstractDownload(id, parent)
{
}

WwwDownload::~WwwDownload()
{
    delete m_downloader;
    WwwKeptAnswers::forCurrentThread().take(std::exchange(m_keptAnswer, 0));
}

// Made for a files step and dropped at the run's end: thousands of queued and
// finished downloads need none.
AbstractDownloadFilesOpsCompanion* WwwDownload::companion()
{
    if (m_companion)
        return m_companion;
    using Companion = AbstractDownloadFilesOpsCompanion;
    m_companion = new Companion(this, m_info, m_settings, {});
    connect(m_companion, &Companion::operationFinished, this,
            [this](Companion::OperationType op, const AbstractError& error) {
                if (op == Companion::StandardOperation)
                    onFilesStepFinished(error);
            });
    // An open question must be answered with abort when the run ends meanwhile:
    // its index is noted before the listeners hear of it, as one may answer at once.
    disconnect(m_companion, &Companion::fileExistsActionRequired, this, &AbstractDownload::fileExistsActionRequired);
    disconnect(m_companion, &Companion::fileExistsActionApplied, this, &AbstractDownload::fileExistsActionApplied);
    connect(m_companion, &Companion::fileExistsActionRequired, this, [this](int index, const QStringList& files) {
        m_askedFile = index;
        emit fileExistsActionRequired(index, files);
    });
    connect(m_companion, &Companion::fileExistsActionApplied, this,
            [this](int index, AbstractDownloadFileExistsAction action, const AbstractError& error) {
                m_askedFile = -1;
                emit fileExistsActionApplied(index, action, error);
            });
    return m_companion;
}

void WwwDownload::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_progressTimer.timerId())
        onProgressTick();
    else if (event->timerId() == m_speedTimer.timerId())
        sampleSpeed();
    else
        AbstractDownload::timerEvent(event);
}

void WwwDownload::setServices(const QSharedPointer<AbstractNetworkAccessChief>& nac,
                              const QWeakPointer<QtAppSystemDefaultUserAgentManager>& userAgent)
{
    m_nac = nac;
    m_userAgentManager = userAgent;
    if (m_nac)
        m_networkSettings = m_nac->networkSettings();
}

bool WwwDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    if (m_running)
        return false;
    m_info = info;
    m_info.moduleUid = ModuleUid;
    m_info.flags |= kAlwaysFlags;
    m_info.supportedOptions = 0;
    // Before any copy of the record is taken: the engine's, the row, a remote one.
    AbstractDownloadLinkPassword::moveOutOfUrls(m_info);
    return true;
}

bool WwwDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode)
{
    constexpr qint64 lockedWhileRunning = AbstractDownloadPersistentInfo::Destination |
                                          AbstractDownloadPersistentInfo::FilesPaths |
                                          AbstractDownloadPersistentInfo::SourceUrl |
                                          AbstractDownloadPersistentInfo::Source;
    if (m_running && (fields == AbstractDownloadPersistentInfo::AllFields || (fields & lockedWhileRunning)))
        return false;
    bool changedAny = m_info.updateFields(info, fields, mode);
    changedAny = AbstractDownloadLinkPassword::moveOutOfUrls(m_info) || changedAny;
    m_info.moduleUid = ModuleUid;
    m_info.flags |= kAlwaysFlags;
    if (changedAny)
        emit changed(true);
    return true;
}

bool WwwDownload::setWritersThread(QThread* thread)
{
    m_writersThread = thread;
    if (thread && m_companion)
        m_companion->setWritersThread(thread);
    return true;
}

quint64 WwwDownload::currentTasks() const
{
    return m_running && m_kind == TransferRun && !m_stopping && m_filesStep == NoFilesStep ? AdtTransfer : 0;
}

void WwwDownload::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [=, this] { fileExistsAction(fileIndex, action); }, Qt::QueuedConnection);
        return;
    }
    if (m_companion) // none: no question is open
        m_companion->fileExistsAction(fileIndex, action);
}

bool WwwDownload::isSegmentChild() const
{
    return m_info.flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
}

// A segment child's times are the same instants in UTC: the local clock reads the
// time zone file at every call, and a stream's children end hundreds of times a second.
void WwwDownload::setResult(const AbstractError& error)
{
    if (!isSegmentChild()) {
        m_info.setLastError(error);
        return;
    }
    m_info.lastError = error;
    m_info.lastErrorTime = QDateTime::currentDateTimeUtc();
}

void WwwDownload::setFinished()
{
    m_info.setFinished(true, !isSegmentChild());
    if (isSegmentChild())
        m_info.finishedTime = QDateTime::currentDateTimeUtc();
}

AbstractDownload::TasksProgress WwwDownload::tasksProgress()
{
    TasksProgress progress;
    if (m_running && m_kind == TransferRun && !m_info.files.isEmpty())
        progress.insert(AdtTransfer, {m_info.files.first().doneBytes(), m_info.files.first().size});
    return progress;
}

namespace {

// The address without its fragment, as compareDownloads compares them.
QByteArray wwwDuplicateKey(const AbstractDownloadPersistentInfo& info)
{
    if (info.moduleUid != WwwDownload::ModuleUid)
        return {};
    return info.source.url.toEncoded(QUrl::RemoveFragment);
}

} // namespace

AbstractDownload::DuplicateKey WwwDownload::duplicateKey() const
{
    return &wwwDuplicateKey;
}

CompareDownloadsResult WwwDownload::compareDownloads(const AbstractDownloadPersistentInfo& other) const
{
    if (other.moduleUid != ModuleUid)
        return CdrDifferent;
    // A new download is compared with every record: its own key is made once,
    // and each record's in one step, without a copy of its address.
    if (m_keyUrl != m_info.source.url || m_key.isNull()) {
        m_keyUrl = m_info.source.url;
        m_key = m_keyUrl.toEncoded(QUrl::RemoveFragment);
    }
    return other.source.url.toEncoded(QUrl::RemoveFragment) == m_key && other.source.rarelySet->postData == m_info.source.rarelySet->postData
               ? CdrSameByGuid
               : CdrDifferent;
}

QMap<QString, QVariant> WwwDownload::details() const
{
    if (!logs())
        return {};
    return {{QStringLiteral("connections"), m_downloader ? m_downloader->receivingConnections() : 0},
            {QStringLiteral("threads"), m_downloader ? m_downloader->receivingThreads() : 0},
            {QStringLiteral("server"), m_server},
            {QStringLiteral("resumeSupport"), m_info.resumeSupport}};
}

AbstractDownloadErrorReportData WwwDownload::errorReportData() const
{
    QJsonObject www;
    www.insert(QStringLiteral("httpStatus"), m_httpStatus);
    www.insert(QStringLiteral("finalUrl"),
               QUrl(m_info.resumeData.value(QStringLiteral("wwwFinalUrl")).toString())
                   .toString(QUrl::RemoveUserInfo));
    www.insert(QStringLiteral("contentType"),
               m_info.files.isEmpty() ? QString() : m_info.files.first().details->contentType);
    www.insert(QStringLiteral("resumeSupport"), m_info.resumeSupport);
    return {QStringLiteral("www"), QJsonDocument(www)};
}

qint64 WwwDownload::speed(NetworkTrafficDirection direction, bool payloadOnly) const
{
    if (!m_running)
        return 0;
    if (direction == NetworkTrafficDirection(1))
        return m_speedUp;
    return payloadOnly ? m_speedPayload : m_speedTotal;
}

void WwwDownload::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
}

void WwwDownload::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    if (settings.maxDownloadSpeed < 0 || settings.maxUploadSpeed < 0 || settings.maxConnections < 0 ||
        settings.maxConnectionsPerServer < 0)
        return;
    m_usage = settings;
    if (m_downloader)
        m_downloader->setMaxDownloadSpeed(settings.maxDownloadSpeed);
}

void WwwDownload::clearLastError()
{
    m_info.setLastError(AbstractError());
    m_lastSslErrors.clear();
    m_lastUnknownSslHost = QtSslHost();
}

void WwwDownload::doCommand(AbstractDownloadCommand cmd)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, cmd] { doCommand(cmd); }, Qt::QueuedConnection);
        return;
    }
    switch (cmd) {
    case AdcQueryInfo:
        startRun(QueryRun);
        break;
    case AdcQueryInfo2:
        startRun(MinimalQueryRun);
        break;
    case AdcStart:
        startRun(TransferRun);
        break;
    case AdcStop:
        if (m_running && m_downloader) {
            m_stopping = true;
            emit stopping();
            m_downloader->stop();
        }
        break;
    case AdcRestart: {
        if (m_running)
            break;
        // From the server again, as the user asks.
        WwwKeptAnswers::forCurrentThread().take(std::exchange(m_keptAnswer, 0));
        m_fromServer = true;
        const bool wasFinished = m_info.isFinished();
        m_info.setFinished(false, true);
        m_info.flags &= ~quint64(AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
        m_info.destination.data.clear();
        for (auto& f : m_info.files) {
            f.sections.clear();
            // A finished file is the user's now: the new data gets a file of its own.
            if (wasFinished && !isSegmentChild()) {
                f.flags &= ~int(AbstractDownloadFileInfo::FileCreated);
                f.tmpPath.clear();
            }
        }
        startRun(TransferRun);
        break;
    }
    case AdcCheckRemoteResourceChanged:
        startRun(CheckRun);
        break;
    case AdcFinalize:
        break;
    }
}

void WwwDownload::startRun(RunKind kind)
{
    if (m_running)
        return;
    m_kind = kind;
    m_running = true;
    m_stopping = false;
    m_querying = kind == QueryRun || kind == MinimalQueryRun;
    m_credentialsAsked = false;
    m_restartedFile = false;
    m_proxyCredentialsAsked = false;
    m_proxyAnswered = false;
    m_hostKeyAsked = false;
    m_user.clear();
    m_password.clear();
    const QUrl url = m_info.source.url;
    if (!url.userName().isEmpty()) {
        m_user = url.userName();
        m_password = url.password().isEmpty() ? AbstractDownloadLinkPassword::password(m_info.source) : url.password();
    }
    m_lastSslErrors.clear();
    m_lastUnknownSslHost = QtSslHost();
    if (kind == TransferRun)
        setResult(AbstractError());
    emit running(true);
    if (kind == TransferRun && m_info.isFinished()) {
        // Nothing left to do; the data stays as it is.
        QMetaObject::invokeMethod(this, [this] { endRun(AbstractError()); }, Qt::QueuedConnection);
        return;
    }
    if (kind == TransferRun && m_info.destination.type == DdtFolder && m_info.destination.path.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { endRun(genericError(7, OMX_SOURCE, "No destination folder")); }, Qt::QueuedConnection);
        return;
    }
    if (kind == TransferRun && m_info.destination.type == DdtFolder && !isSegmentChild() && adoptFileLeftByKill()) {
        QMetaObject::invokeMethod(this, [this] { finishTransfer(); }, Qt::QueuedConnection);
        return;
    }
    launch();
}

bool WwwDownload::adoptFileLeftByKill()
{
    if (m_info.files.isEmpty())
        return false;
    AbstractDownloadFileInfo& file = m_info.files[0];
    if (!file.isCreated()) {
        // A reserved name the record never saw made: a file under it is ours, from
        // a kill right after its creation, and holds nothing counted.
        if (!file.tmpPath.isEmpty() && AbstractDownloadFileNames::isSafeRelativePath(file.tmpPath))
            QFile::remove(AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path) + file.tmpPath);
        file.tmpPath.clear();
        file.sections.clear();
        return false;
    }
    if (!AbstractDownloadFileNames::isSafeRelativePath(file.path) ||
        (!file.tmpPath.isEmpty() && !AbstractDownloadFileNames::isSafeRelativePath(file.tmpPath)))
        return false; // the transfer refuses it with its own error
    const QString folder = AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path);
    if (QFileInfo::exists(folder + file.nameOnDisk()))
        return false;
    // The record may lag behind the disk: a kill between the final rename and the
    // record leaves the whole file under its final name and the partial one gone.
    if (!file.tmpPath.isEmpty() && file.size > 0) {
        AbstractDownloadFileInfo whole = file;
        whole.sections = {AbstractDownloadFileSection{0, file.size, file.size}};
        const auto op = AbstractDownloadFileOps::calcFileInitOp(m_settings, whole, false, false);
        const QFileInfo target(folder + op.targetName);
        if (op.type == AbstractDownloadFileOps::Move && !op.resultIsTemporary && target.isFile() &&
            target.size() == file.size) {
            AbstractDownloadFileOps::FileInitializeOperation done = op;
            done.resultName = op.targetName;
            AbstractDownloadFileOps::applyFilesInitOpFinishedSuccessfully(done, whole);
            file = whole;
            if (logs())
                OMX_LOG_DEFAULT << logHeader() << "the file was already renamed to its final name";
            return true;
        }
    }
    // The file is gone: bytes counted in it would be holes in a new one, so it starts over.
    file.flags &= ~int(AbstractDownloadFileInfo::FileCreated);
    file.tmpPath.clear();
    file.sections.clear();
    return false;
}

QString WwwDownload::userAgent() const
{
    if (!m_info.rarelySet->userAgent.isEmpty())
        return m_info.rarelySet->userAgent;
    if (m_info.flags & 0x200) {
        if (auto manager = m_userAgentManager.toStrongRef()) {
            const QString ua = manager->userAgent();
            if (!ua.isEmpty())
                return ua;
        }
    }
    return m_networkSettings.userAgent;
}

WwwRequest WwwDownload::buildRequest() const
{
    WwwRequest r;
    r.url = m_info.source.url;
    r.url.setUserInfo(QString());
    r.post = !m_info.source.rarelySet->postData.isEmpty();
    r.postData = m_info.source.rarelySet->postData;
    r.referer = m_info.source.referer;
    r.cookies = m_info.source.rarelySet->cookies;
    r.userAgent = userAgent();
    const QVariantHash headers = m_info.source.rarelySet->customData.value(QStringLiteral("headers")).toHash();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        r.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    r.user = m_user;
    r.password = m_password;
    r.pinnedPublicKey = m_pinnedKey;
    r.compressed = m_kind != TransferRun || m_info.destination.type == DdtMemory;
    if (m_nac) {
        const QList<QNetworkProxy> proxies = m_nac->proxies(QNetworkProxyQuery(m_info.source.url), true);
        if (!proxies.isEmpty()) {
            r.proxyUrl = proxyUrl(proxies.first());
            r.proxyUser = m_proxyAnswered ? m_proxyUser : proxies.first().user();
            r.proxyPassword = m_proxyAnswered ? m_proxyPassword : proxies.first().password();
        }
    }
    return r;
}

int WwwDownload::connectionsLimit() const
{
    int limit = kMaxConnectionsPerDownload;
    if (m_nac) {
        const NetworkUsageSettings engine = m_nac->networkUsageSettings();
        if (engine.maxConnectionsPerServer > 0)
            limit = std::min(limit, engine.maxConnectionsPerServer);
        if (engine.maxConnections > 0)
            limit = std::min(limit, engine.maxConnections);
    }
    if (m_usage.maxConnections > 0)
        limit = std::min(limit, m_usage.maxConnections);
    return std::max(1, limit);
}

void WwwDownload::launch()
{
    WwwDownloader::Config config;
    config.request = buildRequest();
    config.kind = m_kind == TransferRun ? WwwDownloader::Transfer
                  : m_kind == QueryRun  ? WwwDownloader::Query
                                        : WwwDownloader::MinimalQuery;
    config.maxDownloadSpeed = m_usage.maxDownloadSpeed;
    config.maxUploadSpeed = m_usage.maxUploadSpeed;
    config.storedEtag = m_info.resumeData.value(QStringLiteral("wwwEtag")).toString().toLatin1();
    config.storedLastModified = m_info.resumeData.value(QStringLiteral("wwwLastModified")).toString().toLatin1();
    // Taken by the first run after the query, whatever it is: once only.
    std::shared_ptr<const WwwKeptAnswer> kept = WwwKeptAnswers::forCurrentThread().take(std::exchange(m_keptAnswer, 0));
    // A fetch into memory of what another download's query just brought whole (a playlist's
    // downloads fetch the link the engine queried) takes that answer instead of asking again.
    const bool fromServer = std::exchange(m_fromServer, false);
    if (!kept && !fromServer && m_kind == TransferRun && m_info.destination.type == DdtMemory
        && m_info.destination.data.isEmpty() && m_info.files.value(0).doneBytes() == 0 && m_usage.maxDownloadSpeed <= 0)
        kept = WwwKeptAnswers::forCurrentThread().takeFor(config.request);
    const QUrl queryResolved = std::exchange(m_queryResolvedUrl, QUrl());
    const QList<QNetworkCookie> queryCookies = std::exchange(m_queryCookies, {});
    if (m_kind == TransferRun) {
        if (m_info.files.isEmpty())
            m_info.files.append(AbstractDownloadFileInfo());
        AbstractDownloadFileInfo& file = m_info.files[0];
        const bool child = m_info.flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
        // Bytes that cannot be resumed are fetched again, and so are bytes counted in a file that
        // is not ours: the file operation would make a new file, and the count would lie about it.
        // An FTP file is offered its offset all the same: a refused REST starts it over once.
        const bool resumable = m_info.resumeSupport != 2 || wwwIsFileTransferScheme(m_info.source.url);
        if (file.doneBytes() > 0 &&
            (!resumable || (m_info.destination.type == DdtFolder && !child && !file.isCreated())))
            file.sections.clear();
        if (m_info.destination.type == DdtFolder && !child && file.isCreated() && file.doneBytes() == 0 &&
            AbstractDownloadFileNames::isSafeRelativePath(file.nameOnDisk())) {
            // Our own file holds nothing counted: stale bytes must not survive past a new end,
            // so it goes and the file is planned afresh.
            QFile::remove(AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path) + file.nameOnDisk());
            file.flags &= ~int(AbstractDownloadFileInfo::FileCreated);
            file.tmpPath.clear();
        }
        config.memoryTarget = m_info.destination.type == DdtMemory;
        config.memoryData = m_info.destination.data;
        config.size = file.size;
        config.sections = file.sections;
        config.writeOffset = child ? file.writeOffset : 0;
        config.sizeIsBound = child;
        config.writersThread = m_writersThread ? m_writersThread.data() : fallbackWriters().get();
        config.maxConnections = config.memoryTarget || child ? 1 : connectionsLimit();
        if (config.maxConnections > 1)
            config.receiveThread = receiveThread().get();
        if (file.doneBytes() == 0) {
            config.sections.clear();
            config.storedEtag.clear();
            config.storedLastModified.clear();
            // A limited run takes its bytes at the limit's pace from the server: a kept answer
            // would hand them over at once.
            if (kept && kept->answers(config.request) && config.memoryData.isEmpty() && !child &&
                !config.downloadLimited())
                config.keptAnswer = std::move(kept);
        }
        // The query walked the link's redirects a moment ago: the transfer does not walk them again.
        if (!config.keptAnswer && !wwwIsFileTransfer(config.request.url, config.request.proxyUrl))
            wwwAimAtResolvedUrl(config.request, queryResolved, queryCookies);
    }
    // Queries too: every connection of the module counts under the user's limits.
    if (m_nac) {
        const NetworkUsageSettings engine = m_nac->networkUsageSettings();
        config.maxConnectionsPerServer = engine.maxConnectionsPerServer;
        config.maxConnectionsTotal = engine.maxConnections;
        if (engine.maxDownloadSpeed > 0)
            config.keptAnswer.reset();
    }
    delete m_downloader;
    m_downloader = new WwwDownloader(this);
    m_downloader->prepareTarget = [this](const WwwResponseHead& head, AbstractError& error) {
        return prepareFile(head, error);
    };
    connect(m_downloader, &WwwDownloader::finished, this, &WwwDownload::onFinished);
    connect(m_downloader, &WwwDownloader::sendingRequestHeaders, this, &WwwDownload::sendingRequestHeaders);
    connect(m_downloader, &WwwDownloader::gotResponseHeaders, this, &WwwDownload::gotResponseHeaders);
    m_downloader->headerLinesWanted = [this] {
        return isSignalConnected(QMetaMethod::fromSignal(&AbstractDownload::sendingRequestHeaders)) ||
               isSignalConnected(QMetaMethod::fromSignal(&AbstractDownload::gotResponseHeaders));
    };
    connect(m_downloader, &WwwDownloader::connectionsChanged, this, [this](const QtConnectionsMap& delta) {
        applyConnectionsMapDelta(m_connections, delta, true);
        emit connectionsMapChangedDelta(delta);
    });
    m_lastPayload = m_lastTotal = m_lastSent = 0;
    m_speedPayload = m_speedTotal = m_speedUp = 0;
    m_speedClock.start();
    m_speedTimer.start(SpeedIntervalMs, this);
    if (m_kind == TransferRun)
        m_progressTimer.start(m_progressIntervalMs, this);
    m_downloader->start(config);
}

QString WwwDownload::prepareFile(const WwwResponseHead& head, AbstractError& error)
{
    m_httpStatus = head.status;
    m_server = QString::fromLatin1(head.header("server"));
    fillFromHead();
    if (m_kind != TransferRun || m_info.destination.type != DdtFolder)
        return {};
    AbstractDownloadFileInfo& file = m_info.files[0];
    const bool child = m_info.flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix;
    const QString folder = AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path);
    if (!AbstractDownloadFileNames::isSafeRelativePath(file.path) ||
        (!file.tmpPath.isEmpty() && !AbstractDownloadFileNames::isSafeRelativePath(file.tmpPath))) {
        error = genericError(7, OMX_SOURCE, "File name outside the download folder");
        return {};
    }
    if (child) {
        // The parent's file: opened where it is, created when missing, nothing else touched.
        // Told when the record learns it; the rest of the head comes with the child's end.
        if (!file.isCreated()) {
            file.flags |= AbstractDownloadFileInfo::FileCreated;
            // Not from inside libcurl's callback: a receiver that stops the download would re-enter it.
            QMetaObject::invokeMethod(this, [this] { emit changed(true); }, Qt::QueuedConnection);
        }
        return folder + file.nameOnDisk();
    }
    if (!AbstractDownloadFilesOpsCompanion::isStandardOpRequired(m_settings, m_info))
        return folder + file.nameOnDisk();
    // Not from inside libcurl's callback; the body waits until the file is there.
    QMetaObject::invokeMethod(this, [this] { startFilesStep(FilesBeforeTransfer); }, Qt::QueuedConnection);
    return {};
}

void WwwDownload::startFilesStep(FilesStep step)
{
    if (step == FilesBeforeTransfer && (!m_downloader || !m_downloader->isWaitingForTarget()))
        return;
    const auto ops = AbstractDownloadFileOps::calcFilesInitOps(m_settings, m_info, true);
    if (step == FilesBeforeTransfer && !ops.isEmpty())
        reservePartialName(ops[0]);
    m_fileTimeByStep = !ops.isEmpty() && ops[0].setLastModifiedDate.isValid() &&
                       (ops[0].type == AbstractDownloadFileOps::Create || ops[0].type == AbstractDownloadFileOps::Move);
    m_filesStep = step;
    AbstractDownloadFilesOpsCompanion* files = companion();
    files->setWritersThread(m_writersThread ? m_writersThread.data() : fallbackWriters().get());
    files->performRequiredStandardOp();
    // A file written under its final name gets no rename: it is flushed all the same.
    if (!files->isPerformingOperation() && step == FilesAfterTransfer)
        files->performWholeFilesFlush();
    if (!files->isPerformingOperation())
        onFilesStepFinished(AbstractError()); // nothing was needed after all
}

// The partial file's name goes into the record before the file exists (the
// record is written when the file step starts): a kill right after the file
// is made leaves a file the next start knows as its own.
void WwwDownload::reservePartialName(const AbstractDownloadFileOps::FileInitializeOperation& op)
{
    AbstractDownloadFileInfo& file = m_info.files[0];
    if (op.type != AbstractDownloadFileOps::Create || !op.resultIsTemporary || file.isCreated() ||
        !AbstractDownloadFileNames::isSafeRelativePath(op.targetName) ||
        QFileInfo::exists(AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path) + op.targetName))
        return; // a taken name: the file operation numbers ours
    file.tmpPath = op.targetName;
    emit changed(true);
}

void WwwDownload::onFilesStepFinished(const AbstractError& error)
{
    const FilesStep step = std::exchange(m_filesStep, NoFilesStep);
    m_askedFile = -1;
    if (m_endAfterFilesStep) {
        m_endAfterFilesStep = false;
        endRun(std::exchange(m_endError, AbstractError()));
        return;
    }
    if (error.isError() && logs()) {
        QString text;
        QTextStream stream(&text);
        stream << error;
        stream.flush();
        OMX_LOG_DEFAULT << logHeader() << "file operation failed: " << text;
    }
    if (step == FilesBeforeTransfer) {
        if (!m_downloader)
            return;
        if (error.isError()) {
            m_downloader->failTarget(error);
        } else {
            m_downloader->setTarget(AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path) +
                                    m_info.files[0].nameOnDisk());
            // The transfer goes on: a quit question or a held-off shutdown
            // must know at once, not at the next refresh a second later.
            emit tasksChanged();
        }
        return;
    }
    if (step == FilesAfterTransfer) {
        if (error.isError())
            endRun(error);
        else
            finishTransfer();
    }
}

void WwwDownload::fillFromHead()
{
    const WwwResponseHead& head = m_downloader->head();
    if (m_info.files.isEmpty())
        m_info.files.append(AbstractDownloadFileInfo());
    AbstractDownloadFileInfo& file = m_info.files[0];
    const QUrl finalUrl(m_downloader->finalUrl());
    if (file.path.isEmpty()) {
        if (!m_info.rarelySet->preferredFileTitle.isEmpty()) {
            QString ext = m_info.rarelySet->preferredFileExt;
            if (ext.isEmpty())
                ext = AbstractDownloadFileNames::fileExtension(
                    WwwFileName::choose(head.header("content-disposition"), finalUrl));
            file.path = WwwFileName::sanitize(m_info.rarelySet->preferredFileTitle + (ext.isEmpty() ? QString() : "." + ext));
        }
        if (file.path.isEmpty())
            file.path = WwwFileName::choose(head.header("content-disposition"), finalUrl, head.header("content-type"));
    }
    const qint64 size = m_downloader->resourceSize();
    // A decoded file's size is not the coded one a query saw.
    if (size >= 0 || file.size < 0 || m_downloader->decodesContent())
        file.size = size;
    if (m_kind == TransferRun && m_downloader->decodesContent() && logs())
        OMX_LOG_DEFAULT << logHeader() << "the server sends the file content-coded ("
                        << QString::fromLatin1(head.header("content-encoding"))
                        << "): it is decoded as it comes, and cannot be resumed";
    file.details.edit().contentType = QString::fromLatin1(head.header("content-type"));
    const QString media = file.details->contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    file.details.edit().type = media.startsWith(QLatin1String("audio/"))   ? AudioFile
                        : media.startsWith(QLatin1String("video/")) ? VideoFile
                                                                    : UnknownFile;
    const QByteArray lastModified = head.header("last-modified");
    if (!lastModified.isEmpty())
        file.lastModified = wwwHttpDate(lastModified);
    // A whole FTP transfer tells nothing of REST: what the query learnt stays.
    if (m_kind != CheckRun && m_downloader->resumeSupport() != 0)
        m_info.resumeSupport = m_downloader->resumeSupport();
    const QByteArray etag = head.strongEtag();
    if (m_kind != CheckRun) {
        m_info.resumeData.insert(QStringLiteral("wwwEtag"), QString::fromLatin1(etag));
        m_info.resumeData.insert(QStringLiteral("wwwLastModified"), QString::fromLatin1(lastModified));
        m_info.resumeData.insert(QStringLiteral("wwwSize"), size);
        if (!etag.isEmpty() || !lastModified.isEmpty())
            m_info.flags |= AbstractDownloadPersistentInfo::FlagCanDetectRemoteResourceChanges;
    }
    m_info.resumeData.insert(QStringLiteral("wwwFinalUrl"), finalUrl.toString(QUrl::RemoveUserInfo));
}

bool WwwDownload::askCredentials()
{
    if (m_credentialsAsked)
        return false;
    m_credentialsAsked = true;
    const QUrl url = m_info.source.url;
    // A link handed over silently brought its own login: nobody waits at a question for it.
    if (m_querying && !interactive() && !url.userName().isEmpty() && m_user == url.userName()) {
        OMX_LOG_DEFAULT << logHeader() << "the server refused the link's login: no question for a silent hand-over";
        return false;
    }
    QUrl root;
    root.setScheme(url.scheme());
    root.setHost(url.host());
    root.setPort(url.port());
    QAuthenticator authenticator;
    authenticator.setUser(m_user);
    authenticator.setPassword(m_password);
    const QtNetworkAuthScope scope(false, root, m_downloader->head().realm());
    emit authenticationRequired(scope, &authenticator);
    if (authenticator.user().isEmpty() ||
        (authenticator.user() == m_user && authenticator.password() == m_password))
        return false;
    m_user = authenticator.user();
    m_password = authenticator.password();
    // The answer may be wrong too: one more question in this run.
    m_credentialsAsked = false;
    return true;
}

bool WwwDownload::askProxyCredentials()
{
    if (m_proxyCredentialsAsked || !m_nac)
        return false;
    m_proxyCredentialsAsked = true;
    const QList<QNetworkProxy> proxies = m_nac->proxies(QNetworkProxyQuery(m_info.source.url), true);
    if (proxies.isEmpty())
        return false;
    const QNetworkProxy& proxy = proxies.first();
    if (proxy.hostName().isEmpty())
        return false;
    // The scope under which the chief finds the answer again for the next download.
    const QUrl root = networkProxyAuthScopeUrl(proxy);
    const QString failedUser = m_proxyAnswered ? m_proxyUser : proxy.user();
    const QString failedPassword = m_proxyAnswered ? m_proxyPassword : proxy.password();
    QAuthenticator authenticator;
    authenticator.setUser(failedUser);
    authenticator.setPassword(failedPassword);
    emit authenticationRequired(QtNetworkAuthScope(true, root, m_downloader->head().realm(true)), &authenticator);
    if (authenticator.user().isEmpty() ||
        (authenticator.user() == failedUser && authenticator.password() == failedPassword))
        return false;
    m_proxyUser = authenticator.user();
    m_proxyPassword = authenticator.password();
    m_proxyAnswered = true;
    m_proxyCredentialsAsked = false;
    return true;
}

bool WwwDownload::askHostKey()
{
    const QByteArray keyDer = m_downloader->leafPublicKeyDer();
    if (m_hostKeyAsked || keyDer.isEmpty())
        return false;
    m_hostKeyAsked = true;
    const QUrl url = m_info.source.url;
    m_lastUnknownSslHost = QtSslHost(QtHostAndPort(url.host(), url.port(443)), QtSslHostPublicKey(keyDer, 1));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(m_downloader->leafCertificateDer(), QSsl::Der);
    m_lastSslErrors = QSslCertificate::verify(chain, url.host());
    bool accept = false;
    emit sslAcceptUnknownHostRequired(m_lastUnknownSslHost, &accept);
    if (!accept)
        return false;
    m_pinnedKey = "sha256//" + QCryptographicHash::hash(keyDer, QCryptographicHash::Sha256).toBase64();
    m_lastSslErrors.clear();
    m_lastUnknownSslHost = QtSslHost();
    return true;
}

void WwwDownload::onFinished(const AbstractError& error)
{
    WwwDownloader* done = m_downloader;
    syncSections();
    const bool loginRefused = (error.category == "HttpError" && error.code == 401) ||
                              (error.category == "libcurl" && error.code == CURLE_LOGIN_DENIED);
    const bool proxyRefused = (error.category == "HttpError" && error.code == 407) ||
                              (error.category == "QtNetworkError" && error.code == 105);
    if (!m_stopping && ((loginRefused && askCredentials()) || (proxyRefused && askProxyCredentials()))) {
        done->deleteLater();
        m_downloader = nullptr;
        launch();
        return;
    }
    if (!m_stopping && error.category == "libcurl" && error.code == CURLE_PEER_FAILED_VERIFICATION) {
        if (askHostKey()) {
            done->deleteLater();
            m_downloader = nullptr;
            launch();
            return;
        }
        if (!m_lastUnknownSslHost.empty()) {
            endRun(WwwErrors::downloadError(6, OMX_SOURCE));
            return;
        }
    }
    if (!m_downloader->lastLocation().isEmpty() || m_downloader->finalUrl() != m_info.source.url.toString()) {
        const QUrl target(m_downloader->lastLocation().isEmpty() ? m_downloader->finalUrl()
                                                                 : m_downloader->lastLocation());
        m_info.alternativeSource.edit().url = target != m_info.source.url && !target.isLocalFile() ? target : QUrl();
    }
    // Only a change edits: an edit makes the record's rarely set parts, which every copy of
    // the record then carries, for each of the thousands of downloads that got no cookie.
    const QList<QNetworkCookie> cookies = m_downloader->cookies();
    if (cookies != m_info.alternativeSource->rarelySet->cookies)
        m_info.alternativeSource.edit().rarelySet.edit().cookies = cookies;
    if (m_kind != CheckRun && m_downloader->resumeSupport() != 0)
        m_info.resumeSupport = m_downloader->resumeSupport();
    if (m_downloader->remoteChanged())
        m_info.flags |= AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
    if (m_kind == CheckRun && !error.isError()) {
        const WwwResponseHead& head = m_downloader->head();
        const QString etag = m_info.resumeData.value(QStringLiteral("wwwEtag")).toString();
        const QString lm = m_info.resumeData.value(QStringLiteral("wwwLastModified")).toString();
        const qint64 size = m_info.resumeData.value(QStringLiteral("wwwSize"), qint64(-1)).toLongLong();
        const bool differs = (!etag.isEmpty() && QString::fromLatin1(head.strongEtag()) != etag) ||
                             (!lm.isEmpty() && QString::fromLatin1(head.header("last-modified")) != lm) ||
                             (size >= 0 && m_downloader->resourceSize() >= 0 && m_downloader->resourceSize() != size);
        if (differs)
            m_info.flags |= AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
    }
    if (m_kind == QueryRun && !error.isError()) {
        m_keptAnswer = WwwKeptAnswers::forCurrentThread().keep(m_downloader->takeKeptAnswer());
        m_queryResolvedUrl = QUrl(m_downloader->finalUrl());
        m_queryCookies = cookies;
    }
    if (m_querying && !error.isError()) {
        // Modules that know their data by its first bytes (a torrent's) read them here
        // instead of fetching the resource a second time.
        const QByteArray bodyHead = m_downloader->bodyHead();
        if (bodyHead.isEmpty())
            m_info.resumeData.remove(QStringLiteral("wwwBodyHead"));
        else
            m_info.resumeData.insert(QStringLiteral("wwwBodyHead"), QString::fromLatin1(bodyHead.toHex()));
    }
    if (restartFileOnce(error)) {
        done->deleteLater();
        m_downloader = nullptr;
        launch();
        return;
    }
    if (m_kind == TransferRun && !error.isError()) {
        completeTransfer();
        return;
    }
    if (m_kind == TransferRun && m_info.destination.type == DdtMemory && error.isError())
        m_info.destination.data = m_downloader->takeMemoryData();
    endRun(error);
}

bool WwwDownload::restartFileOnce(const AbstractError& error)
{
    // An HTTP server compares its validators and the user decides; an FTP file's change
    // shows only in its size and time, and a server without REST cannot resume at all.
    // A server that codes its answers sends a range of coded bytes, which nothing stored continues.
    const bool fileChanged = error.category == "AbstractDownloadError" && error.code == 2;
    const bool unresumable = error.category == "AbstractDownloadError" && error.code == 1;
    const bool coded = unresumable && m_downloader && m_downloader->codedRangeRefused();
    if (m_stopping || m_kind != TransferRun || m_restartedFile || (!fileChanged && !unresumable) ||
        (!wwwIsFileTransferScheme(m_info.source.url) && !coded) || m_info.files.isEmpty() || isSegmentChild())
        return false;
    m_restartedFile = true;
    if (logs())
        OMX_LOG_DEFAULT << logHeader()
                        << (coded         ? "the server sends the file content-coded, which cannot be resumed"
                            : fileChanged ? "the file changed on the server (its size or time)"
                                          : "the server cannot resume the file")
                        << ": downloading it again from the start";
    m_info.files[0].sections.clear();
    m_info.flags &= ~quint64(AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
    m_info.resumeData.remove(QStringLiteral("wwwLastModified"));
    m_info.resumeData.remove(QStringLiteral("wwwSize"));
    m_info.destination.data.clear();
    emit changed(true);
    return true;
}

void WwwDownload::completeTransfer()
{
    AbstractDownloadFileInfo& file = m_info.files[0];
    if (file.size < 0)
        file.size = file.doneBytes();
    if (m_info.destination.type == DdtMemory) {
        m_info.destination.data = m_downloader->takeMemoryData();
    } else if (!isSegmentChild()) {
        // The bytes are all counted (onFinished): no tick has news until the run's end.
        m_progressTimer.stop();
        // The final name, the ".unwanted" folder and the server's time.
        startFilesStep(FilesAfterTransfer);
        return;
    }
    setFinished();
    endRun(AbstractError());
}

void WwwDownload::finishTransfer()
{
    const AbstractDownloadFileInfo& file = m_info.files[0];
    // A file that keeps its name gets no operation, and so no time, from the plan.
    if (!m_fileTimeByStep && m_settings.takeLastModifiedDateFromServer && file.lastModified.isValid() &&
        !QtDownloadFileSystem::setLastModifiedTime(
            AbstractDownloadFileNames::withTrailingSlash(m_info.destination.path) + file.nameOnDisk(),
            file.lastModified) &&
        logs())
        OMX_LOG_DEFAULT << logHeader() << "cannot set the file time";
    m_info.setFinished(true, true);
    endRun(AbstractError());
}

void WwwDownload::syncSections()
{
    if (!m_downloader || m_kind != TransferRun || m_info.files.isEmpty())
        return;
    QList<AbstractDownloadFileSection> sections = m_downloader->sections();
    std::sort(sections.begin(), sections.end(),
              [](const AbstractDownloadFileSection& a, const AbstractDownloadFileSection& b) {
                  return a.offset < b.offset;
              });
    m_info.files[0].sections = sections;
    if (m_downloader->resourceSize() >= 0)
        m_info.files[0].size = m_downloader->resourceSize();
}

void WwwDownload::onProgressTick()
{
    if (!m_running || !m_downloader || !m_downloader->takeProgress())
        return;
    syncSections();
    const AbstractDownloadFileInfo& file = m_info.files.first();
    emit progressChanged(file.doneBytes(), file.size);
    emit changed(false);
}

void WwwDownload::sampleSpeed()
{
    if (!m_downloader)
        return;
    const qint64 ms = std::max<qint64>(1, m_speedClock.restart());
    const qint64 payload = m_downloader->bodyBytesReceived();
    const qint64 total = payload + m_downloader->headerBytesReceived();
    const qint64 sent = m_downloader->bytesSent();
    m_speedPayload = (payload - m_lastPayload) * 1000 / ms;
    m_speedTotal = (total - m_lastTotal) * 1000 / ms;
    m_speedUp = (sent - m_lastSent) * 1000 / ms;
    m_lastPayload = payload;
    m_lastTotal = total;
    m_lastSent = sent;
}

void WwwDownload::endRun(const AbstractError& error)
{
    if (m_filesStep != NoFilesStep) {
        // The file step ends first, so disk and record agree when running(false) comes.
        m_endAfterFilesStep = true;
        m_endError = error;
        if (m_askedFile >= 0 && m_companion)
            m_companion->fileExistsAction(m_askedFile, DfeaAbort);
        return;
    }
    m_progressTimer.stop();
    m_speedTimer.stop();
    if (m_companion && !m_companion->isPerformingOperation() && !m_companion->isPerformingFilesOps()) {
        // Later: this may run inside one of its signals.
        m_companion->disconnect(this);
        std::exchange(m_companion, nullptr)->deleteLater();
    }
    if (m_downloader) {
        syncSections();
        if (m_kind == TransferRun && error.isError() && !m_info.files.isEmpty()) {
            const auto& f = m_info.files.first();
            emit progressChanged(f.doneBytes(), f.size);
        }
        m_downloader->deleteLater();
        m_downloader = nullptr;
    }
    setResult(error);
    if (error.isError() && logs()) {
        QString text;
        QTextStream stream(&text);
        stream << error;
        stream.flush();
        OMX_LOG_DEFAULT << logHeader() << "stopped: " << text;
    }
    const bool wasRunning = m_running;
    m_running = false;
    m_stopping = false;
    m_querying = false;
    if (!m_connections.isEmpty()) {
        QtConnectionsMap delta = m_connections;
        negatedConnectionsMap(delta);
        m_connections.clear();
        emit connectionsMapChangedDelta(delta);
    }
    emit changed(true);
    if (wasRunning)
        emit running(false);
}
