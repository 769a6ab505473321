/*
 * Gives QML one object through which it reaches the rest of the program: child objects as
 * properties, actions as slots, and wishes for the surrounding shell as signals. A Sources struct
 * supplies the engine, settings and callbacks. App keeps it in m_sources, and the utility methods
 * look there at the moment of a call, falling back to a neutral result where a source is absent.
 * Theme, title bar colours and the QML load state are App's own fields, and changes to them are
 * announced by their own signals or through setQmlUiLoaded().
 */
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QStringList>
#include <QWeakPointer>
#include <functional>

#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "appfeatures.h"
#include "qt/misc/qtsystemtheme.h"

// Forward declarations are enough because these types appear here just as pointers, smart pointers
// or parameters. The price is that a pointer to one of them can't be turned into QObject* in this
// header, as the compiler doesn't know the base class yet. That is why downloads(), rc() and
// similar getters are defined out of line, while the inline ones return fields that are already
// QObject*.
class QClipboard;
class QDBusVariant;
class QIODevice;
class QThread;
class QtAppUpdatesManager;
class QtRunningObjectWithResult;
class CppQmlAppPortableVersionCreator;
class CppQmlAppUserBugReporter;
class PortablePathsMapper;
class AbstractUiAppReview;
class AppIntegrationModule;
class CppQmlAppThirdPartyLibsInfos;
class CppQmlIntegration;
class CppQmlKnownAntiviruses;
class CppQmlPlugins;
class QtClipboardProxy;
class QWindow;
class AppAbstractUiFrontendModule;
class AppAbstractUiFrontendAsyncLoadManager;
class AppQSettings;
class CommonAppCoreHelper;
class CppQmlAppRc;
class AppRcPeerIdentityKeeper;
class AppRcServerManager;
class CppQmlSettings;
class AppRcPasswordsSqlTable;
class AppUrlCallProcessor;
class CppQmlCommands;
class CppQmlDownloads;
class CppQmlHiddenStrings;
class CppQmlIgnoreSslCertsErrors;
class CppQmlLocalizations;
class CppQmlNetworkAuth;
class CppQmlTools;
class CppQmlUiConfig;
class KnownLanguagesModel;

