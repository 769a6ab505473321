#pragma once

#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <memory>

class JsPluginInfo;
class QtMsJsParserCachedResults;

// The modules of one plug-in: "downloadsscript_<uuid>_msp" for media pages and
// the same with "_batch" for playlist pages, as its manifest asks. Both share
// one cache of parse results.
class JsPluginDownloadsModulesManager : public QObject, public AbstractDownloadsModulesProvider
{
    Q_OBJECT
    Q_INTERFACES(AbstractDownloadsModulesProvider)
public:
    JsPluginDownloadsModulesManager(std::shared_ptr<JsPluginInfo> pluginInfo, const QString& tmpRoot,
                                    bool noAllowedPaths, QObject* parent = nullptr);
    ~JsPluginDownloadsModulesManager() override;

    QList<QString> uniqueIds() const override;
    // A new module on every call; the state is not used.
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject* parent) const override;
    std::shared_ptr<JsPluginInfo> pluginInfo() const { return m_pluginInfo; }

    static QString mediaModuleUid(const QString& uuid);
    static QString batchModuleUid(const QString& uuid);

private:
    enum Kind { Media = 1, Playlist = 2 };
    struct Entry
    {
        int kind = 0;
        QString mediaModuleUid;
    };

    std::shared_ptr<JsPluginInfo> m_pluginInfo;
    QString m_tmpRoot;
    bool m_noAllowedPaths;
    QSharedPointer<QtMsJsParserCachedResults> m_cachedResults;
    QHash<QString, Entry> m_modules;
};
