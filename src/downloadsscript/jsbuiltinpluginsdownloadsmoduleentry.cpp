/*
 * Offers the built-in script plugins as download modules if the environment names their root
 * folder. The constructor creates the manager in that case; otherwise m_modules stays null, and
 * the other methods answer with an empty list or a null module.
 */
#include "jsbuiltinpluginsdownloadsmoduleentry.h"

#include "app/qt/qtqobjectstracker.h"
#include "jspluginsdownloadsmodulesmanager.h"
#include "jspluginsenummgr.h"

JsBuiltInPluginsDownloadsModuleEntry::JsBuiltInPluginsDownloadsModuleEntry()
{
    // Read once, during construction: setting the variable later has no effect on this entry.
    const QString root = QString::fromUtf8(qgetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH"));
    if (root.isEmpty())
        return;
    // Unlike the plugin root, an empty value here does not stop the set-up and is passed on as it
    // is.
    const QString tmpRoot = QString::fromUtf8(qgetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_TMP_PATH_ROOT"));
    m_modules.reset(trackQObject(new JsPluginsDownloadsModulesManager(JsPluginsEnumMgr(root), tmpRoot, true)));
}

JsBuiltInPluginsDownloadsModuleEntry::~JsBuiltInPluginsDownloadsModuleEntry() = default;

QList<QString> JsBuiltInPluginsDownloadsModuleEntry::uniqueIds() const
{
    return m_modules ? m_modules->uniqueIds() : QList<QString>();
}

std::unique_ptr<AbstractDownloadModule> JsBuiltInPluginsDownloadsModuleEntry::createModule(const QString& uid,
                                                                                           const QByteArray& state,
                                                                                           QObject* parent) const
{
    // Null is a normal result without a plugin root, so callers must check for it.
    return m_modules ? m_modules->createModule(uid, state, parent) : nullptr;
}
