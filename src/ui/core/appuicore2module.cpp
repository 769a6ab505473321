/*
 * Starts and stops the import of torrent files from a folder. On start, initialize() builds the
 * import from objects of the core and the incoming downloads' processor, then a second object that
 * keeps it in step with the settings. If the settings, the processor or the file system watcher is
 * missing, neither is built and the start still completes, so folderImport() can be null while the
 * module runs.
 */
#include "core/appuicore2module.h"

#include "app/qt/qtqobjectstracker.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "core/appuicore2settingsapply.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qtapplogstream.h"
#include "torrentsfolder/btincomingdownloadsfromfolder.h"
#include "uifrontendincomingdownloadsmodule.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

AppUiCore2Module::AppUiCore2Module(QSharedPointer<CommonAppCoreHelper> core,
                                   QSharedPointer<UiFrontendIncomingDownloadsModule> incomingDownloads,
                                   QObject* parent)
    : QtAbstractModule(parent)
    , m_core(std::move(core))
    , m_incomingDownloads(std::move(incomingDownloads))
{
}

AppUiCore2Module::~AppUiCore2Module() = default;

void AppUiCore2Module::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppUiCore2]: initialize(" << int(init) << ") started";
    if (init) {
        const auto settings = m_core ? m_core->settingsManager() : nullptr;
        const auto processor = m_incomingDownloads ? m_incomingDownloads->processor() : nullptr;
        // m_core needs no check of its own here: settings can be non-null only if m_core is.
        if (settings && processor && m_core->fileSystemWatcher()) {
            const QString folder = settings->value(AppSettings::settingName(AppSettings::TorrentsFolder));
            m_folderImport = QSharedPointer<BtIncomingDownloadsFromFolder>(trackQObject(new BtIncomingDownloadsFromFolder(
                folder, m_core->miscDataTable(), m_core->fileOpsThreadsManager(), m_core->fileSystemWatcher(),
                m_core->storagesMonitor(), processor)));
            // Made second, because its constructor at once passes the folder and the silent flag
            // to the import.
            m_settingsApply = QSharedPointer<AppUiCore2SettingsApply>::create(settings, m_folderImport);
        } else {
            OMX_LOG_DEFAULT << "[AppUiCore2]: no incoming downloads: the torrents folder is not watched";
        }
    } else {
        // Goes first: it holds a shared pointer to the import, which would otherwise outlive the
        // reset below.
        m_settingsApply.reset();
        m_folderImport.reset();
    }
    OMX_LOG_DEFAULT << "[AppUiCore2]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
