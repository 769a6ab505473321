/*
 * Specialises the plug-in module for single videos. It fixes the batch flag to false, so the base
 * class puts the non-batch questions to the engine, and it describes every source as a video
 * whatever the URL.
 */
#include "jspdazorezirermodule.h"

#include "app/qt/qtcloneableobject.h"
#include "msdownload.h"
#include "qtmsjsenginemanager.h"

JspDaZorezirerModule::JspDaZorezirerModule(const QString& uid, std::shared_ptr<JsPluginInfo> pluginInfo,
                                           QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                                           const QString& tmpRoot, bool noAllowedPaths, QObject* parent)
    : JspAbstractDaZorezirerModule(uid, std::move(pluginInfo), false, std::move(cachedResults), tmpRoot,
                                   noAllowedPaths, parent)
{
}

QString JspDaZorezirerModule::sourceDescription(const QUrl&)
{
    return tr("Video");
}

AbstractDownloadType JspDaZorezirerModule::sourceType(const QUrl&)
{
    return DtVideo;
}

std::unique_ptr<AbstractDownload> JspDaZorezirerModule::createDownload(qint64 id, QObject* parent)
{
    MsDownload::InitData init;
    init.moduleUid = m_uid;
    // The download gets a weak reference to the engine manager, so it does not keep the manager
    // alive once the module drops it at shutdown.
    return std::make_unique<MsDownload>(id, init, m_nac, m_jsEngineMgr.toWeakRef(), m_downloadsFactory, m_avMerger,
                                        m_cachedResults, m_networkCookiesProvider, m_app, parent);
}
