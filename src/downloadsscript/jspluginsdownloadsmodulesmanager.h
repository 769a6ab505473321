#pragma once

#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>

class JsPluginDownloadsModulesManager;
class JsPluginsEnumMgr;

// The modules of many plug-ins as one provider. When two plug-ins name the
// same uid, the one added later owns it.
class JsPluginsDownloadsModulesManager : public QObject, public AbstractDownloadsModulesProvider
{
    Q_OBJECT
    Q_INTERFACES(AbstractDownloadsModulesProvider)
public:
    explicit JsPluginsDownloadsModulesManager(QObject* parent = nullptr);
    JsPluginsDownloadsModulesManager(const JsPluginsEnumMgr& plugins, const QString& tmpRoot, bool noAllowedPaths,
                                     QObject* parent = nullptr);
    ~JsPluginsDownloadsModulesManager() override;

    void addMgr(const QSharedPointer<JsPluginDownloadsModulesManager>& mgr);
    QList<QString> uniqueIds() const override;
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject* parent) const override;
    // Empty when no plug-in has the uid.
    QString pluginUuid(const QString& uid) const;

private:
    QHash<QString, QSharedPointer<JsPluginDownloadsModulesManager>> m_managers;
};
