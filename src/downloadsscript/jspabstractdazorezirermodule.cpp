/*
 * Runs one plug-in's scripts in an engine and answers the download framework's questions about
 * URLs from it. On a start, initializeSelfBefore checks the script entries, settles the temporary
 * folder, builds the engine manager and asks it for an engine; onJsEngine takes the answer and
 * finishes the step, with or without an error. A reload asks the same manager again and comes back
 * through the same slot, which tells the two cases apart by isInitializeRunning. While there is no
 * engine, the URL queries answer false or 0. Options and runtime managers are handed over when the
 * engine manager is built, so they have to be set before that.
 */
#include "jspabstractdazorezirermodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/requestslog/abstractdownloadsnetworkrequestslogger.h"
#include "jsplugincodeurls.h"
#include "jsplugininfo.h"
#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"
#include "qtmsjsenginehost.h"
#include "qtmsjsenginemanager.h"
#include "qtmsjsparsercodeprovider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

// The logger may live on another thread: it goes through its own event loop.
void jspDeleteLater(AbstractDownloadsNetworkRequestsLogger* logger)
{
    if (logger)
        logger->deleteLater();
}

// Takes either separator as an ending: "/tmp" becomes "/tmp/", while "C:\tmp\" stays as it is. An
// empty text would become "/", so makeTmpFolder fills in an empty root before it calls this.
QString jspWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder
                                                                                    : folder + QLatin1Char('/');
}

} // namespace

JspAbstractDaZorezirerModule::JspAbstractDaZorezirerModule(const QString& uid, std::shared_ptr<JsPluginInfo> pluginInfo,
                                                           bool batch,
                                                           QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                                                           const QString& tmpRoot, bool noAllowedPaths, QObject* parent)
    : AbstractDownloadModule(parent), m_uid(uid), m_pluginInfo(std::move(pluginInfo)), m_batch(batch),
      m_cachedResults(std::move(cachedResults)), m_tmpRoot(tmpRoot), m_noAllowedPaths(noAllowedPaths)
{
    // AbstractError is an argument of the jsEngine signal; a queued delivery needs its meta type
    // registered.
    registerAbstractErrorMetaType();
}

JspAbstractDaZorezirerModule::~JspAbstractDaZorezirerModule() = default;

QString JspAbstractDaZorezirerModule::uniqueId()
{
    return m_uid;
}

QString JspAbstractDaZorezirerModule::defaultTmpRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/plugins-tmp");
}

// Builds the path from the root and the plug-in's uuid, so the media and playlist modules of one
// plug-in share a folder when their roots match. Only the default root is created here, not the
// plug-in's folder itself. The result is empty exactly when the error is set.
QString JspAbstractDaZorezirerModule::makeTmpFolder(AbstractError* error) const
{
    const QString name = sanitizeFileName(m_pluginInfo->uuid(), true, QString());
    // With "." or ".." the path would mean the root itself or its parent, not a folder of the
    // plug-in's own.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        *error = genericError(2, "jspabstractdazorezirermodule," + std::to_string(__LINE__),
                              "no temporary folder name in the plug-in's uuid");
        return {};
    }
    QString root = m_tmpRoot;
    if (root.isEmpty()) {
        // Without a root the folder would sit at the file-system root; a private one of the user's instead.
        root = defaultTmpRoot();
        // The result can go unread: the isDir test below also catches a folder that could not be
        // made.
        QDir().mkpath(root);
        const QFileInfo info(root);
        // isDir follows links, so a link to a folder needs its own test. The permissions come
        // last, once the path is known to be a real folder, and leave access to the owner alone.
        if (!info.isDir() || info.isSymLink()
            || !QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            *error = genericError(2, "jspabstractdazorezirermodule," + std::to_string(__LINE__),
                                  ("cannot make the private folder " + root).toStdString());
            return {};
        }
    }
    return jspWithSlash(root) + name;
}

void JspAbstractDaZorezirerModule::failStart(const AbstractError& error)
{
    OMX_LOG_DEFAULT << "[JspAbstractDaZorezirerModule]: " << m_uid << " does not start: " << error;
    // The error is recorded before the step is reported as finished. The true in the finish call
    // repeats the direction, a start, and says nothing about success.
    setInitFailed(true, error, false);
    onInitializeSelfBeforeFinished(true);
}

