#include "cppqmlapp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QQmlEngine>

#include "app/cppqmlurllistfile.h"
#include "app/qt/qtqobjectstracker.h"
#include "appurlcallprocessor.h"
#include "commands/cppqmlcommands.h"
#include "commands/cppqmlhiddenstrings.h"
#include "commands/cppqmluiconfig.h"
#include "downloads/cppqmldownloads.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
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

    if (m_sources.quitConfirmation) {
        connect(m_sources.quitConfirmation, SIGNAL(confirmationRequested(bool, QString)), this,
                SLOT(onAppQuitConfirmationRequested(bool, QString)));
    }

    m_commands = tracked(new CppQmlCommands(m_sources.rcClient, m_sources.urlCallProcessor, this), "CppQmlCommands");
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
QObject* CppQmlApp::hstrings() const { return m_hstrings; }
QObject* CppQmlApp::networkAuth() const { return m_networkAuth; }
QObject* CppQmlApp::ignoreSslCertsErrs() const { return m_ignoreSslCertsErrs; }
QObject* CppQmlApp::cfg() const { return m_cfg; }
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
