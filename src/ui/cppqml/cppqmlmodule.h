#pragma once

#include <QSharedPointer>
#include <QString>

#include "app/qt/qtabstractmodule.h"
#include "cppqmlapp.h"

class RestrictedCppQmlApp;

// The module "CppQml": makes the facade App, and the restricted view Appr,
// reachable from QML and forwards the requests App makes of the program.
class CppQmlModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit CppQmlModule(QObject* parent = nullptr);
    explicit CppQmlModule(const CppQmlApp::Sources& sources, QObject* parent = nullptr);
    // The singletons App and Appr (which hand out the objects of the module
    // that is initialized, null before) and the app's types, for QML.
    static void registerQmlTypes();
    ~CppQmlModule() override;

    // Null once the module has been de-initialised.
    CppQmlApp* app() const { return m_app.data(); }
    RestrictedCppQmlApp* appr() const { return m_appr.data(); }
    void notifyQmlUiLoaded()
    {
        if (m_app)
            m_app->onQmlModuleInitialized();
    }

public slots:
    void initialize(bool init) override;

signals:
    void shutdownRequested();
    void selfTestRequested();
    void connectToRemoteAppRequested(QString remoteId);
    void restartAppRequested();

private:
    // The module assembly connects to App's signals before initialisation, so
    // App is made with the module and only registered in initialize(true).
    QSharedPointer<CppQmlApp> m_app;
    QSharedPointer<RestrictedCppQmlApp> m_appr;
};
