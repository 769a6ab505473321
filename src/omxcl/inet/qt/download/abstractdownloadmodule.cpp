#include "abstractdownloadmodule.h"

#include "inet/qt/download/abstractdownload.h"

AbstractDownloadModule::AbstractDownloadModule(QObject* parent)
    : QtAbstractComplexModule(parent)
{
}

// Members go in reverse order of declaration, releasing the services.
AbstractDownloadModule::~AbstractDownloadModule() = default;

bool AbstractDownloadModule::supportedSource(const AbstractDownload*) const
{
    return false;
}

int AbstractDownloadModule::supportedSourceCheckPriority()
{
    return 0;
}

QString AbstractDownloadModule::sourceDescription(const QUrl&)
{
    return {};
}

AbstractDownloadType AbstractDownloadModule::sourceType(const QUrl&)
{
    return DtUnknown;
}

QByteArray AbstractDownloadModule::state() const
{
    return {};
}

void AbstractDownloadModule::setDownloadsFactory(QWeakPointer<AbstractDownloadsSimpleFactory> factory)
{
    m_downloadsFactory = factory;
}

void AbstractDownloadModule::setNetworkCookiesProvider(QWeakPointer<AbstractNetworkCookiesProvider> provider)
{
    m_networkCookiesProvider = provider;
}

void AbstractDownloadModule::setFfmpegManager(QWeakPointer<QtFfmpegManager> manager)
{
    m_ffmpegManager = manager;
}

void AbstractDownloadModule::setAvMerger(const QWeakPointer<QtFfmpegAvMerger>& merger)
{
    m_avMerger = merger;
}

void AbstractDownloadModule::setShortBlobUrlsManager(const QSharedPointer<ShortBlobUrlsManager>& manager)
{
    m_shortBlobUrlsManager = manager;
}

QList<ThirdPartyLibInfo> AbstractDownloadModule::thirdPartyLibsInfos() const
{
    return {};
}

QStringList AbstractDownloadModule::dependsByModules() const
{
    return {};
}

// A module that runs Python or Deno overrides these and keeps the pointer.
void AbstractDownloadModule::setPythonManager(QWeakPointer<QtPythonManager>)
{
}

void AbstractDownloadModule::setDenoManager(QWeakPointer<QtDenoManager>)
{
}

bool AbstractDownloadModule::isPossiblySupportedSource(const AbstractDownload*)
{
    return false;
}

AbstractDownloadModule::UsageSettings AbstractDownloadModule::usageSettings() const
{
    return {};
}

bool AbstractDownloadModule::overrideUrlPolicy(const QUrl&)
{
    return false;
}

QVariant AbstractDownloadModule::getCustomInfo(const QString&) const
{
    return {};
}

void AbstractDownloadModule::setNac(QSharedPointer<AbstractNetworkAccessChief> nac)
{
    m_nac = nac;
}

void AbstractDownloadModule::setSystemDefaultUserAgent(const QWeakPointer<QtAppSystemDefaultUserAgentManager>& manager)
{
    m_systemDefaultUserAgent = manager;
}

void AbstractDownloadModule::setSystemDefaultWebBrowser(
    const QWeakPointer<QtAppSystemDefaultWebBrowserManager>& manager)
{
    m_systemDefaultWebBrowser = manager;
}

void AbstractDownloadModule::setApp(QWeakPointer<QtCloneableObject> app)
{
    m_app = app;
}

void AbstractDownloadModule::setCustomOption(const QString&, const QVariant&)
{
}

void AbstractDownloadModule::reload()
{
}
