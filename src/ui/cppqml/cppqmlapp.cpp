#include "cppqmlapp.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStyleHints>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QQmlEngine>

#include "app/appconstants.h"
#include "app/cppqmlbuildinfo.h"
#include "app/cppqmlurllistfile.h"
#include "appcommandline.h"
#include "appfeaturesmanager.h"
#include "appmiscdata.h"
#include "notifications/appnotificationevent.h"
#include "appuuidmanager.h"
#include "appversion.h"
#include "cppqmlappthirdpartylibsinfos.h"
#include "cppqmlintegration.h"
#include "desktop/appintegrationmodule.h"
#include "cppqmlknownantiviruses.h"
#include "cppqmlplugins.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuistorageinfo.h"
#include "files/abstractuistoragesmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuirecentfolders.h"
#include "settings/abstractuisoundnotificationsmanager.h"
#include "frontend/abstractuiappreview.h"
#include "os/power/omxqtcomputershutdowntype.h"
#include "portableversionmanager.h"
#include "qt/desktop/qtclipboardproxy.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtmousetracker.h"
#include "settings/abstractuidownloadmodule.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "appbytestext.h"
#include "applocalizationmanager.h"
#include "appsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "appqsettings.h"
#include "appurlcallprocessor.h"
#include "commands/cppqmlcommands.h"
#include "commonappcorehelper.h"
#include "remote/cppqmlapprc.h"
#include "remote/cppqmlapprcclient.h"
#include "settings/cppqmlsettings.h"
#include "commands/cppqmlhiddenstrings.h"
#include "commands/cppqmluiconfig.h"
#include "downloads/cppqmldownloads.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "languages/cppqmllocalizations.h"
#include "languages/knownlanguagesmodel.h"
#include "modules/appabstractuifrontendmodule.h"
#include "qt/misc/qtsystemtheme.h"
#include "questions/cppqmlignoresslcertserrors.h"
#include "qtapplogstream.h"
#include "questions/cppqmlnetworkauth.h"
#include "tools/cppqmltools.h"

namespace {

template <class T>
T* tracked(T* obj, const char* name)
{
    if (auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(obj, name);
    return obj;
}

template <class Enum>
void registerMetaTypeOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<Enum>(name);
}

void registerEnumsOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString reason = QStringLiteral("Error: only enums");
    qmlRegisterUncreatableMetaObject(AppFeatures::staticMetaObject, "org.veltrane.vlt.appfeatures", 1, 0,
                                     "AppFeatures", reason);
    qmlRegisterUncreatableMetaObject(AppConstants::staticMetaObject, "org.veltrane.vlt.appconstants", 1, 0,
                                     "AppConstants", reason);
    qmlRegisterUncreatableMetaObject(OmxQt::staticMetaObject, "org.veltrane.omxqt", 1, 0, "OmxQt", reason);
    qmlRegisterAnonymousType<AbstractUiStorageInfo>("App", 1);
    qmlRegisterUncreatableMetaObject(AppNotificationEvent::staticMetaObject, "org.veltrane.vlt.appnotificationevent",
                                     1, 0, "AppNotificationEvent", reason);
    qmlRegisterUncreatableMetaObject(QtSystemTheme::staticMetaObject, "org.veltrane.vlt.qtsystemtheme", 1, 0,
                                     "QtSystemTheme", reason);
    qmlRegisterAnonymousType<AbstractUiDownloadModule>("App", 1);
    registerMetaTypeOnce<AppFeatures::Feature>("AppFeatures::Feature");
    registerMetaTypeOnce<AppConstants::AppConstantsEnum>("AppConstants::AppConstantsEnum");
    registerMetaTypeOnce<OmxQt::ComputerShutdownType>("OmxQt::ComputerShutdownType");
    registerMetaTypeOnce<AppNotificationEvent::Event>("AppNotificationEvent::Event");
    registerMetaTypeOnce<QtSystemTheme::Theme>("QtSystemTheme::Theme");
}

// A frontend's object, or null without a frontend.
template <class Member>
QObject* frontendObject(const QSharedPointer<AppAbstractUiFrontendModule>& frontend, Member member)
{
    return frontend ? (frontend.data()->*member).data() : nullptr;
}

} // namespace

CppQmlApp::CppQmlApp(QObject* parent) : CppQmlApp(Sources{}, parent) {}

