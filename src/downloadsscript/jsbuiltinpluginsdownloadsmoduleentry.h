#pragma once

#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"

#include <memory>

class JsPluginsDownloadsModulesManager;

// The library's entry: the modules of the plug-ins in the folder that
// "JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH" names, read when it is made.
// Built-in plug-ins never get the allowed paths of their manifests.
class JsBuiltInPluginsDownloadsModuleEntry : public AbstractDownloadModuleEntry
{
public:
    JsBuiltInPluginsDownloadsModuleEntry();
    ~JsBuiltInPluginsDownloadsModuleEntry() override;

    QList<QString> uniqueIds() const override;
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject* parent) const override;

private:
    std::unique_ptr<JsPluginsDownloadsModulesManager> m_modules;
};
