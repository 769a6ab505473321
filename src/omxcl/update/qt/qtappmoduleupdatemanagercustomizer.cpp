#include "update/qt/qtappmoduleupdatemanagercustomizer.h"

#include "inet/qt/download/abstractdownloadfactory.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller2.h"
#include "qt/process/splitcommandlineargs.h"
#include "update/qt/basicupdateinstallprerequisiteschecker.h"
#include "update/qt/datafileprovider.h"
#include "update/qt/downloaddataistreambyurlprovider.h"
#include "update/qt/moduleupdatechecker.h"
#include "update/qt/qtappmoduleupdatedatachecker.h"
#include "update/qt/qtappmoduleupdatedataretriever.h"
#include "update/qt/qtmoduleupdateinfo.h"
#include "update/qt/qtupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QtAppModuleUpdateManagerCustomizer::QtAppModuleUpdateManagerCustomizer(
    QSharedPointer<AbstractDownloadFactory> downloadsEnvironment, const QString& adminServiceName,
    std::shared_ptr<ModuleManager> versionSource, const QString& updateCheckUrl, bool checkAppState,
    bool allowOnAppExit, bool appFolderWritable, const QString& downloadFolder, bool installIntoAppFolder,
    bool checkVersion)
    : m_downloadsEnvironment(std::move(downloadsEnvironment)),
      m_adminServiceName(adminServiceName),
      m_versionSource(std::move(versionSource)),
      m_updateCheckUrl(updateCheckUrl),
      m_checkAppState(checkAppState),
      m_allowOnAppExit(allowOnAppExit),
      m_appFolderWritable(appFolderWritable),
      m_downloadFolder(downloadFolder.isEmpty() ? defaultDownloadFolder() : downloadFolder),
      m_installIntoAppFolder(installIntoAppFolder),
      m_checkVersion(checkVersion)
{
}

QString QtAppModuleUpdateManagerCustomizer::defaultDownloadFolder()
{
    // Not the shared temporary folder: another user could make the folder
    // there first and swap the installer before it runs.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString QtAppModuleUpdateManagerCustomizer::updateCheckUrl(update_initiator, unsigned)
{
    return m_updateCheckUrl;
}

QByteArray QtAppModuleUpdateManagerCustomizer::updateCheckData(update_initiator, unsigned)
{
    return {};
}

void QtAppModuleUpdateManagerCustomizer::onUpdateCheckFinished(bool) {}

std::unique_ptr<BaseModuleUpdateChecker> QtAppModuleUpdateManagerCustomizer::updateChecker(update_initiator initiator,
                                                                                         unsigned initiatorId)
{
    m_initiator = initiator;
    m_initiatorId = initiatorId;
    ModuleUpdateChecker::Internals internals;
    internals.dataProvider = std::make_unique<DownloadDataIstreamByUrlProvider>(
        m_downloadsEnvironment,
        [this, initiator, initiatorId] { return QUrl(updateCheckUrl(initiator, initiatorId), QUrl::TolerantMode); },
        originators(), [this, initiator, initiatorId] { return updateCheckData(initiator, initiatorId); });
    internals.updateInfo = std::make_unique<QtModuleUpdateInfo>();
    internals.finished = [this](bool succeeded) { onUpdateCheckFinished(succeeded); };
    return std::make_unique<ModuleUpdateChecker>(m_versionSource, std::move(internals));
}

std::unique_ptr<ModuleUpdateDataRetriever> QtAppModuleUpdateManagerCustomizer::dataRetriever(const ModuleUpdateInfo* info)
{
    const auto* qtInfo = dynamic_cast<const QtModuleUpdateInfo*>(info);
    const QUrl url(qtInfo ? QString::fromStdString(qtInfo->downloadURL) : QString(), QUrl::TolerantMode);
    return std::make_unique<QtAppModuleUpdateDataRetriever>(m_downloadsEnvironment, url, originators(),
                                                            m_downloadFolder, QString());
}

std::unique_ptr<ModuleUpdateDataChecker> QtAppModuleUpdateManagerCustomizer::dataChecker(
    const ModuleUpdateInfo*, ModuleUpdateDataRetriever* retriever)
{
    auto* qtRetriever = dynamic_cast<QtAppModuleUpdateDataRetriever*>(retriever);
    return std::make_unique<QtAppModuleUpdateDataChecker>(qtRetriever ? qtRetriever->dataProvider() : nullptr,
                                                          m_versionSource, m_checkVersion);
}

std::unique_ptr<ModuleUpdateInstallPrerequisitesChecker> QtAppModuleUpdateManagerCustomizer::installPrerequisitesChecker()
{
    return std::make_unique<BasicUpdateInstallPrerequisitesChecker>(m_checkAppState, m_allowOnAppExit);
}

std::unique_ptr<ModuleUpdateDataInstaller> QtAppModuleUpdateManagerCustomizer::installer(
    const ModuleUpdateInfo* info, ModuleUpdateDataRetriever* retriever)
{
    auto* qtRetriever = dynamic_cast<QtAppModuleUpdateDataRetriever*>(retriever);
    const std::shared_ptr<DataProvider> provider = qtRetriever ? qtRetriever->dataProvider() : nullptr;
    auto* file = dynamic_cast<DataFileProvider*>(provider.get());
    if (!file)
        return nullptr;
    const std::string path = file->filePath();
    const auto* qtInfo = dynamic_cast<const QtModuleUpdateInfo*>(info);
    const std::string parameters = qtInfo ? qtInfo->installParameters : std::string();
    if (!m_adminServiceName.isEmpty()) {
        const bool serviceRequired = !m_appFolderWritable && m_initiator != QtUpdate::InitiatorUser;
        auto service = std::make_unique<QtAppModuleUpdateDataAsExecutableInstaller2>(
            m_adminServiceName, path, parameters, m_installerWait, serviceRequired);
        service->setExpectedServerUid(m_adminServiceUid);
        return service;
    }
    QStringList arguments = splitCommandLineArgs(QString::fromStdString(parameters));
    if (m_installIntoAppFolder)
        arguments << QStringLiteral("/DIR=%1").arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    return std::make_unique<QtAppModuleUpdateDataAsExecutableInstaller>(QString::fromStdString(path), arguments,
                                                                        m_installerWait);
}