CppQmlApp::CppQmlApp(const Sources& sources, QObject* parent) : QObject(parent), m_sources(sources)
{
    registerEnumsOnce();
    createChildren();
}

CppQmlApp::~CppQmlApp() = default;

void CppQmlApp::createChildren()
{
    const auto& frontend = m_sources.frontend;
    if (frontend)
        m_downloads = tracked(new CppQmlDownloads(frontend, this), "CppQmlDownloads");
    if (frontend && m_sources.coreHelper) {
        m_settings = tracked(new CppQmlSettings(CppQmlSettings::sourcesOf(*frontend, m_sources.coreHelper.data()), this),
                             "CppQmlSettings");
    }
    if (auto* systemClipboard = QGuiApplication::clipboard())
        m_clipboard = tracked(new QtClipboardProxy(systemClipboard, this), "QtClipboardProxy");
    m_tools = tracked(new CppQmlTools(this), "CppQmlTools");
    m_integration = tracked(new CppQmlIntegration(m_sources.integration, this), "CppQmlIntegration");

    if (auto* manager = loadManager()) {
        connect(manager, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
                &CppQmlApp::initializeComponentsIfRequired);
        connect(manager, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this, &CppQmlApp::readyChanged);
    }

    m_hstrings = tracked(new CppQmlHiddenStrings(this), "CppQmlHiddenStrings");
    if (frontend) {
        m_networkAuth = tracked(new CppQmlNetworkAuth(frontend->m_networkAuthRequestor, this), "CppQmlNetworkAuth");
        m_ignoreSslCertsErrs = tracked(
            new CppQmlIgnoreSslCertsErrors(
                CppQmlIgnoreSslCertsErrors::twoWay(frontend->m_ignoreSslCertsErrorsRequestor), this),
            "CppQmlIgnoreSslCertsErrors");
    }
    m_cfg = tracked(new CppQmlUiConfig(this), "CppQmlUiConfig");
    const auto& core = m_sources.coreHelper;
    m_loc = tracked(new CppQmlLocalizations(core ? core->localizationManager().data() : nullptr,
                                            core ? core->settingsManager().data() : nullptr,
                                            frontend ? frontend->m_settings.data() : nullptr, this),
                    "CppQmlLocalizations");
    connect(m_loc, &CppQmlLocalizations::currentTranslationChanged, this, &CppQmlApp::interfaceLanguageChanged);
    if (frontend && frontend->m_infosKeeper && frontend->m_downloadsTracker && core && core->miscData()) {
        m_appReview = tracked(
            new AbstractUiAppReview(frontend->m_infosKeeper, frontend->m_downloadsTracker, core->miscData(), this),
            "AbstractUiAppReview");
    }
    m_thirdPartyLibsInfos = tracked(new CppQmlAppThirdPartyLibsInfos({}, this), "CppQmlAppThirdPartyLibsInfos");
    m_knownAntiviruses = tracked(
        new CppQmlKnownAntiviruses(core ? core->knownAntivirusesManager() : nullptr, this), "CppQmlKnownAntiviruses");

    if (m_sources.quitConfirmation) {
        connect(m_sources.quitConfirmation, SIGNAL(confirmationRequested(bool, QString)), this,
                SLOT(onAppQuitConfirmationRequested(bool, QString)));
    }
    if (m_sources.quitRequiresConfirmationSwitch) {
        connect(m_sources.quitRequiresConfirmationSwitch, SIGNAL(switchedOnChanged()), this,
                SIGNAL(quitRequiresConfirmationChanged()));
    }
    m_plugins = tracked(new CppQmlPlugins(this), "CppQmlPlugins");

    CppQmlAppRc::Sources rcSources;
    rcSources.qsettings = m_sources.qsettings;
    m_rc = tracked(new CppQmlAppRc(rcSources, this), "CppQmlAppRc");
    connect(m_rc, &CppQmlAppRc::connectToRemoteAppRequested, this, &CppQmlApp::connectToRemoteAppRequested);
    connect(m_rc, &CppQmlAppRc::disconnectFromRemoteAppRequested, this, &CppQmlApp::disconnectFromRemoteAppRequested);
    if (m_sources.watchPortalColorScheme) {
        // Qt 6.4 has no colour-scheme change signal of its own.
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
            SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    checkSystemTheme();
    m_commands = tracked(new CppQmlCommands(m_sources.rcClient, m_sources.urlCallProcessor, this), "CppQmlCommands");
    // A password that came with a link reaches the client only when the user
    // connects to that same id.
    m_rc->clientObject()->setPendingLinkApplier(
        [commands = QPointer<CppQmlCommands>(m_commands)](const QString& id) {
            if (commands)
                commands->applyPendingPassword(id);
        });
}

bool CppQmlApp::feature(AppFeatures::Feature f) const
{
    if (m_sources.hasFeature)
        return m_sources.hasFeature(f);
    const auto* manager = m_sources.coreHelper ? m_sources.coreHelper->featuresManager().data() : nullptr;
    return manager && manager->hasFeature(f);
}

AppAbstractUiFrontendAsyncLoadManager* CppQmlApp::loadManager() const
{
    if (m_sources.frontend && m_sources.frontend->m_asyncLoadManager)
        return m_sources.frontend->m_asyncLoadManager.data();
    return m_sources.loadManager.data();
}

bool CppQmlApp::ready() const
{
    auto* manager = loadManager();
    return manager && manager->ready();
}

QObject* CppQmlApp::downloads() const { return m_downloads; }
QObject* CppQmlApp::tools() const { return m_tools; }
QObject* CppQmlApp::settings() const { return m_settings; }
QObject* CppQmlApp::rc() const { return m_rc; }
QObject* CppQmlApp::hstrings() const { return m_hstrings; }
QObject* CppQmlApp::networkAuth() const { return m_networkAuth; }
QObject* CppQmlApp::ignoreSslCertsErrs() const { return m_ignoreSslCertsErrs; }
QObject* CppQmlApp::cfg() const { return m_cfg; }
QObject* CppQmlApp::loc() const { return m_loc; }
QObject* CppQmlApp::clipboard() const { return m_clipboard; }
QObject* CppQmlApp::integration() const { return m_integration; }
QObject* CppQmlApp::appReview() const { return m_appReview; }
QObject* CppQmlApp::thirdPartyLibsInfos() const { return m_thirdPartyLibsInfos; }
QObject* CppQmlApp::knownAntiviruses() const { return m_knownAntiviruses; }
QObject* CppQmlApp::plugins() const { return m_plugins; }
QObject* CppQmlApp::jsonRequests() const { return m_sources.jsonRequests.data(); }
QObject* CppQmlApp::mouse() const { return QtMouseTracker::instance(); }
QObject* CppQmlApp::asyncLoadMgr() const { return loadManager(); }
QString CppQmlApp::version() const { return appVersionString(); }
QString CppQmlApp::versionHash() const { return CppQmlBuildInfo::versionHash(); }
QDateTime CppQmlApp::buildDateTime() const { return CppQmlBuildInfo::buildDateTime(); }

QObject* CppQmlApp::features() const
{
    return m_sources.coreHelper ? m_sources.coreHelper->featuresManager().data() : nullptr;
}

QString CppQmlApp::uuid() const
{
    const auto* core = m_sources.coreHelper.data();
    return core && core->uuidManager() ? core->uuidManager()->uuid() : QString();
}

QObject* CppQmlApp::downloadsModules() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_downloadsModules); }
QObject* CppQmlApp::allowedNetMon() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_allowedNetworkMonitor); }
QObject* CppQmlApp::netOnlineStateMon() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_networkOnlineMonitor); }
QObject* CppQmlApp::powerManagement() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_powerManagement); }
QObject* CppQmlApp::recentFolders() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_recentFolders); }
QObject* CppQmlApp::storages() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_storagesManager); }
QObject* CppQmlApp::exportImport() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_exportImport); }
QObject* CppQmlApp::filesOps() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_filesOps); }
QObject* CppQmlApp::soundNotifMgr() const { return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_soundNotificationsManager); }

