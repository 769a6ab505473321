#pragma once

#include "update/qt/modulemanager.h"

#include <QObject>
#include <QString>
#include <atomic>

// The application as the update library sees it: tells whether it quits and
// turns the library's shutdown requests into a signal.
class QtAppModuleManager : public QObject, public ModuleManager
{
    Q_OBJECT
public:
    QtAppModuleManager(const QString& name, const QString& version, QObject* parent = nullptr);
    ~QtAppModuleManager() override;

    bool isAppShuttingDown() const override;
    bool requestShutdown(int mode, bool byUser) override;
    bool isUpdateInstallDeferred() const override;
    std::string version() const override;
    std::string name() const override;

signals:
    void shutdownRequested(bool restart, bool byUser);

public slots:
    void onAppAboutToQuit();

private:
    QString m_name;
    QString m_version;
    std::atomic<bool> m_appShuttingDown{false};
};
