#pragma once

#include "update/qt/qtappmoduleupdatemanagercustomizer.h"

#include <QSharedPointer>

class AppServerQueryHelper;
class StatsToSendWithAutoUpdate;

// The whole program's update policy: the check address carries the
// instance's query and statistics, and a check that got through tells the
// statistics so.
class WholeAppModuleUpdateManagerCustomizer : public QtAppModuleUpdateManagerCustomizer
{
public:
    static constexpr const char* AdminServiceName = "1617A0A5-A727-4999-A0B6-B91188BE0F91";
    static constexpr const char* DownloadFolderId = "526B319D-117D-48CD-96F0-CDC9479C66CD";

    WholeAppModuleUpdateManagerCustomizer(QSharedPointer<AbstractDownloadFactory> downloadsEnvironment,
                                          const QString& adminServiceName,
                                          std::shared_ptr<ModuleManager> versionSource, bool appFolderWritable,
                                          QSharedPointer<AppServerQueryHelper> queryHelper,
                                          QSharedPointer<StatsToSendWithAutoUpdate> stats, bool portable);

    // The per-user cache folder, the fixed id, the module's name.
    static QString downloadFolderFor(const QString& moduleName);

    QString updateCheckUrl(update_initiator initiator, unsigned initiatorId) override;
    QByteArray updateCheckData(update_initiator initiator, unsigned initiatorId) override;
    void onUpdateCheckFinished(bool succeeded) override;

private:
    QSharedPointer<AppServerQueryHelper> m_queryHelper;
    QSharedPointer<StatsToSendWithAutoUpdate> m_stats;
    bool m_portable;
};
