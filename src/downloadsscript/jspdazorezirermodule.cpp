#include "jspdazorezirermodule.h"

#include "inet/qt/download/abstractdownload.h"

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

std::unique_ptr<AbstractDownload> JspDaZorezirerModule::createDownload(qint64, QObject*)
{
    return nullptr;
}
