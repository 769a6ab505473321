/*
 * Builds the tree of objects through which QML reaches the application: children made here, plus
 * getters that pass on objects of the frontend module and the core helper. The constructor
 * registers the enums and then creates the children from the given sources; where a source is
 * missing, a child is left null or made with a fallback. The commands object is started later,
 * when the QML module is loaded and the load manager is ready. Quit confirmation, theme changes
 * and remote requests are relayed as signals.
 */
#include "cppqmlapp.h"
#include "cppqmlurl.h"

#include <QClipboard>
#include <QStyleHints>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMessageBox>
#include <QQmlEngine>

#include "app/appconstants.h"
#include "app/cppqmlbuildinfo.h"
#include "appfeaturesmanager.h"
#include "notifications/appnotificationevent.h"
#include "appuuidmanager.h"
#include "appversion.h"
#include "appabstracterrortostring.h"
#include "cppqmlappportableversioncreator.h"
#include "cppqmlappthirdpartylibsinfos.h"
#include "cppqmlappuserbugreporter.h"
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
#include "qt/desktop/qtclipboardproxy.h"
#include "qtmousetracker.h"
#include "settings/abstractuidownloadmodule.h"
#include "app/qt/qtappabstractsettingsmanager.h"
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
#include "integration/registercppqmlintegrationtypes.h"
#include "settings/cppqmlappsettings.h"
#include "settings/cppqmldmcoresettings.h"
#include "settings/cppqmltumsettings.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "languages/cppqmllocalizations.h"
#include "languages/knownlanguagesmodel.h"
#include "modules/appabstractuifrontendmodule.h"
#include "qt/misc/qtsystemtheme.h"
#include "questions/cppqmlignoresslcertserrors.h"
#include "qtapplogstream.h"
#include "questions/cppqmlnetworkauth.h"
#include "tools/cppqmltools.h"
#include "updates/cppqmlupdates.h"
#include "cppqmldonate.h"

namespace {

// Returns its argument, so an object can be created, registered and assigned in one expression.
// Without a tracker it is simply passed through.
template <class T>
T* tracked(T* obj, const char* name)
{
    if (auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(obj, name);
    return obj;
}

// Leaves a name alone that the meta-type system already knows, whoever registered it.
template <class Enum>
void registerMetaTypeOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<Enum>(name);
}

// Both the constructor and registerQmlTypes come here, in either order, and only the first call
// does the work. The flag is a plain bool, so these calls belong on one thread.
void registerEnumsOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString reason = QStringLiteral("Error: only enums");
    // Uncreatable means that QML can read the enum values, while an attempt to create an object
    // fails with the reason text.
    qmlRegisterUncreatableMetaObject(AppFeatures::staticMetaObject, "org.veltrane.vlt.appfeatures", 1, 0,
                                     "AppFeatures", reason);
    qmlRegisterUncreatableMetaObject(AppConstants::staticMetaObject, "org.veltrane.vlt.appconstants", 1, 0,
                                     "AppConstants", reason);
    qmlRegisterUncreatableMetaObject(OmxQt::staticMetaObject, "org.veltrane.omxqt", 1, 0, "OmxQt", reason);
    // Anonymous types get no name in QML, but the engine can then use such objects when a property
    // or method returns them.
    qmlRegisterAnonymousType<AbstractUiStorageInfo>("App", 1);
    qmlRegisterUncreatableMetaObject(AppNotificationEvent::staticMetaObject, "org.veltrane.vlt.appnotificationevent",
                                     1, 0, "AppNotificationEvent", reason);
    qmlRegisterUncreatableMetaObject(QtSystemTheme::staticMetaObject, "org.veltrane.vlt.qtsystemtheme", 1, 0,
                                     "QtSystemTheme", reason);
    qmlRegisterAnonymousType<AbstractUiDownloadModule>("App", 1);
    // The URL objects `App.tools.url` returns: unknown to QML, their methods could not be called.
    qmlRegisterAnonymousType<CppQmlUrl>("App", 1);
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
    // member points to a data member of the module that is itself a pointer holder; if that holder
    // is empty, the result is null too.
    return frontend ? (frontend.data()->*member).data() : nullptr;
}

} // namespace

