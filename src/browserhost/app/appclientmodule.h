#pragma once

#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractcomplexmodule.h"

class AppClientSettingsInitializer;
class AppClientSettingsWriter;
class AppCoreConfig;
class AppDataAccessHelper;
class AppRemoteFrontendClientModule;
class PortablePathsMapper;
class QtAppSettingsInMemoryManager;

// The host's link to the main program: the connection to its frontend
// server (which starts vlt when a request waits), a mirror of its settings,
// and its database for the times it does not run.
class AppClientModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    AppClientModule(QSharedPointer<AppCoreConfig> config, QSharedPointer<PortablePathsMapper> pathsMapper,
                    QObject* parent = nullptr);
    ~AppClientModule() override;

    static QString serverName();

    QSharedPointer<QtAppSettingsInMemoryManager> settings() const { return m_settings; }
    QSharedPointer<AppRemoteFrontendClientModule> frontendClient() const { return m_frontendClient; }
    QSharedPointer<AppClientSettingsInitializer> settingsInitializer() const { return m_initializer; }
    QSharedPointer<AppDataAccessHelper> dataAccess() const { return m_dataAccess; }

    bool isServerConnected() const;
    // No vlt beside the host.
    bool isAppNotInstalled() const;

    // For tests: where vlt lies and the uid its server must run as.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    void setRequiredServerUid(qint64 uid) { m_requiredUid = uid; }

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private:
    QString programFolder() const;

    QSharedPointer<AppCoreConfig> m_config;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<AppRemoteFrontendClientModule> m_frontendClient;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
    QSharedPointer<AppClientSettingsWriter> m_writer;
    QSharedPointer<IdCounter> m_requestIds;
    QSharedPointer<AppDataAccessHelper> m_dataAccess;
    QSharedPointer<AppClientSettingsInitializer> m_initializer;
    QString m_programFolder;
    qint64 m_requiredUid = -1;
};
