#include "cppqmlmodule.h"

#include <QQmlEngine>

#include "qtapplogstream.h"

CppQmlModule::CppQmlModule(QObject* parent) : QtAbstractModule(parent), m_app(new CppQmlApp(this))
{
    setObjectName(QStringLiteral("CppQml"));
}

CppQmlModule::~CppQmlModule() = default;

void CppQmlModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[CppQmlModule]: initialize(" << int(init) << ") started";
    if (init) {
        QQmlEngine::setObjectOwnership(m_app, QQmlEngine::CppOwnership);
        qmlRegisterSingletonInstance("CppQml", 1, 0, "App", m_app);
    }
    OMX_LOG_DEFAULT << "[CppQmlModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
