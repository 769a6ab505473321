#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "jsplugininfo.h"

// The valid plug-ins in the direct sub-folders of one root, listed once.
class JsPluginsEnumMgr
{
public:
    explicit JsPluginsEnumMgr(QString root);

    const QList<std::shared_ptr<JsPluginInfo>>& plugins() const { return m_plugins; }

private:
    void findPlugins(const QString& root);

    QList<std::shared_ptr<JsPluginInfo>> m_plugins;
};
