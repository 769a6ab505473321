/*
 * Builds the link to the main program in two phases. Before the child modules start, it creates
 * the database access, the settings mirror and the frontend client, which it adds as its child;
 * after a good start it adds the initializer and the writer that work on them. Stopping lets go of
 * those two first and of what they use last.
 */
#include "appclientmodule.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/qt/qtqobjectstracker.h"
#include "appclientsettingsinitializer.h"
#include "appclientsettingswriter.h"
#include "appcoreconfig.h"
#include "appdataaccesshelper.h"
#include "appfrontendclientparts.h"
#include "appremotefrontendclientmodule.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtsocketaddress.h"
#include "sameuserlocalsocket.h"

AppClientModule::AppClientModule(QSharedPointer<AppCoreConfig> config, QSharedPointer<PortablePathsMapper> pathsMapper,
                                 QObject* parent)
    : QtAbstractComplexModule(parent), m_config(std::move(config)), m_pathsMapper(std::move(pathsMapper))
{
}

AppClientModule::~AppClientModule() = default;

QString AppClientModule::serverName()
{
    return QtLocalServerPath::userScopedName(QStringLiteral("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
}

// Also false before the start and after the stop, when there is no client.
bool AppClientModule::isServerConnected() const
{
    return m_frontendClient && m_frontendClient->isConnected();
}

QString AppClientModule::programFolder() const
{
    return m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
}

bool AppClientModule::isAppNotInstalled() const
{
    const QFileInfo vlt(programFolder() + QStringLiteral("/vlt"));
    return !(vlt.isFile() && vlt.isExecutable());
}

void AppClientModule::initializeSelfBefore(bool init)
{
    if (init) {
        m_requestIds = QSharedPointer<IdCounter>::create(1);
        // Without a config there is no database access; the initializer and the writer both allow
        // for null.
        if (m_config)
            m_dataAccess = makeTrackedQObject<AppDataAccessHelper>(m_config->localDataDir(), m_pathsMapper);
        m_settings = makeTrackedQObject<QtAppSettingsInMemoryManager>();
        auto socket = makeTrackedQObject<SameUserLocalSocket>();
        // -1 means that no uid was set; 0 is a real one, root's.
        if (m_requiredUid >= 0)
            socket->setRequiredUid(m_requiredUid);
        AppFrontendClientParts::fill();
        m_frontendClient = makeTrackedQObject<AppRemoteFrontendClientModule>(
            socket, 0, false, QtSocketAddress(serverName()), m_settings, m_requestIds, true);
        // Set before the client joins the chain, so the folder is known when it starts.
        m_frontendClient->setLauncherProgramFolder(programFolder());
        addModule(m_frontendClient.data());
    } else {
        m_initializer.reset();
        m_writer.reset();
    }
    QtAbstractComplexModule::initializeSelfBefore(init);
}

void AppClientModule::initializeSelfAfter(bool init)
{
    if (init) {
        if (!initFailed(true) && !needExit()) {
            m_initializer = makeTrackedQObject<AppClientSettingsInitializer>(m_frontendClient, m_settings, m_dataAccess);
            m_writer = makeTrackedQObject<AppClientSettingsWriter>(m_frontendClient, m_settings, m_dataAccess);
        }
    } else {
        // The chain was given a bare pointer, so it is emptied before the reference here goes.
        clearModules();
        m_frontendClient.reset();
        m_settings.reset();
        m_dataAccess.reset();
        m_requestIds.reset();
    }
    QtAbstractComplexModule::initializeSelfAfter(init);
}