// The facade object that the QML user interface reaches as App.
class CppQmlApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QObject* downloads READ downloads CONSTANT)
    Q_PROPERTY(QObject* downloadsModules READ downloadsModules CONSTANT)
    Q_PROPERTY(QObject* settings READ settings CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString shortDisplayName READ shortDisplayName CONSTANT)
    Q_PROPERTY(QObject* features READ features CONSTANT)
    Q_PROPERTY(QObject* clipboard READ clipboard CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionHash READ versionHash CONSTANT)
    Q_PROPERTY(QString uuid READ uuid CONSTANT)
    Q_PROPERTY(QObject* allowedNetMon READ allowedNetMon CONSTANT)
    Q_PROPERTY(QObject* netOnlineStateMon READ netOnlineStateMon CONSTANT)
    Q_PROPERTY(QObject* jsonRequests READ jsonRequests CONSTANT)
    Q_PROPERTY(QObject* integration READ integration CONSTANT)
    Q_PROPERTY(QObject* powerManagement READ powerManagement CONSTANT)
    Q_PROPERTY(QObject* recentFolders READ recentFolders CONSTANT)
    Q_PROPERTY(QObject* storages READ storages CONSTANT)
    Q_PROPERTY(int doubleClickInterval READ doubleClickInterval CONSTANT)
    Q_PROPERTY(QDateTime buildDateTime READ buildDateTime CONSTANT)
    Q_PROPERTY(QObject* appReview READ appReview CONSTANT)
    Q_PROPERTY(QObject* thirdPartyLibsInfos READ thirdPartyLibsInfos CONSTANT)
    Q_PROPERTY(QObject* knownAntiviruses READ knownAntiviruses CONSTANT)
    Q_PROPERTY(QObject* exportImport READ exportImport CONSTANT)
    Q_PROPERTY(QObject* filesOps READ filesOps CONSTANT)
    Q_PROPERTY(QObject* soundNotifMgr READ soundNotifMgr CONSTANT)
    Q_PROPERTY(QObject* mouse READ mouse CONSTANT)
    Q_PROPERTY(bool quitRequiresConfirmation READ quitRequiresConfirmation NOTIFY quitRequiresConfirmationChanged)
    Q_PROPERTY(QObject* plugins READ plugins CONSTANT)
    Q_PROPERTY(QObject* asyncLoadMgr READ asyncLoadMgr CONSTANT)
    Q_PROPERTY(QObject* donate READ donate CONSTANT)
    Q_PROPERTY(QObject* rc READ rc CONSTANT)
    Q_PROPERTY(QObject* tools READ tools CONSTANT)
    Q_PROPERTY(QObject* hstrings READ hstrings CONSTANT)
    Q_PROPERTY(QObject* networkAuth READ networkAuth CONSTANT)
    Q_PROPERTY(QObject* ignoreSslCertsErrs READ ignoreSslCertsErrs CONSTANT)
    Q_PROPERTY(QObject* cfg READ cfg CONSTANT)
    Q_PROPERTY(QObject* loc READ loc CONSTANT)
    Q_PROPERTY(QObject* commands READ commands CONSTANT)
    Q_PROPERTY(QObject* portableVersionCreator READ portableVersionCreator CONSTANT)
    Q_PROPERTY(QObject* selfTest READ selfTest CONSTANT)
    Q_PROPERTY(QObject* updates READ updates CONSTANT)
    Q_PROPERTY(QObject* bugReporter READ bugReporter CONSTANT)
    Q_PROPERTY(QObject* osPermissionsMgr READ osPermissionsMgr CONSTANT)
    Q_PROPERTY(QObject* remoteBanner READ remoteBanner CONSTANT)
    Q_PROPERTY(QObject* pluginsBanners READ pluginsBanners CONSTANT)
    Q_PROPERTY(QObject* knownLanguagesModel READ knownLanguagesModel CONSTANT)
    Q_PROPERTY(QString serverCommonGetParameters READ serverCommonGetParameters CONSTANT)
    Q_PROPERTY(bool isSelfTestMode READ isSelfTestMode CONSTANT)
    Q_PROPERTY(bool testVersion READ testVersion WRITE setTestVersion NOTIFY testVersionChanged)
    Q_PROPERTY(bool isSelfTestAvail READ isSelfTestAvail NOTIFY testVersionChanged)
    Q_PROPERTY(int MaxConnectionsPerServerLimit READ maxConnectionsPerServerLimit CONSTANT)
    Q_PROPERTY(QtSystemTheme::Theme systemTheme READ systemTheme NOTIFY systemThemeChanged)
    Q_PROPERTY(bool useDarkTheme READ useDarkTheme WRITE setUseDarkTheme NOTIFY useDarkThemeChanged)
    Q_PROPERTY(QColor titleBarBackgroundColor READ titleBarBackgroundColor WRITE setTitleBarBackgroundColor NOTIFY
                   titleBarBackgroundColorChanged)
    Q_PROPERTY(QColor titleBarTextColor READ titleBarTextColor WRITE setTitleBarTextColor NOTIFY
                   titleBarTextColorChanged)
