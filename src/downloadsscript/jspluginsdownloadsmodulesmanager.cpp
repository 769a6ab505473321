/*
 * Joins the modules of several plug-ins into one lookup by module id. Each plug-in gets a manager
 * of its own, entered under the ids it offers; createModule and pluginUuid find the manager by id
 * and pass the question on. An unknown id gives a null module or an empty uuid.
 */
#include "jspluginsdownloadsmodulesmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "jsplugindownloadsmodulesmanager.h"
#include "jsplugininfo.h"
#include "jspluginsenummgr.h"

JsPluginsDownloadsModulesManager::JsPluginsDownloadsModulesManager(QObject* parent) : QObject(parent) {}

JsPluginsDownloadsModulesManager::JsPluginsDownloadsModulesManager(const JsPluginsEnumMgr& plugins,
                                                                   const QString& tmpRoot, bool noAllowedPaths,
                                                                   QObject* parent)
    : QObject(parent)
{
    // A plug-in whose manifest asks for no module offers no id, so its manager is dropped again
    // right after addMgr.
    for (const auto& plugin : plugins.plugins())
        addMgr(QSharedPointer<JsPluginDownloadsModulesManager>(
            trackQObject(new JsPluginDownloadsModulesManager(plugin, tmpRoot, noAllowedPaths))));
}

JsPluginsDownloadsModulesManager::~JsPluginsDownloadsModulesManager() = default;

void JsPluginsDownloadsModulesManager::addMgr(const QSharedPointer<JsPluginDownloadsModulesManager>& mgr)
{
    if (!mgr)
        return;
    // The ids are taken once, at this moment. A manager with two ids is shared by both entries,
    // and when two managers offer the same id, the one added later answers for it.
    for (const QString& uid : mgr->uniqueIds())
        m_managers.insert(uid, mgr);
}

QList<QString> JsPluginsDownloadsModulesManager::uniqueIds() const
{
    return m_managers.keys();
}

std::unique_ptr<AbstractDownloadModule> JsPluginsDownloadsModulesManager::createModule(const QString& uid,
                                                                                       const QByteArray& state,
                                                                                       QObject* parent) const
{
    const auto mgr = m_managers.value(uid);
    return mgr ? mgr->createModule(uid, state, parent) : nullptr;
}

QString JsPluginsDownloadsModulesManager::pluginUuid(const QString& uid) const
{
    const auto mgr = m_managers.value(uid);
    return mgr && mgr->pluginInfo() ? mgr->pluginInfo()->uuid() : QString();
}
