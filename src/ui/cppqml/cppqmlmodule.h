#pragma once

#include <QString>

#include "app/qt/qtabstractmodule.h"
#include "cppqmlapp.h"

// The module "CppQml": registers the facade object App for the QML user
// interface and forwards the requests it makes of the whole program.
class CppQmlModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit CppQmlModule(QObject* parent = nullptr);
    ~CppQmlModule() override;

    CppQmlApp* app() const { return m_app; }
    void notifyQmlUiLoaded() { m_app->setQmlUiLoaded(); }

public slots:
    void initialize(bool init) override;

signals:
    void shutdownRequested();
    void selfTestRequested();
    void connectToRemoteAppRequested(QString remoteId);
    void restartAppRequested();

private:
    CppQmlApp* m_app;
};
