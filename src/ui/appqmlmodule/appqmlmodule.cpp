/*
 * Runs the QML interface: start() applies settings that must precede the window, takes or makes
 * the engine, fills it with image providers and context, loads the main file and then shows or
 * hides its window. stop() undoes this and also serves the destructor. The application object from
 * the QML types module is the link between both sides: its signals raise the window and recolour
 * the title bar. A load without a root object ends the start early, with the collected QML
 * warnings as the error text.
 */
#include "appqmlmodule.h"
#include "appmainwindowpreparation.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QWindow>
#include <atomic>
#include <ctime>
#include <memory>

#include "app/qt/qtqobjectstracker.h"
#include "appcommandline.h"
#include "appmiscdata.h"
#include "appnetworkproxysettingsapply.h"
#include "appqsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "core/appqmlengine.h"
#include "cppqmlmodule.h"
#include "qtapplogstream.h"
#include "qtmousetracker.h"
#include "registercppqmlintegrationtypes.h"
#include "registercppqmlcontrols.h"
#include "cppqmlimageproviders.h"
#include "qrcodeimageprovider.h"
#include "models/abstractuidownloadsmodel.h"
#include "modules/appabstractuifrontendmodule.h"
#include "qtwindowattributes.h"

const QUrl AppQmlModule::BuiltInMainUrl(QStringLiteral("qrc:/qml_ui/desktop/main.qml"));

// The two remote control modules are held weakly, so this module does not prolong their lives as
// it does for the first three.
AppQmlModule::AppQmlModule(QSharedPointer<AppCore> appCore, QSharedPointer<CppQmlModule> cppQml,
                           QSharedPointer<QtAbstractModule> frontend, QWeakPointer<QtAbstractModule> remoteControlCore,
                           QWeakPointer<QtAbstractModule> remoteControlServer, QObject* parent)
    : QtAbstractModule(parent),
      m_appCore(std::move(appCore)),
      m_cppQml(std::move(cppQml)),
      m_frontend(std::move(frontend)),
      m_remoteControlCore(std::move(remoteControlCore)),
      m_remoteControlServer(std::move(remoteControlServer))
{
}

AppQmlModule::~AppQmlModule()
{
    stop();
}

// An empty or invalid URL means the built-in page. The scheme is compared in lower case; anything
// but file and qrc, such as http, is logged and replaced by the built-in page too.
QUrl AppQmlModule::mainQmlUrl(const QUrl& requested)
{
    if (!requested.isValid() || requested.isEmpty())
        return BuiltInMainUrl;
    const QString scheme = requested.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
        return requested;
    OMX_LOG_DEFAULT << "[AppQmlModule]: only file: and qrc: QML files load; " << requested.scheme()
                    << ": URL replaced by the built-in page";
    return BuiltInMainUrl;
}

// Returns how many files the font database accepted, not how many were found: addApplicationFont
// gives -1 for a file it cannot load.
int AppQmlModule::addShellFonts(const QString& folder)
{
    int added = 0;
    const QStringList files = QDir(folder).entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("Inter-*.ttf")}, QDir::Files);
    for (const QString& file : files)
        if (QFontDatabase::addApplicationFont(QDir(folder).filePath(file)) >= 0)
            ++added;
    if (!added)
        OMX_LOG_DEFAULT << "[AppQmlModule]: no font files of the Inter family in " << folder
                        << "; the interface uses the default font";
    return added;
}

void AppQmlModule::addSystemShellFontsOnce()
{
    // The static's initializer runs once per process, so the call in start() costs nothing when
    // the window's preparation has already added the fonts.
    static const int added = addShellFonts(QStringLiteral("/usr/share/fonts/opentype/inter"));
    Q_UNUSED(added)
}

QStringList AppQmlModule::shellFiles()
{
    const QString root = QStringLiteral(":/qml_ui/");
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    // The paths lose the root prefix: ":/qml_ui/desktop/main.qml" becomes "desktop/main.qml".
    while (it.hasNext())
        files << it.next().mid(root.size());
    return files;
}

// Null before the start, after stop(), and whenever the engine has no main window, so callers have
// to check.
QWindow* AppQmlModule::mainWindow() const
{
    return m_engine ? m_engine->mainWindow() : nullptr;
}

void AppQmlModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppQmlModule]: initialize(" << int(init) << ") started";
    if (init)
        start();
    else
        stop();
    OMX_LOG_DEFAULT << "[AppQmlModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