void JspAbstractDaZorezirerModule::initializeSelfBefore(bool init)
{
    // A shutdown has no work in this step; the engine is released in initializeSelfAfter.
    if (!init) {
        onInitializeSelfBeforeFinished(false);
        return;
    }
    AbstractError error;
    // Both checks run before a member changes, so a refused script entry or folder name leaves the
    // manager, the logger and m_tmpFolder as they were.
    const QList<QUrl> codeUrls = jsPluginCodeUrls(*m_pluginInfo, &error);
    if (error.isError()) {
        failStart(error);
        return;
    }
    const QString tmpFolder = makeTmpFolder(&error);
    if (error.isError()) {
        failStart(error);
        return;
    }
    m_tmpFolder = tmpFolder;

    auto codeProvider = QSharedPointer<QtMsJsParserCodeProvider>(
        trackQObject(new QtMsJsParserCodeProvider(codeUrls, m_downloadsFactory)));

    // Drops the logger of an earlier start, so that emptying "netReqLogPath" turns the log off at
    // the next one.
    m_netReqLogger.reset();
    if (!m_netReqLogPath.isEmpty()) {
        const QString folder = m_netReqLogPath + QLatin1Char('/') + uniqueId();
        QDir().mkpath(folder);
        m_netReqLogger = QSharedPointer<AbstractDownloadsNetworkRequestsLogger>(
            trackQObject(new AbstractDownloadsNetworkRequestsLogger(folder, true, m_netReqLogThread.data())),
            jspDeleteLater);
    }

    // Expanded anew at each start, from the environment of that moment; allowedPaths() reports the
    // same list the engine manager receives.
    m_allowedPaths = m_noAllowedPaths ? QStringList() : m_pluginInfo->thisMachineAllowedPaths();
    m_jsEngineMgr = QSharedPointer<QtMsJsEngineManager>(trackQObject(new QtMsJsEngineManager(
        3, m_pluginInfo->targetApiVersion(), codeProvider, m_nac, m_downloadsFactory, m_netReqLogger, m_pythonMgr,
        m_denoMgr, m_systemDefaultUserAgent, m_systemDefaultWebBrowser, m_app, m_pluginInfo->path(), m_allowedPaths,
        false, QStringLiteral("[Plugin %1]: ").arg(m_pluginInfo->uuid()), tmpFolder)));
    // Connected before the request, so that an answer given during acquireJsEngine is not lost.
    connect(m_jsEngineMgr.data(), &QtMsJsEngineManager::jsEngine, this, &JspAbstractDaZorezirerModule::onJsEngine);
    m_jsEngineMgr->acquireJsEngine();
}

// During a start the answer finishes the step, whether it brings an engine or an error. Afterwards
// it belongs to a reload, and an error then leaves the engine in use in place.
void JspAbstractDaZorezirerModule::onJsEngine(QSharedPointer<QtMsJsEngineHost> jsEngine, AbstractError error)
{
    if (isInitializeRunning()) {
        // One answer ends the start; later signals of the manager stay away from this slot until
        // reload connects it again.
        if (m_jsEngineMgr)
            disconnect(m_jsEngineMgr.data(), &QtMsJsEngineManager::jsEngine, this,
                       &JspAbstractDaZorezirerModule::onJsEngine);
        if (error.isError()) {
            OMX_LOG_DEFAULT << "[JspAbstractDaZorezirerModule]: " << m_uid << " has no engine: " << error;
            setInitFailed(true, error, false);
        } else {
            m_jsEngine = jsEngine;
            watchEngine();
            // Read from the engine during the start and stored, so usageSettings needs no call
            // into the engine.
            m_minIntervalBetweenQueryInfoDownloads = m_jsEngine ? m_jsEngine->minIntevalBetweenQueryInfoDownloads(m_batch)
                                                                : 0;
        }
        onInitializeSelfBeforeFinished(true);
        return;
    }
    // The engine already in use is no news. The connection is kept here, so a following signal can
    // still bring the new one.
    if (jsEngine == m_jsEngine)
        return;
    if (m_jsEngineMgr)
        disconnect(m_jsEngineMgr.data(), &QtMsJsEngineManager::jsEngine, this,
                   &JspAbstractDaZorezirerModule::onJsEngine);
    if (!error.isError()) {
        m_jsEngine = jsEngine;
        watchEngine();
    }
}

void JspAbstractDaZorezirerModule::watchEngine()
{
    if (!m_jsEngine)
        return;
    connect(m_jsEngine.data(), &QtMsJsEngineHost::disabled, this, [this](const AbstractError& error) {
        // Stored before the signal goes out: a listener that calls getCustomInfo("disabled") from
        // its slot reads the new text.
        m_disabledReason = QString::fromStdString(error.description);
        emit customInfoChanged(QStringLiteral("disabled"));
    });
}