public:
    // What the facade is built over; an empty member leaves its children null.
    struct Sources
    {
        // The engine side of the program. Its m_filesOps decides which path separator the user
        // sees, so a window without a frontend shows paths in the local system's style.
        QSharedPointer<AppAbstractUiFrontendModule> frontend;
        // Stand-in for the frontend's load manager where there is no frontend.
        QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager;
        // An empty std::function throws std::bad_function_call when called. The callbacks in this
        // struct may be left empty, so code that uses one has to test it first, as
        // autorunEnabled() and archiveAppDataFolder() do.
        std::function<bool(AppFeatures::Feature)> hasFeature;
        // Reported to QML as isSelfTestMode. It also overrides the command line's wish to start
        // hidden, so a self-test run has startHidden() false.
        bool selfTestMode = false;
        // The quit-confirmation manager: confirmationRequested(bool, QString)
        // and reportConfirmationRequestResult(bool).
        QPointer<QObject> quitConfirmation;
        // The saved passwords of remote engines (the application core's).
        QWeakPointer<AppRcPasswordsSqlTable> rcPasswords;
        // This window works on a remote instance's engine.
        bool rcRemoteAppClient = false;
        // This instance's remote-control identity; absent without remote control.
        QWeakPointer<AppRcPeerIdentityKeeper> rcIdentityKeeper;
        // This instance's remote-control server; absent without one.
        QWeakPointer<AppRcServerManager> rcServerManager;
        // Not owned: a QPointer turns null when the object is destroyed, so test it at the time of
        // use instead of once at construction.
        QPointer<AppUrlCallProcessor> urlCallProcessor;
        // A callable in place of a fixed string, so the text can be worked out when it is asked
        // for.
        std::function<QString()> serverCommonGetParameters;
        // The incoming-downloads tools: one new-downloads request from URL texts.
        std::function<void(const QStringList&)> createIncomingDownload;
        // settings.ini of the data folder.
        QSharedPointer<AppQSettings> qsettings;
        // With the frontend, the source of the settings facade's files.
        QSharedPointer<CommonAppCoreHelper> coreHelper;
        // The desktop's colour scheme (the settings portal); none: Unknown.
        std::function<QtSystemTheme::Theme()> systemTheme;
        // Listen to the portal's "color-scheme" changes on the session bus.
        bool watchPortalColorScheme = false;
        QSharedPointer<AppIntegrationModule> integration;
        // The JSON requests manager of the frontend server.
        QSharedPointer<QObject> jsonRequests;
        // The desktop shell's autorun (XDG autostart); none: off and unchangeable.
        std::function<bool()> autorunEnabled;
        // Takes the wanted state. App's enableAutorun() discards the returned bool, so a caller
        // that has to know the outcome reads autorunEnabled() afterwards.
        std::function<bool(bool)> enableAutorun;
        // A toggle switch (switchedOn, switchedOnChanged) of the shell.
        QPointer<QObject> quitRequiresConfirmationSwitch;
        // Writes a ZIP of the data folder, or of the logs only, into the device.
        std::function<bool(QIODevice*, bool logsOnly)> archiveDataFolder;
        // The jobs behind App.portableVersionCreator and App.bugReporter; the
        // reporter runs in bugReporterThread.
        std::function<QtRunningObjectWithResult*()> makePortableVersionCreator;
        std::function<QtRunningObjectWithResult*()> makeBugReporter;
        // A bare pointer: unlike the QPointer members it doesn't turn null when the thread object
        // goes away. The thread therefore has to outlive its use through App.
        QThread* bugReporterThread = nullptr;
        // The donate banner's object (a setShowDonateEnabled(bool) slot), made with App as parent.
        std::function<QObject*(QObject* parent)> makeDonate;
        // App.selfTest of a self-test-mode run.
        std::function<QObject*(QObject* parent)> makeSelfTest;
        // App.plugins over the plug-ins managers, made with App as parent; none: null objects.
        std::function<CppQmlPlugins*(QObject* parent)> makePlugins;
        // The installed remote banner's object (App.remoteBanner, Appr.remoteBanner), made with App as parent.
        std::function<QObject*(QObject* parent)> makeRemoteBanner;
        // The add-ons' banners manager (App.pluginsBanners); none without plug-ins.
        QPointer<QObject> pluginsBanners;
        // The program's list of other parties' libraries, for App.thirdPartyLibsInfos.
        std::function<QList<ThirdPartyLibInfo>()> thirdPartyLibs;
        // The program's updates manager behind App.updates, and what a
        // user's check refreshes first (the statistics it carries).
        QSharedPointer<QtAppUpdatesManager> updatesManager;
        // Takes no arguments and returns nothing, so it has no way to report a failure to the
        // check that follows it.
        std::function<void()> beforeUpdateCheck;
    };

    explicit CppQmlApp(QObject* parent = nullptr);
    // App holds its own Sources object, so later changes to the caller's struct don't reach it.
    // What arrives late needs a setter, as the remote-control server's manager has in
    // setRcServerManager().
    explicit CppQmlApp(const Sources& sources, QObject* parent = nullptr);
    // Its types and its children's for QML; before any engine loads the shell.
    static void registerQmlTypes();
    // C++ destroys the fields, m_sources among them, after this destructor's body but before
    // ~QObject deletes the remaining child objects. A child that is still parented to App at that
    // point must not reach back into App from its own destructor.
    ~CppQmlApp() override;

    bool ready() const;
    QObject* downloads() const;
    QObject* downloadsModules() const;
    QString displayName() const { return QStringLiteral("Veltrane"); }
    QString shortDisplayName() const { return QStringLiteral("VLT"); }
    QObject* features() const;
    QObject* clipboard() const;
    QString version() const;
    QString versionHash() const;
    QString uuid() const;
    QObject* allowedNetMon() const;
    QObject* netOnlineStateMon() const;
    QObject* jsonRequests() const;
    QObject* integration() const;
    QObject* powerManagement() const;
    QObject* recentFolders() const;
    QObject* storages() const;
    int doubleClickInterval() const;
    QDateTime buildDateTime() const;
    QObject* appReview() const;
    QObject* thirdPartyLibsInfos() const;
    QObject* knownAntiviruses() const;
    QObject* exportImport() const;
    QObject* filesOps() const;
    QObject* soundNotifMgr() const;
    QObject* mouse() const;
    bool quitRequiresConfirmation() const;
    QObject* plugins() const;
    QObject* asyncLoadMgr() const;
    QObject* tools() const;
    QObject* settings() const;
    QObject* rc() const;
    // A weak pointer lets callers use the keeper without prolonging its life. Take a strong
    // reference and test it before each use, since the object may be gone or may not have existed
    // at all.
    QWeakPointer<AppRcPeerIdentityKeeper> rcIdentityKeeper() const { return m_sources.rcIdentityKeeper; }
    QWeakPointer<AppRcServerManager> rcServerManager() const { return m_sources.rcServerManager; }
    // The remote-control server starts after the window: its manager comes then.
    void setRcServerManager(QWeakPointer<AppRcServerManager> manager);
    QObject* hstrings() const;
    QObject* networkAuth() const;
    QObject* ignoreSslCertsErrs() const;
    QObject* cfg() const;
    QObject* loc() const;
    QObject* commands() const;
    QObject* portableVersionCreator() const;
    QObject* selfTest() const { return m_selfTest; }
    QObject* bugReporter() const;
    QObject* donate() const { return m_donate; }
    QObject* updates() const { return m_updates; }
    // Always null, so QML has to test App.osPermissionsMgr before it reads a member of it.
    QObject* osPermissionsMgr() const { return nullptr; }
    QObject* remoteBanner() const { return m_remoteBanner; }
    // Reads the QPointer anew on each call, so it gives null once the manager is destroyed. The
    // property is CONSTANT, so QML bindings aren't told about that.
    QObject* pluginsBanners() const { return m_sources.pluginsBanners.data(); }
    // Not const, unlike the other property getters, so it can't be called through a const
    // CppQmlApp pointer.
    QObject* knownLanguagesModel();
    QString serverCommonGetParameters() const;
    bool isSelfTestMode() const { return m_sources.selfTestMode; }
    // Reaches QML as MaxConnectionsPerServerLimit, with a capital M. It is fixed at 20 and depends
    // neither on the settings nor on the engine.
    int maxConnectionsPerServerLimit() const { return 20; }
    bool testVersion() const;
    void setTestVersion(bool value);
    // Its property has no signal of its own but shares testVersionChanged. Whatever changes
    // testVersion() thereby makes QML read this again too; a change from another cause would need
    // its own notification.
    bool isSelfTestAvail() const;

    // What the desktop reports, read-only for QML. It is kept apart from useDarkTheme(), which QML
    // can write, so the two may differ, for example when a dark interface runs on a light desktop.
    QtSystemTheme::Theme systemTheme() const { return m_systemTheme; }
    bool useDarkTheme() const { return m_useDarkTheme; }
    QColor titleBarBackgroundColor() const { return m_titleBarBackgroundColor; }
    QColor titleBarTextColor() const { return m_titleBarTextColor; }
    void setUseDarkTheme(bool value);
    void setTitleBarBackgroundColor(const QColor& value);
    void setTitleBarTextColor(const QColor& value);
    // Takes both colours in one call, while each colour keeps its own property and change signal
    // for QML.
    void setTitleBarColors(const QColor& background, const QColor& text);

    bool isQmlUiLoaded() const { return m_qmlModuleInitialized; }
    // The QML user interface has been loaded.
    void setQmlUiLoaded() { onQmlModuleInitialized(); }

