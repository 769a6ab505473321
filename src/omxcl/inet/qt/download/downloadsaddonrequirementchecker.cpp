/*
 * Answers in two steps: the site predicate can rule a URL out at once, and otherwise the loaded
 * modules are asked one by one until one claims it.
 */
#include "inet/qt/download/downloadsaddonrequirementchecker.h"

#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
// Only the module's inline accessors are used: nothing of omxdb is linked.
#include "qt/db/downloads/abstractdownloadsmodules.h"

DownloadsAddonRequirementChecker::DownloadsAddonRequirementChecker(QWeakPointer<AbstractDownloadsModules> modules,
                                                                   UrlPredicate isAddonSite)
    : m_modules(std::move(modules)), m_isAddonSite(std::move(isAddonSite))
{
}

bool DownloadsAddonRequirementChecker::requiresAddonInstallation(const QUrl& url) const
{
    // The strong reference keeps the modules object alive until the check ends.
    const QSharedPointer<AbstractDownloadsModules> modules = m_modules.toStrongRef();
    if (!modules || !m_isAddonSite || !m_isAddonSite(url))
        return false;
    // Without a keeper no module can claim the URL, so the predicate's answer stands.
    const QSharedPointer<AbstractDownloadsModulesKeeper> keeper = modules->keeper();
    if (!keeper)
        return true;
    const QStringList uids = keeper->modulesUids();
    for (const QString& uid : uids) {
        // A uid may yield no module; it is passed over.
        const auto module = keeper->module(uid);
        if (module && module->overrideUrlPolicy(url))
            return false;
    }
    return true;
}
