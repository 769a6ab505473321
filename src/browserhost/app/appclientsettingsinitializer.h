#pragma once

#include <QObject>
#include <QSharedPointer>

class AppDataAccessHelper;
class AppRemoteFrontendClientModule;
class QtAppSettingsInMemoryManager;

// Says when the settings mirror holds the main program's settings: once the
// connection's "settings" part is ready, or once the mirror was filled from
// the main program's database on request.
class AppClientSettingsInitializer : public QObject
{
    Q_OBJECT
public:
    AppClientSettingsInitializer(QSharedPointer<AppRemoteFrontendClientModule> frontendClient,
                                 QSharedPointer<QtAppSettingsInMemoryManager> settings,
                                 QSharedPointer<AppDataAccessHelper> dataAccess, QObject* parent = nullptr);

    bool isInitialized() const { return m_initialized; }

signals:
    void settingsInitialized();

public slots:
    void initializeSettings();
    void onLxIpcSettingsReadyStateChanged(bool isReady);

private:
    void markInitialized();

    QSharedPointer<AppRemoteFrontendClientModule> m_frontendClient;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
    QSharedPointer<AppDataAccessHelper> m_dataAccess;
    bool m_initialized = false;
};
