#include "jspmsbatchdownloadsmodule.h"

#include "inet/qt/download/abstractdownload.h"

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

std::unique_ptr<AbstractDownload> JspMsBatchDownloadsModule::createDownload(qint64, QObject*)
{
    return nullptr;
}