signals:
    void readyChanged();
    // Emitted by quit(). App doesn't end the process here, so without a connected receiver a quit
    // from QML has no effect. The same goes for restart() and restartAppRequested.
    void quitRequested();
    void activateRequested();
    void setMainWindowForegroundRequested();
    void createDownloadRequested();
    void showAboutRequested();
    void checkForUpdatesRequested();
    void showPreferencesRequested();
    void forceSetWindowForegroundRequested(QWindow* window);
    // From onDropped() the list holds at least one URL, as an empty drop is not announced.
    void urlsDropped(QList<QUrl> urls);
    // The ids are doubles because QML's numbers are. Whole numbers stay exact up to 2^53; above
    // that, neighbouring ids could become equal.
    void highlightDownloads(QList<double> ids);
    void selfTestRequested();
    void connectToRemoteAppRequested(QString remoteId);
    void rcServerManagerChanged();
    void showQuitConfirmation(QString message);
    void useDarkThemeChanged();
    void titleBarBackgroundColorChanged();
    void titleBarTextColorChanged();
    void disconnectFromRemoteAppRequested();
    void restartAppRequested();
    // The commands facade has been started; once per App.
    void commandsInitialized();
    // Emitted by importListOfUrlsFromFile() with the file name as it was given and the reader's
    // non-empty error text. No download request is made in that case.
    void importListOfUrlsFromFileFailed(QString file, QString errDesc);
    // The notify signal of two properties, testVersion and isSelfTestAvail.
    void testVersionChanged();
    void interfaceLanguageChanged();
    void systemThemeChanged();
    void quitRequiresConfirmationChanged();

