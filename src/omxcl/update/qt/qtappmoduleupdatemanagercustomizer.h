#pragma once

#include "update/qt/modulemanager.h"
#include "update/qt/moduleupdatemanagercustomizer.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class AbstractDownloadFactory;

// The class library's update policy on the web providers, the signed
// installer check and the two installers.
class QtAppModuleUpdateManagerCustomizer : public ModuleUpdateManagerCustomizer
{
public:
    QtAppModuleUpdateManagerCustomizer(QSharedPointer<AbstractDownloadFactory> downloadsEnvironment,
                                       const QString& adminServiceName, std::shared_ptr<ModuleManager> versionSource,
                                       const QString& updateCheckUrl, bool checkAppState, bool allowOnAppExit,
                                       bool appFolderWritable, const QString& downloadFolder,
                                       bool installIntoAppFolder, bool checkVersion);

    bool isAutoCheckAllowed() override { return true; }
    std::unique_ptr<BaseModuleUpdateChecker> updateChecker(update_initiator initiator, unsigned initiatorId) override;
    std::unique_ptr<ModuleUpdateDataRetriever> dataRetriever(const ModuleUpdateInfo* info) override;
    std::unique_ptr<ModuleUpdateDataChecker> dataChecker(const ModuleUpdateInfo* info,
                                                         ModuleUpdateDataRetriever* retriever) override;
    std::unique_ptr<ModuleUpdateInstallPrerequisitesChecker> installPrerequisitesChecker() override;
    std::unique_ptr<ModuleUpdateDataInstaller> installer(const ModuleUpdateInfo* info,
                                                         ModuleUpdateDataRetriever* retriever) override;

    virtual QString updateCheckUrl(update_initiator initiator, unsigned initiatorId);
    virtual QByteArray updateCheckData(update_initiator initiator, unsigned initiatorId);
    virtual void onUpdateCheckFinished(bool succeeded);

    QString downloadFolder() const { return m_downloadFolder; }
    static QStringList originators() { return {QStringLiteral("QtAppModuleUpdateManagerCustomizer")}; }
    // The per-user folder an empty download folder stands for, made 0700.
    static QString defaultDownloadFolder();
    // The service's expected uid, for tests of a service run as this user.
    void setAdminServiceUid(qint64 uid) { m_adminServiceUid = uid; }

private:
    QSharedPointer<AbstractDownloadFactory> m_downloadsEnvironment;
    QString m_adminServiceName;
    std::shared_ptr<ModuleManager> m_versionSource;
    QString m_updateCheckUrl;
    bool m_checkAppState;
    bool m_allowOnAppExit;
    bool m_appFolderWritable;
    bool m_installerWait = true;
    QString m_downloadFolder;
    bool m_installIntoAppFolder;
    bool m_checkVersion;
    std::atomic<int> m_initiator{0};
    std::atomic<unsigned> m_initiatorId{0};
    qint64 m_adminServiceUid = 0;
};