// The cast fails both for a plain QCoreApplication and when there is no application object, so
// either case gives null.
QClipboard* CppQmlApp::applicationClipboard()
{
    // Only a GUI application has a clipboard.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// With empty sources the children that need none are still made, while others, such as the
// settings, stay null.
CppQmlApp::CppQmlApp(QObject* parent) : CppQmlApp(Sources{}, parent) {}

CppQmlApp::CppQmlApp(const Sources& sources, QObject* parent) : QObject(parent), m_sources(sources)
{
    registerEnumsOnce();
    createChildren();
}

void CppQmlApp::registerQmlTypes()
{
    registerEnumsOnce();
    CppQmlAppSettings::registerQmlTypes();
    CppQmlDmCoreSettings::registerQmlTypes();
    CppQmlTumSettings::registerQmlTypes();
    CppQmlAppRc::registerQmlTypes();
    CppQmlDownloads::registerQmlTypes();
    registerKnownWebBrowsersForQml();
}

// Objects created with this as their parent are deleted by QObject, so nothing is released by
// hand.
CppQmlApp::~CppQmlApp() = default;

// The order matters: m_rc and m_commands must both exist before the link applier at the end joins
// them, and errorToText before its two users.
void CppQmlApp::createChildren()
{
    const auto& frontend = m_sources.frontend;
    m_downloads = tracked(new CppQmlDownloads(frontend, this), "CppQmlDownloads");
    // sourcesOf takes the frontend by reference, so it needs a real one. The downloads object
    // above is made even with a null frontend.
    if (frontend && m_sources.coreHelper) {
        m_settings = tracked(new CppQmlSettings(CppQmlSettings::sourcesOf(*frontend, m_sources.coreHelper.data()), this),
                             "CppQmlSettings");
    }
    if (auto* systemClipboard = applicationClipboard())
        m_clipboard = tracked(new QtClipboardProxy(systemClipboard, this), "QtClipboardProxy");
    m_tools = tracked(new CppQmlTools(this), "CppQmlTools");
    m_integration = tracked(new CppQmlIntegration(m_sources.integration, this), "CppQmlIntegration");
    // Without an updates manager the page still finds its object, with nothing to offer.
    m_updates = tracked(new CppQmlUpdates(m_sources.updatesManager, m_sources.beforeUpdateCheck, this), "CppQmlUpdates");

    // Slots on one thread run in the order they were connected, so the commands get their chance
    // to start before QML hears readyChanged from this object.
    if (auto* manager = loadManager()) {
        connect(manager, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
                &CppQmlApp::initializeComponentsIfRequired);
        connect(manager, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this, &CppQmlApp::readyChanged);
    }

    m_hstrings = tracked(new CppQmlHiddenStrings(this), "CppQmlHiddenStrings");
    // Both objects work on a requestor of the frontend, so without a frontend their getters return
    // null.
    if (frontend) {
        m_networkAuth = tracked(new CppQmlNetworkAuth(frontend->m_networkAuthRequestor, this), "CppQmlNetworkAuth");
        m_ignoreSslCertsErrs = tracked(
            new CppQmlIgnoreSslCertsErrors(
                CppQmlIgnoreSslCertsErrors::twoWay(frontend->m_ignoreSslCertsErrorsRequestor), this),
            "CppQmlIgnoreSslCertsErrors");
    }
    m_cfg = tracked(new CppQmlUiConfig(this), "CppQmlUiConfig");
    const auto& core = m_sources.coreHelper;
    // Made in every case, with null passed for each manager whose source is absent.
    m_loc = tracked(new CppQmlLocalizations(core ? core->localizationManager().data() : nullptr,
                                            core ? core->settingsManager().data() : nullptr,
                                            frontend ? frontend->m_settings.data() : nullptr, this),
                    "CppQmlLocalizations");
    connect(m_loc, &CppQmlLocalizations::currentTranslationChanged, this, &CppQmlApp::interfaceLanguageChanged);
    // The review object is made only when all of its inputs are there; otherwise appReview()
    // returns null.
    if (frontend && frontend->m_infosKeeper && frontend->m_downloadsTracker && core && core->miscData()) {
        m_appReview = tracked(
            new AbstractUiAppReview(frontend->m_infosKeeper, frontend->m_downloadsTracker, core->miscData(), this),
            "AbstractUiAppReview");
    }
    m_thirdPartyLibsInfos = tracked(new CppQmlAppThirdPartyLibsInfos(m_sources.thirdPartyLibs, this), "CppQmlAppThirdPartyLibsInfos");
    m_knownAntiviruses = tracked(
        new CppQmlKnownAntiviruses(core ? core->knownAntivirusesManager() : nullptr, this), "CppQmlKnownAntiviruses");

    // Shared by the portable version creator and the bug reporter, each of which is optional.
    const auto errorToText = QSharedPointer<AppAbstractErrorToString>::create();
    // Needs both the enabled feature and a factory; QML finds null if either is missing.
    if (feature(AppFeatures::CreatePortableVersion) && m_sources.makePortableVersionCreator) {
        m_portableVersionCreator = tracked(
            new CppQmlAppPortableVersionCreator(m_sources.makePortableVersionCreator,
                                                core ? core->fileOpsThreadsManager() : nullptr, errorToText, this),
            "CppQmlAppPortableVersionCreator");
    }
    // The signatures are matched as text at run time, so a renamed signal or slot shows up as a
    // failed connect with a warning, not as a compile error.
    if (m_sources.quitConfirmation) {
        connect(m_sources.quitConfirmation, SIGNAL(confirmationRequested(bool, QString)), this,
                SLOT(onAppQuitConfirmationRequested(bool, QString)));
    }
    if (m_sources.quitRequiresConfirmationSwitch) {
        // Connects signal to signal. Nothing is cached here, because quitRequiresConfirmation
        // reads the switch anew on each call.
        connect(m_sources.quitRequiresConfirmationSwitch, SIGNAL(switchedOnChanged()), this,
                SIGNAL(quitRequiresConfirmationChanged()));
    }
    // The result is used on the next line without a check, so a makePlugins factory has to return
    // an object.
    m_plugins = tracked(m_sources.makePlugins ? m_sources.makePlugins(this) : new CppQmlPlugins(this), "CppQmlPlugins");
    m_plugins->setIniSettings(m_sources.qsettings);

    CppQmlAppRc::Sources rcSources;
    rcSources.qsettings = m_sources.qsettings;
    rcSources.identityKeeper = m_sources.rcIdentityKeeper;
    rcSources.serverManager = m_sources.rcServerManager;
    rcSources.remoteAppClient = m_sources.rcRemoteAppClient;
    m_rc = tracked(new CppQmlAppRc(rcSources, this), "CppQmlAppRc");
    // This object only passes the two requests on; connecting and disconnecting is left to whoever
    // listens.
    connect(m_rc, &CppQmlAppRc::connectToRemoteAppRequested, this, &CppQmlApp::connectToRemoteAppRequested);
    connect(m_rc, &CppQmlAppRc::disconnectFromRemoteAppRequested, this, &CppQmlApp::disconnectFromRemoteAppRequested);
    if (m_sources.watchPortalColorScheme) {
        // Qt 6.4 has no colour-scheme change signal of its own.
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
            SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    // The portal signal reports later changes only, so the current theme is read once here.
    // Subscribing first means that a change in between is not lost.
    checkSystemTheme();
    // Only constructed here; initialize() waits for startCommandsIfReady.
    m_commands = tracked(new CppQmlCommands(m_sources.rcPasswords, m_sources.urlCallProcessor, this), "CppQmlCommands");
    if (feature(AppFeatures::SubmitBugReport) && m_sources.makeBugReporter) {
        m_bugReporter = tracked(new CppQmlAppUserBugReporter(m_sources.makeBugReporter, m_sources.bugReporterThread,
                                                             errorToText, this),
                                "CppQmlAppUserBugReporter");
    }
    // A missing factory and a factory that returns null are treated alike: the member stays unset.
    // The banner below follows the same rule.
    if (QObject* selfTest = m_sources.makeSelfTest ? m_sources.makeSelfTest(this) : nullptr)
        m_selfTest = tracked(selfTest, "CppQmlAppSelfTest");
    if (QObject* banner = m_sources.makeRemoteBanner ? m_sources.makeRemoteBanner(this) : nullptr)
        m_remoteBanner = tracked(banner, "CppQmlRemoteBanner");
    // Here a factory replaces the default object, so without one a CppQmlDonate is made, with null
    // for the helpers that are absent.
    m_donate = tracked(m_sources.makeDonate ? m_sources.makeDonate(this)
                                            : new CppQmlDonate(core ? core->miscData() : nullptr,
                                                               core ? core->serverQueryHelper() : nullptr, this),
                       "CppQmlDonate");
    // A password that came with a link reaches the client only when the user
    // connects to that same id.
    m_rc->clientObject()->setPendingLinkApplier(
        [commands = QPointer<CppQmlCommands>(m_commands)](const QString& id) {
            if (commands)
                commands->applyPendingPassword(id);
        });
}

// A hasFeature callback replaces the features manager entirely, so its false is final. With
// neither of them, a feature counts as off.
bool CppQmlApp::feature(AppFeatures::Feature f) const
{
    if (m_sources.hasFeature)
        return m_sources.hasFeature(f);
    const auto* manager = m_sources.coreHelper ? m_sources.coreHelper->featuresManager().data() : nullptr;
    return manager && manager->hasFeature(f);
}

// The frontend's own manager comes first; the one from the sources serves only when there is no
// frontend or it has none.
AppAbstractUiFrontendAsyncLoadManager* CppQmlApp::loadManager() const
{
    if (m_sources.frontend && m_sources.frontend->m_asyncLoadManager)
        return m_sources.frontend->m_asyncLoadManager.data();
    return m_sources.loadManager.data();
}

// Without a load manager this stays false, and the commands are then not started.
bool CppQmlApp::ready() const
{
    auto* manager = loadManager();
    return manager && manager->ready();
}

// The getters hand out plain QObject pointers, as QML finds the members through the meta-object.
// They give null where createChildren had nothing to build the object from.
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
QObject* CppQmlApp::portableVersionCreator() const { return m_portableVersionCreator; }
QObject* CppQmlApp::bugReporter() const { return m_bugReporter; }
// Not a child of this object but taken from the sources on each call.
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

// Empty when there is no core helper or no UUID manager.
QString CppQmlApp::uuid() const
{
    const auto* core = m_sources.coreHelper.data();
    return core && core->uuidManager() ? core->uuidManager()->uuid() : QString();
}

// This getter and the similar ones below look the object up in the frontend on each call. Its
// smart pointers keep the ownership, and the result is null without a frontend.
QObject* CppQmlApp::downloadsModules() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_downloadsModules);
}

