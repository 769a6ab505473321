#include "cppqmlapp.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QQmlEngine>

#include "app/cppqmlurllistfile.h"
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

void registerEnumsOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString reason = QStringLiteral("Error: only enums");
    qmlRegisterUncreatableMetaObject(AppFeatures::staticMetaObject, "org.veltrane.vlt.appfeatures", 1, 0,
                                     "AppFeatures", reason);
    qmlRegisterUncreatableMetaObject(QtSystemTheme::staticMetaObject, "org.veltrane.vlt.qtsystemtheme", 1, 0,
                                     "QtSystemTheme", reason);
    if (!QMetaType::fromName("AppFeatures::Feature").isValid())
        qRegisterMetaType<AppFeatures::Feature>("AppFeatures::Feature");
    if (!QMetaType::fromName("QtSystemTheme::Theme").isValid())
        qRegisterMetaType<QtSystemTheme::Theme>("QtSystemTheme::Theme");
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
    m_tools = tracked(new CppQmlTools(this), "CppQmlTools");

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

    if (m_sources.quitConfirmation) {
        connect(m_sources.quitConfirmation, SIGNAL(confirmationRequested(bool, QString)), this,
                SLOT(onAppQuitConfirmationRequested(bool, QString)));
    }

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
    return m_sources.hasFeature && m_sources.hasFeature(f);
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
