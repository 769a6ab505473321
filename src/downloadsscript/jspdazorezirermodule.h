/*
 * Fills in what the shared plug-in module leaves open for single media pages: the label, the type
 * and the making of a download, with the batch flag fixed to false.
 */
#pragma once

#include "jspabstractdazorezirermodule.h"

// A plug-in's module for single media pages.
class JspDaZorezirerModule : public JspAbstractDaZorezirerModule
{
    Q_OBJECT
public:
    JspDaZorezirerModule(const QString& uid, std::shared_ptr<JsPluginInfo> pluginInfo,
                         QSharedPointer<QtMsJsParserCachedResults> cachedResults, const QString& tmpRoot,
                         bool noAllowedPaths, QObject* parent = nullptr);

    QString sourceDescription(const QUrl& url) override;
    AbstractDownloadType sourceType(const QUrl& url) override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
};
