#include "appmainwindowpreparation.h"

#include "appqmlfilespreloader.h"
#include "appqmlmodule.h"
#include "core/appqmlengine.h"
#include "cppqmlmodule.h"
#include "qtapplogstream.h"
#include "registercppqmlcontrols.h"
#include "registercppqmlintegrationtypes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

const char* const AppMainWindowPreparation::QtModulesImports =
    "import QtQml\nimport QtQml.Models\nimport QtQuick\nimport QtQuick.Window\nimport QtQuick.Layouts\n"
    "import QtQuick.Controls\nimport QtQuick.Controls.Fusion.impl\nimport QtQuick.Dialogs\nimport QtQuick.Shapes\n"
    "import Qt.labs.settings\nimport Qt5Compat.GraphicalEffects\n";

namespace {

// A throwaway engine imports the modules: what stays is per process. The
// controls' style is chosen at their first import, so it is the shell's. The
// window's engine imports them again with the shell's files, yet the window's
// first page takes 15 to 20 ms less of the main thread with this done first.
void importQtModules()
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(AppMainWindowPreparation::QtModulesImports) + "QtObject {}\n", QUrl());
    if (component.isError())
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: Qt's QML modules not prepared: " << component.errorString();
}

QPointer<AppQmlEngine>& preparedEngine()
{
    static QPointer<AppQmlEngine> engine;
    return engine;
}

// The shell's own files, the main window's first.
QList<QUrl> shellQmlUrls()
{
    QList<QUrl> urls{AppQmlModule::BuiltInMainUrl};
    for (const QString& name : AppQmlModule::shellFiles()) {
        const QUrl url(QStringLiteral("qrc:/qml_ui/") + name);
        if (name.endsWith(QLatin1String(".qml")) && url != AppQmlModule::BuiltInMainUrl
            && (name.startsWith(QLatin1String("desktop/")) || name.startsWith(QLatin1String("common/"))))
            urls.append(url);
    }
    return urls;
}

// The program's own QML types are registered first: a file importing a
// module that does not exist yet would keep that error.
void prepareEngine(QObject* owner)
{
    CppQmlModule::registerQmlTypes();
    registerCppQmlIntegrationTypes();
    registerCppQmlControls();
    delete preparedEngine().data();
    auto* engine = new AppQmlEngine(owner);
    new AppQmlFilesPreloader(engine, shellQmlUrls(), engine);
    preparedEngine() = engine;
}

} // namespace

void AppMainWindowPreparation::prepareSoon(QObject* context)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, [context] { prepare(context); }, Qt::QueuedConnection);
}

std::unique_ptr<AppQmlEngine> AppMainWindowPreparation::takeEngine()
{
    AppQmlEngine* engine = preparedEngine().data();
    preparedEngine().clear();
    if (!engine)
        return nullptr;
    if (auto* preloader = engine->findChild<AppQmlFilesPreloader*>(QString(), Qt::FindDirectChildrenOnly)) {
        preloader->stop();
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: the window's engine had " << preloader->loadedCount()
                        << " of the shell's files loaded";
    }
    engine->setParent(nullptr);
    return std::unique_ptr<AppQmlEngine>(engine);
}

void AppMainWindowPreparation::prepare(QObject* engineOwner)
{
    // Fonts and windows belong to the GUI thread of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QElapsedTimer timer;
    timer.start();
    AppQmlModule::addSystemShellFontsOnce();
    importQtModules();
    if (engineOwner)
        prepareEngine(engineOwner);
    // The same check Qt Quick makes before its first window; Qt keeps the answer.
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL) {
        const bool threaded = QOpenGLContext::supportsThreadedOpenGL();
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: fonts, QML modules and OpenGL driver ready in " << timer.elapsed()
                        << " ms (threaded rendering " << (threaded ? "supported" : "not supported") << ")";
    }
}