int CppQmlApp::doubleClickInterval() const
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::styleHints()->mouseDoubleClickInterval()
                                                                       : 400;
}

bool CppQmlApp::quitRequiresConfirmation() const
{
    return m_sources.quitRequiresConfirmationSwitch &&
           m_sources.quitRequiresConfirmationSwitch->property("switchedOn").toBool();
}
QObject* CppQmlApp::commands() const { return m_commands; }

QObject* CppQmlApp::knownLanguagesModel()
{
    if (!m_knownLanguagesModel)
        m_knownLanguagesModel = tracked(new KnownLanguagesModel(this), "KnownLanguagesModel");
    return m_knownLanguagesModel;
}

QString CppQmlApp::serverCommonGetParameters() const
{
    return m_sources.serverCommonGetParameters ? m_sources.serverCommonGetParameters() : QString();
}

void CppQmlApp::setUseDarkTheme(bool value)
{
    if (value == m_useDarkTheme)
        return;
    m_useDarkTheme = value;
    emit useDarkThemeChanged();
}

void CppQmlApp::setTitleBarBackgroundColor(const QColor& value)
{
    if (value == m_titleBarBackgroundColor)
        return;
    m_titleBarBackgroundColor = value;
    emit titleBarBackgroundColorChanged();
}

void CppQmlApp::setTitleBarTextColor(const QColor& value)
{
    if (value == m_titleBarTextColor)
        return;
    m_titleBarTextColor = value;
    emit titleBarTextColorChanged();
}

