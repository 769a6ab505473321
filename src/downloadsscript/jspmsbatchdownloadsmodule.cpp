/*
 * Gives playlist pages a fixed label and type, whatever the URL, and builds downloads that carry
 * two uids: the module's own and the one for the entries they find.
 */
#include "jspmsbatchdownloadsmodule.h"

#include "app/qt/qtcloneableobject.h"
#include "msbatchdownload.h"
#include "qtmsjsenginemanager.h"

JspMsBatchDownloadsModule::JspMsBatchDownloadsModule(const QString& uid, const QString& mediaModuleUid,
                                                     std::shared_ptr<JsPluginInfo> pluginInfo,
                                                     QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                                                     const QString& tmpRoot, bool noAllowedPaths, QObject* parent)
    : JspAbstractDaZorezirerModule(uid, std::move(pluginInfo), true, std::move(cachedResults), tmpRoot,
                                   noAllowedPaths, parent),
      m_mediaModuleUid(mediaModuleUid)
{
}

QString JspMsBatchDownloadsModule::sourceDescription(const QUrl&)
{
    return tr("Playlist");
}

AbstractDownloadType JspMsBatchDownloadsModule::sourceType(const QUrl&)
{
    return DtPlaylist;
}

std::unique_ptr<AbstractDownload> JspMsBatchDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    // The two uids must not be swapped: for a plug-in "one", moduleUid is
    // "downloadsscript_one_msp_batch" and itemsModuleUid is "downloadsscript_one_msp".
    MsBatchDownload::InitData init;
    init.moduleUid = m_uid;
    init.itemsModuleUid = m_mediaModuleUid;
    // The engine manager is passed as a weak reference, which does not by itself keep the engine
    // alive once the module lets go of it.
    return std::make_unique<MsBatchDownload>(init, id, m_nac, m_jsEngineMgr.toWeakRef(), m_downloadsFactory,
                                             m_cachedResults, m_networkCookiesProvider, m_app, parent);
}
