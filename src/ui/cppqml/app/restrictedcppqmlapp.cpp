/*
 * Passes two values of the full app object on to QML and shares its ownership, so that object
 * lives at least as long.
 */
#include "app/restrictedcppqmlapp.h"

#include "cppqmlapp.h"

RestrictedCppQmlApp::RestrictedCppQmlApp(QSharedPointer<CppQmlApp> app, QObject* parent)
    : QObject(parent), m_app(std::move(app))
{
}

RestrictedCppQmlApp::~RestrictedCppQmlApp() = default;

QObject* RestrictedCppQmlApp::remoteBanner() const
{
    return m_app->remoteBanner();
}

QString RestrictedCppQmlApp::serverCommonGetParameters() const
{
    return m_app->serverCommonGetParameters();
}
