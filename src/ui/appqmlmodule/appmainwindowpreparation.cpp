#include "appmainwindowpreparation.h"

#include "appqmlmodule.h"
#include "qtapplogstream.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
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
// controls' style is chosen at their first import, so it is the shell's.
void importQtModules()
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(AppMainWindowPreparation::QtModulesImports) + "QtObject {}\n", QUrl());
    if (component.isError())
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: Qt's QML modules not prepared: " << component.errorString();
}

} // namespace

void AppMainWindowPreparation::prepareSoon(QObject* context)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, [] { prepare(); }, Qt::QueuedConnection);
}

void AppMainWindowPreparation::prepare()
{
    // Fonts and windows belong to the GUI thread of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QElapsedTimer timer;
    timer.start();
    AppQmlModule::addSystemShellFontsOnce();
    importQtModules();
    // The same check Qt Quick makes before its first window; Qt keeps the answer.
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL) {
        const bool threaded = QOpenGLContext::supportsThreadedOpenGL();
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: fonts, QML modules and OpenGL driver ready in " << timer.elapsed()
                        << " ms (threaded rendering " << (threaded ? "supported" : "not supported") << ")";
    }
}
