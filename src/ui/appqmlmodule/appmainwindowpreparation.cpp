#include "appmainwindowpreparation.h"

#include "appqmlmodule.h"
#include "qtapplogstream.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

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
    // The same check Qt Quick makes before its first window; Qt keeps the answer.
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL) {
        const bool threaded = QOpenGLContext::supportsThreadedOpenGL();
        OMX_LOG_DEFAULT << "[AppMainWindowPreparation]: fonts and OpenGL driver ready in " << timer.elapsed()
                        << " ms (threaded rendering " << (threaded ? "supported" : "not supported") << ")";
    }
}
