/*
 * Publishes the module's App and Appr objects to QML as singletons and relays App's requests to
 * the program as the module's own signals. App is built in the constructor; initialize(true)
 * stores it behind the static pointers that the singleton providers read, connects it and builds
 * Appr on top of it. initialize(false) releases both, and the static pointers turn null by
 * themselves once the objects are destroyed. Nothing rebuilds App, so a later initialize(true) on
 * the same module finds it null and only toggles the running state and logs.
 */
#include "cppqmlmodule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

#include "app/qt/qtqobjectstracker.h"
#include "app/restrictedcppqmlapp.h"
#include "qtapplogstream.h"

namespace {

// What the QML singleton providers hand out; null once the object is gone.
QPointer<CppQmlApp>& currentApp()
{
    static QPointer<CppQmlApp> app;
    return app;
}

QPointer<RestrictedCppQmlApp>& currentAppr()
{
    static QPointer<RestrictedCppQmlApp> appr;
    return appr;
}

void registerSingletonsOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The lambda looks the pointer up when an engine asks for the singleton, so the types can be
    // registered before the module has an App to hand out.
    const auto appProvider = [](QQmlEngine*, QJSEngine*) -> QObject* { return currentApp().data(); };
    qmlRegisterSingletonType<CppQmlApp>("org.veltrane.vlt", 1, 0, "App", appProvider);
    qmlRegisterSingletonType<CppQmlApp>("CppQml", 1, 0, "App", appProvider);
    qmlRegisterSingletonType<RestrictedCppQmlApp>(
        "org.veltrane.vlt", 1, 0, "Appr", [](QQmlEngine*, QJSEngine*) -> QObject* { return currentAppr().data(); });
}

} // namespace

void CppQmlModule::registerQmlTypes()
{
    registerSingletonsOnce();
    CppQmlApp::registerQmlTypes();
}

CppQmlModule::CppQmlModule(QObject* parent) : CppQmlModule(CppQmlApp::Sources{}, parent) {}

CppQmlModule::CppQmlModule(const CppQmlApp::Sources& sources, QObject* parent)
    : QtAbstractModule(parent), m_app(new CppQmlApp(sources))
{
    setObjectName(QStringLiteral("CppQml"));
}

CppQmlModule::~CppQmlModule() = default;

void CppQmlModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[CppQmlModule]: initialize(" << int(init) << ") started";
    if (init && m_app) {
        currentApp() = m_app.data();
        // An engine owns what a singleton provider returns unless told otherwise; without this it
        // would delete App while m_app still holds it.
        QQmlEngine::setObjectOwnership(m_app.data(), QQmlEngine::CppOwnership);
        connect(m_app.data(), &CppQmlApp::quitRequested, this, &CppQmlModule::shutdownRequested);
        connect(m_app.data(), &CppQmlApp::selfTestRequested, this, &CppQmlModule::selfTestRequested);
        connect(m_app.data(), &CppQmlApp::connectToRemoteAppRequested, this,
                &CppQmlModule::connectToRemoteAppRequested);
        connect(m_app.data(), &CppQmlApp::restartAppRequested, this, &CppQmlModule::restartAppRequested);
        // QCoreApplication itself has no such signal, so the meta-object is asked first and the
        // connection is made by name; without the signal the link is skipped.
        if (QCoreApplication::instance() && QCoreApplication::instance()->metaObject()->indexOfSignal(
                                                "activateMainWindowRequested()") >= 0) {
            connect(QCoreApplication::instance(), SIGNAL(activateMainWindowRequested()), m_app.data(),
                    SIGNAL(activateRequested()));
        }
        m_appr.reset(new RestrictedCppQmlApp(m_app));
        if (auto tracker = QtQObjectsTracker::instance())
            tracker->registerObject(m_appr.data(), "RestrictedCppQmlApp");
        currentAppr() = m_appr.data();
        QQmlEngine::setObjectOwnership(m_appr.data(), QQmlEngine::CppOwnership);
        registerSingletonsOnce();
    } else if (!init) {
        // Appr holds App, so App goes no earlier.
        m_appr.reset();
        m_app.reset();
    }
    OMX_LOG_DEFAULT << "[CppQmlModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
