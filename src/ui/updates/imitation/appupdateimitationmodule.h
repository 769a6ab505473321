#pragma once

#include <QSharedPointer>

#include "appupdateimitationmanager.h"
#include "appupdatecheckimitationmanager.h"
#include "app/qt/qtabstractmodule.h"

class AppUpdatesModule;
class AppUpdatesParcelManager;

// "UpdatesImitation": about once a day, while automatic checks are off, the
// update-check request goes out all the same; nothing is offered from it.
class AppUpdateImitationModule : public QtAbstractModule
{
    Q_OBJECT
public:
    struct Sources
    {
        QSharedPointer<AppUpdatesModule> updatesModule;
        AppUpdateImitationManager::Sources imitation;
        AppUpdateCheckImitationManager::Sources checks;
    };

    explicit AppUpdateImitationModule(Sources sources, QObject* parent = nullptr);
    ~AppUpdateImitationModule() override;

    void initialize(bool init) override;

    QSharedPointer<StatsToSendWithAutoUpdate> stats;
    QSharedPointer<AppUpdateImitationManager> imitationManager;
    QSharedPointer<AppUpdatesParcelManager> parcelManager;
    QSharedPointer<AppUpdateCheckImitationManager> checkImitationManager;

private:
    Sources m_sources;
};