void CppQmlApp::setTitleBarColors(const QColor& background, const QColor& text)
{
    setTitleBarBackgroundColor(background);
    setTitleBarTextColor(text);
}

// The commands facade starts once both the main window is loaded and the
// frontend is ready, whichever comes last.
void CppQmlApp::onQmlModuleInitialized()
{
    m_qmlModuleInitialized = true;
    startCommandsIfReady();
}

void CppQmlApp::initializeComponentsIfRequired()
{
    if (m_qmlModuleInitialized)
        startCommandsIfReady();
}

void CppQmlApp::startCommandsIfReady()
{
    if (m_componentsInitialized || !ready())
        return;
    m_componentsInitialized = true;
    m_commands->initialize();
    emit commandsInitialized();
}

void CppQmlApp::onAppQuitConfirmationRequested(bool forceSync, QString message)
{
    if (!forceSync) {
        if (!isSignalConnected(QMetaMethod::fromSignal(&CppQmlApp::showQuitConfirmation))) {
            reportQuitConfirmationResult(true);
            return;
        }
        emit activateRequested();
        emit showQuitConfirmation(message);
        return;
    }
    const QString text = tr("Are you sure you want to quit?") + QStringLiteral("\n\n") + message;
    const auto button =
        QMessageBox::warning(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    reportQuitConfirmationResult(button == QMessageBox::Yes);
}

void CppQmlApp::reportQuitConfirmationResult(bool confirmed)
{
    if (m_sources.quitConfirmation)
        QMetaObject::invokeMethod(m_sources.quitConfirmation, "reportConfirmationRequestResult", Qt::DirectConnection,
                                  Q_ARG(bool, confirmed));
}

void CppQmlApp::enableShowDonate(bool enable)
{
    Q_UNUSED(enable);
}

void CppQmlApp::crashSelf()
{
    // A real access violation, so that the crash handler writes its report.
    volatile int* invalid = nullptr;
    *invalid = 1;
}

QString CppQmlApp::bytesAsText(qint64 bytes) const
{
    return ::bytesAsText(qMax<qint64>(bytes, 0), false, false, false);
}

QString CppQmlApp::speedAsText(qint64 speed) const
{
    return ::bytesAsText(qMax<qint64>(speed, 0), false, false, true);
}

QString CppQmlApp::bytesProgressAsText(qint64 done, qint64 total, bool isShortFormat) const
{
    return ::bytesProgressAsText(done, total, isShortFormat, false);
}

void CppQmlApp::enableAutorun(bool enable)
{
    if (m_sources.enableAutorun)
        m_sources.enableAutorun(enable);
}

bool CppQmlApp::autorunEnabled() const
{
    return m_sources.autorunEnabled && m_sources.autorunEnabled();
}

QChar CppQmlApp::engineSeparator() const
{
    const auto* filesOps = m_sources.frontend ? m_sources.frontend->m_filesOps.data() : nullptr;
    return filesOps ? filesOps->separator() : QDir::separator();
}

// A remote engine on another system shows its paths with its own separator.
QString CppQmlApp::toNativeSeparators(const QString& path) const
{
    const QChar separator = engineSeparator();
    if (separator == QDir::separator())
        return QDir::toNativeSeparators(path);
    return QString(path).replace(QLatin1Char('/'), separator);
}

QString CppQmlApp::fromNativeSeparators(const QString& path) const
{
    const QChar separator = engineSeparator();
    if (separator == QDir::separator())
        return QDir::fromNativeSeparators(path);
    return QString(path).replace(separator, QLatin1Char('/'));
}

const PortablePathsMapper* CppQmlApp::portablePathsMapper() const
{
    const auto* core = m_sources.coreHelper.data();
    const auto* portable = core ? core->portableVersionManager().data() : nullptr;
    return portable ? portable->pathsMapper().data() : nullptr;
}

QString CppQmlApp::localEncodePath(const QString& path) const
{
    const QString converted = QDir::fromNativeSeparators(path);
    const auto* mapper = portablePathsMapper();
    return mapper ? mapper->mapToPortable(converted) : converted;
}

QString CppQmlApp::localDecodePath(const QString& path) const
{
    const QString converted = QDir::fromNativeSeparators(path);
    const auto* mapper = portablePathsMapper();
    return mapper ? mapper->mapFromPortable(converted) : converted;
}

namespace {

// Only pages a browser shows: a file or another program's scheme could run something.
bool openBrowsable(const QUrl& url)
{
    static const QStringList browsable{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")};
    if (!url.isValid() || url.host().isEmpty() || !browsable.contains(url.scheme().toLower())) {
        if (!url.isEmpty())
            OMX_LOG_DEFAULT << "[CppQmlApp]: not opened, not a web address: " << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

void CppQmlApp::openExternalLink(AbstractDownloadsUi::ExternalLink link)
{
    const char* key = nullptr;
    switch (link) {
    case AbstractDownloadsUi::TrackerListLink:
        key = "trackerListLink";
        break;
    case AbstractDownloadsUi::LocalizationLink:
        key = "localizationLink";
        break;
    case AbstractDownloadsUi::MarkOfTheWebFeatureHelpLink:
        key = "markOfTheWebHelpLink";
        break;
    }
    if (key && m_sources.qsettings)
        openBrowsable(QUrl(m_sources.qsettings->value(QLatin1String(key)).toString(), QUrl::StrictMode));
}

void CppQmlApp::openDownloadUrl(const QUrl& url)
{
    openBrowsable(url);
}

bool CppQmlApp::archiveAppDataFolder(const QString& outputFile, bool logsOnly)
{
    const QString path = outputFile.startsWith(QLatin1String("file:")) ? QUrl(outputFile).toLocalFile() : outputFile;
    if (path.isEmpty() || !m_sources.archiveDataFolder)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = m_sources.archiveDataFolder(&file, logsOnly);
    file.close();
    if (!ok)
        file.remove();
    return ok;
}

QString CppQmlApp::qtVersion() const
{
    return QString::fromLatin1(qVersion());
}

QString CppQmlApp::copyrightYears() const
{
    return QStringLiteral("%1-%2").arg(copytightFirstYear()).arg(copytightLastYear());
}

int CppQmlApp::copytightFirstYear() const
{
    return CppQmlBuildInfo::copyrightFirstYear();
}

int CppQmlApp::copytightLastYear() const
{
    return CppQmlBuildInfo::copyrightLastYear();
}

bool CppQmlApp::startHidden() const
{
    const auto* core = m_sources.coreHelper.data();
    return core && core->commandLine() && core->commandLine()->startHidden() && !isSelfTestMode();
}

bool CppQmlApp::isFreshInstall() const
{
    const auto* core = m_sources.coreHelper.data();
    return core && core->miscData() && core->miscData()->previousVersionRun().isEmpty();
}

QString CppQmlApp::my_BT_qsTranslate(const QString& context, const QString& sourceText,
                                     const QString& disambiguation, int n) const
{
    const QByteArray latinContext = context.toLatin1();
    const QByteArray latinSource = sourceText.toLatin1();
    const QByteArray latinDisambiguation = disambiguation.toLatin1();
    return QCoreApplication::translate(latinContext.constData(), latinSource.constData(),
                                       disambiguation.isEmpty() ? nullptr : latinDisambiguation.constData(), n);
}

void CppQmlApp::onDropped(QObject* drop)
{
    if (!drop)
        return;
    QList<QUrl> urls;
    if (drop->property("hasUrls").toBool()) {
        urls = drop->property("urls").value<QList<QUrl>>();
    } else if (drop->property("hasText").toBool()) {
        const QUrl url(drop->property("text").toString(), QUrl::TolerantMode);
        if (url.isValid())
            urls << url;
    }
    if (!urls.isEmpty())
        emit urlsDropped(urls);
}

void CppQmlApp::pasteUrlsFromClipboard()
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !m_sources.createIncomingDownload)
        return;
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    QStringList texts = clipboard->text().split(lineEnds, Qt::SkipEmptyParts);
    if (texts.isEmpty())
        texts = clipboard->text(QClipboard::Selection).split(lineEnds, Qt::SkipEmptyParts);
    if (!texts.isEmpty())
        m_sources.createIncomingDownload(texts);
}

void CppQmlApp::importListOfUrlsFromFile(const QString& file)
{
    const auto list = CppQmlUrlListFile::read(file);
    if (!list.error.isEmpty()) {
        emit importListOfUrlsFromFileFailed(file, list.error);
        return;
    }
    if (m_sources.createIncomingDownload)
        m_sources.createIncomingDownload(list.urls);
}

QString CppQmlApp::linkIcon(const QUrl& link, const QString& downloadModuleUid, bool isLightTheme) const
{
    Q_UNUSED(downloadModuleUid);
    if (link.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) != 0)
        return {};
    return isLightTheme ? QStringLiteral("qrc:/qml_ui/images/desktop/magnet.svg")
                        : QStringLiteral("qrc:/qml_ui/images/desktop/dark/magnet.svg");
}

void CppQmlApp::log(const QString& s)
{
    if (s.size() < 10000)
        OMX_LOG_DEFAULT << "[QML]: " << s;
}

QString CppQmlApp::systemDefaultDownloadPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool CppQmlApp::testVersion() const
{
    return m_sources.qsettings && m_sources.qsettings->testVersion();
}

void CppQmlApp::setTestVersion(bool value)
{
    if (!m_sources.qsettings || value == testVersion())
        return;
    m_sources.qsettings->setTestVersion(value);
    emit testVersionChanged();
}

bool CppQmlApp::isSelfTestAvail() const
{
    return !isSelfTestMode() && testVersion() && feature(AppFeatures::SelfTest);
}

void CppQmlApp::launchSelfTest()
{
    if (isSelfTestAvail())
        emit selfTestRequested();
}

namespace {
constexpr int DisabledLogLevel = 0;
constexpr int NormalLogLevel = 1;
constexpr int DebugLogLevel = 4;
constexpr quint64 DownloadsManagementLogCategory = 0x2;
} // namespace

bool CppQmlApp::isLogDisabled() const
{
    return m_sources.qsettings && m_sources.qsettings->logVerbosityLevel() == DisabledLogLevel;
}

void CppQmlApp::setLogDisabled(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogVerbosityLevel(value ? DisabledLogLevel : NormalLogLevel);
}

bool CppQmlApp::isLogVerbocityLevelDebug() const
{
    return m_sources.qsettings && m_sources.qsettings->logVerbosityLevel() == DebugLogLevel;
}

void CppQmlApp::setLogVerbocityLevelDebug(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogVerbosityLevel(value ? DebugLogLevel : NormalLogLevel);
}

bool CppQmlApp::isLtAlertsLoggingEnabled() const
{
    return m_sources.qsettings && m_sources.qsettings->logLtAlerts();
}

void CppQmlApp::setLtAlertsLoggingEnabled(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogLtAlerts(value);
}

bool CppQmlApp::isDownloadsManagementLoggingEnabled() const
{
    return m_sources.qsettings && (m_sources.qsettings->logCategories() & DownloadsManagementLogCategory);
}

void CppQmlApp::setDownloadsManagementLoggingEnabled(bool value)
{
    if (!m_sources.qsettings)
        return;
    quint64 categories = m_sources.qsettings->logCategories();
    categories = value ? (categories | DownloadsManagementLogCategory) : (categories & ~DownloadsManagementLogCategory);
    m_sources.qsettings->setLogCategories(categories);
}

QString CppQmlApp::appqSettingsIniFilePath() const
{
    return m_sources.qsettings ? m_sources.qsettings->filePath() : QString();
}

int CppQmlApp::uiDefaultVersion() const
{
    return AppQSettings::defaultUiVersion();
}

void CppQmlApp::checkSystemTheme()
{
    // The toolkit knows no colour scheme on this Qt, so the portal decides.
    const auto theme = m_sources.systemTheme ? m_sources.systemTheme() : QtSystemTheme::Unknown;
    if (theme == m_systemTheme)
        return;
    m_systemTheme = theme;
    emit systemThemeChanged();
}

void CppQmlApp::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    Q_UNUSED(value);
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        checkSystemTheme();
}