public slots:
    // Just relays the window to whoever is connected; App keeps no window pointer of its own, so
    // the pointer has to be valid for the receivers at the time they run.
    void forceSetWindowForeground(QWindow* window) { emit forceSetWindowForegroundRequested(window); }
    void quit() { emit quitRequested(); }
    void restart() { emit restartAppRequested(); }
    void reportQuitConfirmationResult(bool confirmed);
    void onQmlModuleInitialized();
    void enableShowDonate(bool enable);
    void launchBuiltInWebBrowser() {}
    void openAppOsPermissionsSettings() {}
    void scanQrCodeWithAppUrlCall() {}
    void crashSelf();
    void checkSystemTheme();

    QString bytesAsText(qint64 bytes) const;
    QString speedAsText(qint64 speed) const;
    QString bytesProgressAsText(qint64 done, qint64 total, bool isShortFormat) const;

    // Takes the drop event as a plain QObject and reads it by property name, so this class needs
    // no knowledge of the event's type.
    void onDropped(QObject* drop);
    void pasteUrlsFromClipboard();
    void importListOfUrlsFromFile(const QString& file);
    QString linkIcon(const QUrl& link, const QString& downloadModuleUid, bool isLightTheme) const;
    void log(const QString& s);
    // Constant false, so QML code that depends on this notice takes its "not required" branch.
    bool app_securityNoticeRequired() const { return false; }
    QString systemDefaultDownloadPath() const;
    void launchSelfTest();
    void enableAutorun(bool enable);
    bool autorunEnabled() const;

    // This pair follows the separator of the engine's system, for paths that belong to the engine.
    // The two localEncodePath() and localDecodePath() methods below follow this computer instead.
    // Mixing the pairs gives wrong paths when engine and window run on different systems.
    QString toNativeSeparators(const QString& path) const;
    QString fromNativeSeparators(const QString& path) const;
    QString localEncodePath(const QString& path) const;
    QString localDecodePath(const QString& path) const;
    // Only web pages are opened; the addresses are settings.ini values.
    void openExternalLink(AbstractDownloadsUi::ExternalLink link);
    void openDownloadUrl(const QUrl& url);
    void openSystemDefaultAppsSettings() {}
    bool archiveAppDataFolder(const QString& outputFile, bool logsOnly);

    QString qtVersion() const;
    QString copyrightYears() const;
    // QML finds slots and properties by name at run time, so the spelling used here is part of the
    // interface. Renaming one still compiles but breaks the QML that calls it.
    int copytightFirstYear() const;
    int copytightLastYear() const;
    bool startHidden() const;
    bool isFreshInstall() const;
    // The default arguments let QML call this with two, three or four arguments. An n of -1 means
    // that the text has no number to choose a plural form by.
    QString my_BT_qsTranslate(const QString& context, const QString& sourceText,
                              const QString& disambiguation = QString(), int n = -1) const;

    // The log switches live in settings.ini and take effect at the next start.
    bool isLogDisabled() const;
    void setLogDisabled(bool value);
    bool isLogVerbocityLevelDebug() const;
    void setLogVerbocityLevelDebug(bool value);
    bool isLtAlertsLoggingEnabled() const;
    void setLtAlertsLoggingEnabled(bool value);
    bool isDownloadsManagementLoggingEnabled() const;
    void setDownloadsManagementLoggingEnabled(bool value);
    QString appqSettingsIniFilePath() const;
    int uiDefaultVersion() const;