QObject* CppQmlApp::allowedNetMon() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_allowedNetworkMonitor);
}

QObject* CppQmlApp::netOnlineStateMon() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_networkOnlineMonitor);
}

QObject* CppQmlApp::powerManagement() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_powerManagement);
}

QObject* CppQmlApp::recentFolders() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_recentFolders);
}

QObject* CppQmlApp::storages() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_storagesManager);
}

QObject* CppQmlApp::exportImport() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_exportImport);
}

QObject* CppQmlApp::filesOps() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_filesOps);
}

QObject* CppQmlApp::soundNotifMgr() const
{
    return frontendObject(m_sources.frontend, &AppAbstractUiFrontendModule::m_soundNotificationsManager);
}


// The style hints belong to a GUI application; in any other the answer is a fixed 400.
int CppQmlApp::doubleClickInterval() const
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::styleHints()->mouseDoubleClickInterval()
                                                                       : 400;
}

// The switch is read by property name. An object without that property gives an invalid QVariant,
// which converts to false.
bool CppQmlApp::quitRequiresConfirmation() const
{
    return m_sources.quitRequiresConfirmationSwitch &&
           m_sources.quitRequiresConfirmationSwitch->property("switchedOn").toBool();
}
QObject* CppQmlApp::commands() const { return m_commands; }

