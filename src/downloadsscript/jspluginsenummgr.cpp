#include "jspluginsenummgr.h"

#include <QDirIterator>

JsPluginsEnumMgr::JsPluginsEnumMgr(QString root)
{
    if (!root.isEmpty())
        findPlugins(root);
}

void JsPluginsEnumMgr::findPlugins(const QString& root)
{
    if (root.isEmpty())
        return;
    // Hidden folders are left out by not asking for QDir::Hidden; links to folders count.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
    while (it.hasNext()) {
        auto info = std::make_shared<JsPluginInfo>(it.next());
        if (info->isValid())
            m_plugins.append(std::move(info));
    }
}
