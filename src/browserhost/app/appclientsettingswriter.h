#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtstringspairvector.h"

class AppDataAccessHelper;
class AppRemoteFrontendClientModule;
class QtAppSettingsInMemoryManager;

// Writes the mirror's changes into the main program's database while the
// main program is not connected; while it is, the "settings" part carries them.
class AppClientSettingsWriter : public QObject
{
    Q_OBJECT
public:
    AppClientSettingsWriter(QSharedPointer<AppRemoteFrontendClientModule> frontendClient,
                            QSharedPointer<QtAppSettingsInMemoryManager> settings,
                            QSharedPointer<AppDataAccessHelper> dataAccess, QObject* parent = nullptr);

public slots:
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);
    void onSettingsResetToDefaults();

private:
    bool isServerConnected() const;

    QSharedPointer<AppRemoteFrontendClientModule> m_frontendClient;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
    QSharedPointer<AppDataAccessHelper> m_dataAccess;
};