private slots:
    // The parameters match confirmationRequested(bool, QString) of Sources::quitConfirmation. That
    // object is typed as a plain QObject, so the compiler can't check the match: change both
    // signatures together.
    void onAppQuitConfirmationRequested(bool forceSync, QString message);
    void initializeComponentsIfRequired();
    // The parameters mirror the desktop portal's SettingChanged signal: namespace, key and a value
    // wrapped in a D-Bus variant. The signal covers settings of many kinds, so group and key tell
    // which one has changed.
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool feature(AppFeatures::Feature f) const;
    AppAbstractUiFrontendAsyncLoadManager* loadManager() const;
    // May return null, and callers have to expect it: pasteUrlsFromClipboard() then does nothing.
    static QClipboard* applicationClipboard();
    // Both toNativeSeparators() and fromNativeSeparators() get the separator here. They have to
    // agree on it, or a path turned one way would not come back the other way.
    QChar engineSeparator() const;
    // Null means that no mapping applies, and callers then use the path as it is.
    const PortablePathsMapper* portablePathsMapper() const;
    void createChildren();
    void startCommandsIfReady();

    // Keeps the shared sources alive for as long as App lives. The weak and QPointer members
    // don't, so their objects can vanish while App is still running.
    Sources m_sources;
    // These child pointers start null, and their properties are CONSTANT: QML gets no signal when
    // one is filled in later. A child therefore has to be in place before QML first reads it, or a
    // binding may keep the null.
    CppQmlDownloads* m_downloads = nullptr;
    CppQmlTools* m_tools = nullptr;
    CppQmlSettings* m_settings = nullptr;
    CppQmlAppRc* m_rc = nullptr;
    CppQmlHiddenStrings* m_hstrings = nullptr;
    CppQmlNetworkAuth* m_networkAuth = nullptr;
    CppQmlIgnoreSslCertsErrors* m_ignoreSslCertsErrs = nullptr;
    CppQmlUiConfig* m_cfg = nullptr;
    CppQmlLocalizations* m_loc = nullptr;
    QtClipboardProxy* m_clipboard = nullptr;
    CppQmlIntegration* m_integration = nullptr;
    AbstractUiAppReview* m_appReview = nullptr;
    CppQmlAppThirdPartyLibsInfos* m_thirdPartyLibsInfos = nullptr;
    CppQmlKnownAntiviruses* m_knownAntiviruses = nullptr;
    CppQmlPlugins* m_plugins = nullptr;
    CppQmlAppPortableVersionCreator* m_portableVersionCreator = nullptr;
    CppQmlAppUserBugReporter* m_bugReporter = nullptr;
    // Typed as plain QObject because the factories in Sources return nothing more specific. App
    // knows the donate banner's slot by name alone, so a rename there isn't caught by the
    // compiler.
    QObject* m_donate = nullptr;
    QObject* m_selfTest = nullptr;
    QObject* m_updates = nullptr;
    QObject* m_remoteBanner = nullptr;
    CppQmlCommands* m_commands = nullptr;
    KnownLanguagesModel* m_knownLanguagesModel = nullptr;
    // Read through isQmlUiLoaded(). It is separate from m_componentsInitialized, as the QML load
    // and the set-up of the components are two different events.
    bool m_qmlModuleInitialized = false;
    bool m_componentsInitialized = false;
    // Unknown is also the value that stands for a desktop without a colour scheme, so it must not
    // be read as light.
    QtSystemTheme::Theme m_systemTheme = QtSystemTheme::Unknown;
    bool m_useDarkTheme = false;
    // A default-made QColor is invalid, not black. isValid() tells whether a colour has been set.
    QColor m_titleBarBackgroundColor;
    QColor m_titleBarTextColor;
};