// Made on the first call and kept as a child, so the model costs nothing until QML asks for it.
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

// Writing the same value again emits nothing, which keeps a QML binding that writes back what it
// has just read from looping. The title-bar setters do the same.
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

// Up to two signals go out, one per colour, so a slot for the first one sees the new background
// together with the old text colour.
void CppQmlApp::setTitleBarColors(const QColor& background, const QColor& text)
{
    setTitleBarBackgroundColor(background);
    setTitleBarTextColor(text);
}

// The commands facade starts once both the main window is loaded and the
// frontend is ready, whichever comes last.
void CppQmlApp::onQmlModuleInitialized()
{
    // The flag stays set, so if the load manager is not ready yet, its later readyChanged
    // completes the start.
    m_qmlModuleInitialized = true;
    startCommandsIfReady();
}

// Before the QML module is loaded this does nothing, and onQmlModuleInitialized makes the attempt
// instead.
void CppQmlApp::initializeComponentsIfRequired()
{
    if (m_qmlModuleInitialized)
        startCommandsIfReady();
}

void CppQmlApp::startCommandsIfReady()
{
    if (m_componentsInitialized || !ready())
        return;
    // Set before initialize() so that a nested readyChanged cannot start the commands a second
    // time. It is not reset here, so commandsInitialized is emitted once at most.
    m_componentsInitialized = true;
    m_commands->initialize();
    emit commandsInitialized();
}

