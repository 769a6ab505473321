/*
 * Specialises the shared plug-in module base for pages that list media, adding the uid under which
 * the listed entries are to be downloaded.
 */
#pragma once

#include "jspabstractdazorezirermodule.h"

// A plug-in's module for playlist pages; their entries become downloads of
// the plug-in's media module.
class JspMsBatchDownloadsModule : public JspAbstractDaZorezirerModule
{
    Q_OBJECT
public:
    JspMsBatchDownloadsModule(const QString& uid, const QString& mediaModuleUid,
                              std::shared_ptr<JsPluginInfo> pluginInfo,
                              QSharedPointer<QtMsJsParserCachedResults> cachedResults, const QString& tmpRoot,
                              bool noAllowedPaths, QObject* parent = nullptr);

    QString mediaModuleUid() const { return m_mediaModuleUid; }
    QString sourceDescription(const QUrl& url) override;
    AbstractDownloadType sourceType(const QUrl& url) override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;

private:
    // Fixed at construction. It is set even for a plug-in with only a playlist parser, whose
    // provider makes no module of this uid.
    const QString m_mediaModuleUid;
};