QVariant JspAbstractDaZorezirerModule::getCustomInfo(const QString& id) const
{
    if (id == QLatin1String("disabled"))
        return m_disabledReason;
    return AbstractDownloadModule::getCustomInfo(id);
}

void JspAbstractDaZorezirerModule::initializeSelfAfter(bool init)
{
    if (!init) {
        // Released in the reverse order of their making: the engine, the manager that delivered
        // it, then the logger that manager was given.
        m_jsEngine.reset();
        m_jsEngineMgr.reset();
        m_netReqLogger.reset();
    }
    onInitializeSelfAfterFinished(init);
}

void JspAbstractDaZorezirerModule::reload()
{
    // Without a manager there is no running start to refresh; the next start builds a new one.
    if (!m_jsEngineMgr)
        return;
    // Scheduled before the engine is requested, so that the request already falls under the forced
    // reload.
    m_jsEngineMgr->scheduleForceReloadJsCode();
    // onJsEngine disconnects itself after an answer, so the slot is connected again here. Two
    // reloads before the first answer would otherwise connect it twice and deliver each signal
    // twice; UniqueConnection prevents that.
    connect(m_jsEngineMgr.data(), &QtMsJsEngineManager::jsEngine, this, &JspAbstractDaZorezirerModule::onJsEngine,
            Qt::UniqueConnection);
    m_jsEngineMgr->acquireJsEngine();
}

bool JspAbstractDaZorezirerModule::supportedSource(const QUrl& url) const
{
    return m_jsEngine && m_jsEngine->isSupportedSource(url, m_batch);
}

int JspAbstractDaZorezirerModule::supportedSourceCheckPriority()
{
    return m_jsEngine ? m_jsEngine->supportedSourceCheckPriority(m_batch) : 0;
}

bool JspAbstractDaZorezirerModule::overrideUrlPolicy(const QUrl& url)
{
    return m_jsEngine && m_jsEngine->overrideUrlPolicy(url, m_batch);
}

QStringList JspAbstractDaZorezirerModule::dependsByModules() const
{
    return {QStringLiteral("downloadsweb")};
}

void JspAbstractDaZorezirerModule::setPythonManager(QWeakPointer<QtPythonManager> manager)
{
    // Without the permission the pointer stays null: hasPythonManager() answers false and the
    // engine manager is given no Python runtime.
    if (m_pluginInfo->permissions().contains(QStringLiteral("launchPython")))
        m_pythonMgr = manager;
}

void JspAbstractDaZorezirerModule::setDenoManager(QWeakPointer<QtDenoManager> manager)
{
    if (m_pluginInfo->permissions().contains(QStringLiteral("launchDeno")))
        m_denoMgr = manager;
}

bool JspAbstractDaZorezirerModule::isPossiblySupportedSource(const AbstractDownload* download)
{
    if (!download || !m_jsEngine)
        return false;
    const AbstractDownloadPersistentInfo& info = download->info();
    if (info.moduleUid != QLatin1String("downloadsweb"))
        return false;
    // These values stand while the download has no file entry yet; when it has several, only the
    // first is looked at.
    QString contentType;
    qint64 size = -1;
    if (!info.files.isEmpty()) {
        contentType = info.files.first().details->contentType;
        size = info.files.first().size;
    }
    return m_jsEngine->isPossiblySupportedSource(info.source.url, contentType, size, false);
}

AbstractDownloadModule::UsageSettings JspAbstractDaZorezirerModule::usageSettings() const
{
    UsageSettings settings;
    settings.minIntervalBetweenQueryInfoDownloads = m_minIntervalBetweenQueryInfoDownloads;
    return settings;
}

void JspAbstractDaZorezirerModule::setCustomOption(const QString& name, const QVariant& value)
{
    // A call from another thread is queued to the module's own, so both members are written on
    // that thread alone and need no lock. The call goes by name, which works because this is a
    // slot.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "setCustomOption", Qt::QueuedConnection, Q_ARG(QString, name),
                                  Q_ARG(QVariant, value));
        return;
    }
    // Other names are ignored. A "netReqLogThread" value that holds no QThread makes the stored
    // pointer null.
    if (name == QLatin1String("netReqLogPath"))
        m_netReqLogPath = value.toString();
    else if (name == QLatin1String("netReqLogThread"))
        m_netReqLogThread = qobject_cast<QThread*>(value.value<QObject*>());
}
