#pragma once

#include "appabstractplugininfo.h"

#include <memory>

class JsPluginInfo;

// A script plug-in's manifest seen through the generic information.
class AppJsPluginInfo : public AppAbstractPluginInfo
{
public:
    explicit AppJsPluginInfo(std::shared_ptr<JsPluginInfo> info);
    ~AppJsPluginInfo() override;

    QString uuid() const override;
    QString name() const override;
    QString version() const override;
    QString description() const override;
    QUrl iconUrl() const override;
    QList<DependencyInfo> dependencies() const override;
    QSet<QString> permissions() const override;
    QUrl updateUrl() const override;
    int minApiVersion() const override;
    int minFeaturesLevel() const override;

    // Shared with whoever else holds it; the plug-in manager re-reads it.
    const std::shared_ptr<JsPluginInfo>& jsPluginInfo() const { return m_info; }

private:
    std::shared_ptr<JsPluginInfo> m_info;
};
