#pragma once

#include "update/qt/moduleupdatedatainstaller.h"
#include "update/qt/toperationprogress.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class QtAppModuleUpdateDataAsExecutableInstaller;

// Asks the admin service to check and run the installer ("update_app"); when
// the service cannot be used, fails or runs the installer directly.
class QtAppModuleUpdateDataAsExecutableInstaller2 : public ModuleUpdateDataInstaller, public OperationProgress
{
public:
    QtAppModuleUpdateDataAsExecutableInstaller2(const QString& serverName, const std::string& installerPath,
                                                const std::string& installParameters, bool wait, bool serviceRequired);
    ~QtAppModuleUpdateDataAsExecutableInstaller2() override;

    bool install() override;
    std::shared_ptr<OperationProgress> progress() const override;
    std::string errorText() const override;
    bool restartRequired() const override;
    bool abort() override;

    bool serviceRequired() const { return m_serviceRequired; }
    // The uid the service must run as (the system's, 0, unless a test says).
    void setExpectedServerUid(qint64 uid) { m_expectedServerUid = uid; }
    // How long each wait for the result lasts between abort checks.
    void setResultWaitMs(int ms) { m_resultWaitMs = ms; }
    void setConnectWaitMs(int ms) { m_connectWaitMs = ms; }

private:
    std::shared_ptr<QtAppModuleUpdateDataAsExecutableInstaller> fallback() const;

    QString m_serverName;
    std::string m_installerPath;
    std::string m_installParameters;
    bool m_wait;
    bool m_serviceRequired;
    qint64 m_expectedServerUid = 0;
    int m_resultWaitMs = 1000;
    int m_connectWaitMs = 30000;
    mutable std::mutex m_mutex;
    std::shared_ptr<QtAppModuleUpdateDataAsExecutableInstaller> m_fallback;
    std::string m_errorText;
    std::atomic<bool> m_abortRequested{false};
};
