/*
 * Maps a plug-in's module ids to the kind of module to build. The constructor fills the table from
 * the manifest's two parser flags; createModule looks an id up and builds the media or playlist
 * module, or returns null for an unknown id. The modules are given the same plug-in info,
 * temporary root and parse cache, and the caller owns what it gets.
 */
#include "jsplugindownloadsmodulesmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "jspdazorezirermodule.h"
#include "jsplugininfo.h"
#include "jspmsbatchdownloadsmodule.h"
#include "qtmsjsparsercachedresults.h"

JsPluginDownloadsModulesManager::JsPluginDownloadsModulesManager(std::shared_ptr<JsPluginInfo> pluginInfo,
                                                                 const QString& tmpRoot, bool noAllowedPaths,
                                                                 QObject* parent)
    : QObject(parent), m_pluginInfo(std::move(pluginInfo)), m_tmpRoot(tmpRoot), m_noAllowedPaths(noAllowedPaths)
{
    auto* cache = new QtMsJsParserCachedResults;
    // Tracking is optional; without a tracker the cache is used all the same.
    if (auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(cache, "QObject");
    m_cachedResults.reset(cache);
    // A null plug-in leaves a manager that has a cache but offers no ids.
    if (!m_pluginInfo)
        return;
    const QString media = mediaModuleUid(m_pluginInfo->uuid());
    if (m_pluginInfo->isMediaSiteParser())
        m_modules.insert(media, {Media, QString()});
    // The playlist module is told the media module's id, which comes from the uuid whether or not
    // the table has a media entry.
    if (m_pluginInfo->isMediaSitePlaylistParser())
        m_modules.insert(batchModuleUid(m_pluginInfo->uuid()), {Playlist, media});
}

JsPluginDownloadsModulesManager::~JsPluginDownloadsModulesManager() = default;

QString JsPluginDownloadsModulesManager::mediaModuleUid(const QString& uuid)
{
    return QStringLiteral("downloadsscript_") + uuid + QStringLiteral("_msp");
}

// Extends the media id, so the two differ for the same uuid: "ab" gives "downloadsscript_ab_msp"
// and "downloadsscript_ab_msp_batch".
QString JsPluginDownloadsModulesManager::batchModuleUid(const QString& uuid)
{
    return mediaModuleUid(uuid) + QStringLiteral("_batch");
}

QList<QString> JsPluginDownloadsModulesManager::uniqueIds() const
{
    // The keys of a hash come in no fixed order, so callers can't rely on media before playlist.
    return m_modules.keys();
}

std::unique_ptr<AbstractDownloadModule> JsPluginDownloadsModulesManager::createModule(const QString& uid,
                                                                                      const QByteArray&,
                                                                                      QObject* parent) const
{
    const auto it = m_modules.constFind(uid);
    if (it == m_modules.cend())
        return nullptr;
    if (it->kind == Media)
        return std::make_unique<JspDaZorezirerModule>(uid, m_pluginInfo, m_cachedResults, m_tmpRoot, m_noAllowedPaths,
                                                      parent);
    if (it->kind == Playlist)
        return std::make_unique<JspMsBatchDownloadsModule>(uid, it->mediaModuleUid, m_pluginInfo, m_cachedResults,
                                                           m_tmpRoot, m_noAllowedPaths, parent);
    return nullptr;
}