// Moves a zoom saved for the next start into the active setting, then zeroes the scheduled one so
// that it applies once. With scheduledZoom 1.5, zoom becomes 1.5; a value of 0.8 is below the
// limit of 1.0 and changes nothing. The second pair works alike from 0.3 up. It runs before the
// QML files load, so they meet the new values.
void AppQmlModule::applyScheduledZoom()
{
    const auto settings = m_appCore->coreHelper()->qsettings();
    if (!settings)
        return;
    QSettings& ini = *settings;
    const double zoom = ini.value(QStringLiteral("scheduledZoom"), 0).toDouble();
    if (zoom >= 1.0) {
        ini.setValue(QStringLiteral("zoom"), zoom);
        ini.setValue(QStringLiteral("scheduledZoom"), 0);
    }
    const double zoom2 = ini.value(QStringLiteral("scheduledZoom2"), 0).toDouble();
    if (zoom2 >= 0.3) {
        ini.setValue(QStringLiteral("zoom2"), zoom2);
        ini.setValue(QStringLiteral("scheduledZoom2"), 0);
    }
}

void AppQmlModule::start()
{
    const auto coreHelper = m_appCore->coreHelper();
    // This is the default for text items created later, so it has to be set before any QML is
    // loaded.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    applyScheduledZoom();
    m_proxySettingsApply = makeTrackedQObject<AppNetworkProxySettingsApply>(coreHelper->settingsManager());
    // The window's preparation may have imported the controls with it already;
    // setting it again then only prints an error.
    if (QQuickStyle::name() != QLatin1String("Fusion"))
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const QUrl mainUrl = mainQmlUrl(coreHelper->commandLine()->qmlUiUrl());
    m_mouseTracker = makeTrackedQObject<QtMouseTracker>();
    QtMouseTracker::setInstance(m_mouseTracker.data());
    registerCppQmlIntegrationTypes();
    registerCppQmlControls();

    addSystemShellFontsOnce();
    // The prepared engine is handed over once; without a preparation, or on a second start, the
    // result is null and a new engine is made.
    m_engine = AppMainWindowPreparation::takeEngine();
    if (!m_engine)
        m_engine = std::make_unique<AppQmlEngine>();
    // Set before load(), so that the main file can already read the list while its bindings are
    // first evaluated.
    m_engine->rootContext()->setContextProperty(QStringLiteral("qmlShellFiles"), shellFiles());
    CppQmlImageProviders::Sources images;
    images.fileIcons = coreHelper->filesAssociatedIconsAsPreviews();
    // The cast gives null when the frontend is another kind of module; the previews source then
    // keeps its default.
    if (const auto frontend = m_frontend.objectCast<AppAbstractUiFrontendModule>())
        images.previews = frontend->m_itemsPreviewsProvider;
    images.qsettings = coreHelper->qsettings();
    images.rcIdentity = m_cppQml->app()->rcIdentityKeeper();
    images.rcServer = m_cppQml->app()->rcServerManager();
    QrCodeImageProvider* qrCode = CppQmlImageProviders::addTo(m_engine.get(), images);
    CppQmlApp* app = m_cppQml->app();
    // The engine owns the provider: the connection goes with it.
    connect(app, &CppQmlApp::rcServerManagerChanged, m_engine.get(),
            [qrCode, app] { qrCode->setServer(app->rcServerManager()); });
    connect(app, &CppQmlApp::forceSetWindowForegroundRequested, m_engine.get(),
            &AppQmlEngine::forceSetWindowForeground);
    connect(app, &CppQmlApp::activateRequested, m_engine.get(), &AppQmlEngine::forceSetMainWindowForeground);
    m_warnings.clear();
    // Collects warnings only for the duration of load(): the direct connection appends them as
    // they are emitted, and the disconnect after it keeps later runtime warnings out of the
    // failure text.
    const auto warnings = connect(m_engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError>& list) {
        for (const QQmlError& error : list)
            if (!error.toString().isEmpty())
                m_warnings.append(error.toString());
    }, Qt::DirectConnection);
    m_engine->load(mainUrl);
    disconnect(warnings);
    // The list's later rows were made while the window was; its first frame
    // shows the figures read from all of them.
    if (const auto frontend = m_frontend.objectCast<AppAbstractUiFrontendModule>(); frontend && frontend->m_downloadsModel)
        frontend->m_downloadsModel->finishRows();

    // The engine's load() returns nothing, so an empty root list is the sign of failure. The
    // fallback line makes sure that the error names the file even when no warning came.
    if (m_engine->rootObjects().isEmpty()) {
        // The errors are the failure's text, one per line, on standard error too.
        if (m_warnings.isEmpty())
            m_warnings.append(mainUrl.toString() + QStringLiteral(": no root object"));
        QString text = tr("QML load failure.");
        if (!m_warnings.isEmpty())
            text += QLatin1Char('\n') + m_warnings.join(QLatin1Char('\n'));
        setInitFailed(true, AbstractError(1, "GenericError", OMX_SOURCE, text.toStdString()), false);
        OMX_LOG_DEFAULT << "[AppQmlModule]: QML load failure. " << m_warnings.join(QStringLiteral(";;; "));
        return;
    }
    QWindow* window = mainWindow();
    if (!window)
        return;
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        // The start as a user sees it: the first frame on the monotonic clock,
        // which a start-up measure compares with the moment it started vlt.
        auto logged = std::make_shared<std::atomic_bool>(false);
        // With threaded rendering frameSwapped comes from the render thread, and the direct
        // connection runs the lambda there, hence the atomic flag. exchange() returns false for
        // the first frame only, so later frames leave at once.
        connect(quick, &QQuickWindow::frameSwapped, quick, [logged] {
            if (logged->exchange(true))
                return;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Whole milliseconds: 12 s and 345678901 ns give 12000 + 345 = 12345.
            OMX_LOG_DEFAULT << "[AppQmlModule]: the main window's first frame at monotonic "
                            << qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 << " ms";
        }, Qt::DirectConnection);
    }
    // A theme switch may change all three properties in a row; the slot compares the values with
    // those last applied, so a signal without a real difference does nothing.
    connect(app, &CppQmlApp::useDarkThemeChanged, this, &AppQmlModule::applySystemColorsTheme);
    connect(app, &CppQmlApp::titleBarBackgroundColorChanged, this, &AppQmlModule::applySystemColorsTheme);
    connect(app, &CppQmlApp::titleBarTextColorChanged, this, &AppQmlModule::applySystemColorsTheme);
    applySystemColorsTheme();
    const auto miscData = coreHelper->miscData();
    auto noteShown = [miscData](bool visible) {
        if (visible && miscData)
            miscData->setMainWindowLastTimeShown(QDateTime::currentDateTimeUtc());
    };
    // Connected after the first colouring, whose hide and show therefore leave the time alone; a
    // later recolouring of a visible window does update it.
    connect(window, &QWindow::visibleChanged, this, noteShown);
    // The shell restores the window's state itself; a hidden start wins over it,
    // and a main file that leaves its window hidden still gets it shown.
    if (app->startHidden())
        window->hide();
    else if (!window->isVisible())
        window->show();
    // A window that became visible during load() sent its signal before the connection above, so
    // its time is noted here.
    if (window->isVisible())
        noteShown(true);
}