// With forceSync the question blocks in a message box and is answered before this returns.
// Otherwise it goes out as a signal, and the answer is expected later through
// reportQuitConfirmationResult.
void CppQmlApp::onAppQuitConfirmationRequested(bool forceSync, QString message)
{
    if (!forceSync) {
        // With nobody connected the question would stay unanswered and the quit would hang, so it
        // is confirmed at once.
        if (!isSignalConnected(QMetaMethod::fromSignal(&CppQmlApp::showQuitConfirmation))) {
            reportQuitConfirmationResult(true);
            return;
        }
        // Sent before the question, so that a window can come to the front first.
        emit activateRequested();
        emit showQuitConfirmation(message);
        return;
    }
    const QString text = tr("Are you sure you want to quit?") + QStringLiteral("\n\n") + message;
    // Cancel is the default button and also the result of closing the box, so only an explicit Yes
    // confirms.
    const auto button =
        QMessageBox::warning(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    reportQuitConfirmationResult(button == QMessageBox::Yes);
}

void CppQmlApp::reportQuitConfirmationResult(bool confirmed)
{
    // Called by name, and directly, so the source has handled the answer by the time this returns.
    if (m_sources.quitConfirmation)
        QMetaObject::invokeMethod(m_sources.quitConfirmation, "reportConfirmationRequestResult", Qt::DirectConnection,
                                  Q_ARG(bool, confirmed));
}

// Called by name because makeDonate may supply a different class from CppQmlDonate. An object
// without such a method causes only a run-time warning.
void CppQmlApp::enableShowDonate(bool enable)
{
    if (m_donate)
        QMetaObject::invokeMethod(m_donate, "setShowDonateEnabled", Q_ARG(bool, enable));
}

void CppQmlApp::crashSelf()
{
    // A real access violation, so that the crash handler writes its report.
    volatile int* invalid = nullptr;
    *invalid = 1;
}

bool CppQmlApp::testVersion() const
{
    return m_sources.qsettings && m_sources.qsettings->testVersion();
}

// Without settings there is nowhere to keep the value, so the call is ignored. The value is stored
// before the signal, so a slot that reads testVersion gets the new one.
void CppQmlApp::setTestVersion(bool value)
{
    if (!m_sources.qsettings || value == testVersion())
        return;
    m_sources.qsettings->setTestVersion(value);
    emit testVersionChanged();
}

// Offered only in a test version with the feature on, and not from within a self-test run.
bool CppQmlApp::isSelfTestAvail() const
{
    return !isSelfTestMode() && testVersion() && feature(AppFeatures::SelfTest);
}

// The condition is checked again here, so a caller need not ask first. The signal is only a
// request; its receiver launches the test.
void CppQmlApp::launchSelfTest()
{
    if (isSelfTestAvail())
        emit selfTestRequested();
}

void CppQmlApp::checkSystemTheme()
{
    // The toolkit knows no colour scheme on this Qt, so the portal decides.
    const auto theme = m_sources.systemTheme ? m_sources.systemTheme() : QtSystemTheme::Unknown;
    // A repeated report of the same theme ends here, so systemThemeChanged stands for a real
    // change. Without a systemTheme callback the theme is Unknown.
    if (theme == m_systemTheme)
        return;
    m_systemTheme = theme;
    emit systemThemeChanged();
}

// The portal sends this signal for its other settings too, hence the filter on group and key. The
// value that came along is not decoded: checkSystemTheme asks the source again, so there is one
// way of reading the theme.
void CppQmlApp::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    Q_UNUSED(value);
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        checkSystemTheme();
}

// Takes a manager only while none is alive, so a living one is not replaced, and ignores an
// argument that has already expired. The reference is weak and does not keep the manager alive.
void CppQmlApp::setRcServerManager(QWeakPointer<AppRcServerManager> manager)
{
    if (m_sources.rcServerManager.toStrongRef() || !manager.toStrongRef())
        return;
    m_sources.rcServerManager = manager;
    // m_rc received its own copy of the sources in createChildren, so a manager that arrives later
    // has to be passed on to it.
    if (m_rc)
        m_rc->setServerManager(manager);
    emit rcServerManagerChanged();
}