// Can run repeatedly, as the destructor calls it after a normal deinitialization: each reset of an
// empty pointer does nothing.
void AppQmlModule::stop()
{
    // App may be released already when the module goes at the end of the run.
    if (m_cppQml && m_cppQml->app())
        disconnect(m_cppQml->app(), nullptr, this, nullptr);
    // A window made by a later start has no attributes yet, so the remembered colours must not
    // suppress the first call for it.
    m_colorsApplied = false;
    m_mouseTracker.reset();
    m_engine.reset();
    m_proxySettingsApply.reset();
}

void AppQmlModule::applySystemColorsTheme()
{
    const CppQmlApp* app = m_cppQml->app();
    if (m_colorsApplied && app->useDarkTheme() == m_darkTheme && app->titleBarBackgroundColor() == m_titleBarBackground
        && app->titleBarTextColor() == m_titleBarText)
        return;
    // Checked before the values are remembered: a call without a window leaves them as they were,
    // and the next call tries again.
    QWindow* window = mainWindow();
    if (!window)
        return;
    m_colorsApplied = true;
    m_darkTheme = app->useDarkTheme();
    m_titleBarBackground = app->titleBarBackgroundColor();
    m_titleBarText = app->titleBarTextColor();
    bool applied = QtWindowAttributes::set(window, QtWindowAttributes::DarkMode, m_darkTheme ? 1 : 0)
                == QtWindowAttributes::Ok;
    // The older attribute is tried only when the system refuses the current one.
    if (!applied)
        applied = QtWindowAttributes::set(window, QtWindowAttributes::DarkModeOld, m_darkTheme ? 1 : 0)
               == QtWindowAttributes::Ok;
    // The call stands left of the || so that it is made even when an earlier attribute was
    // accepted; the other order would skip it. The result is true if at least one attribute was
    // taken.
    applied = (QtWindowAttributes::set(window, QtWindowAttributes::CaptionColor,
                                       QtWindowAttributes::colorValue(m_titleBarBackground))
               == QtWindowAttributes::Ok)
           || applied;
    applied = (QtWindowAttributes::set(window, QtWindowAttributes::TextColor,
                                       QtWindowAttributes::colorValue(m_titleBarText))
               == QtWindowAttributes::Ok)
           || applied;
    // Only a frame that took new attributes is drawn again.
    if (applied && window->isVisible()) {
        window->hide();
        window->show();
    }
}
