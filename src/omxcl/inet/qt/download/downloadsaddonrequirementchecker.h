#pragma once

#include <QUrl>
#include <QWeakPointer>
#include <functional>

class AbstractDownloadsModules;

// Tells whether a URL is of a site whose downloads need an add-on that is not
// installed: the site predicate says so and no loaded module claims the URL
// through its overrideUrlPolicy. Callable from any thread.
class DownloadsAddonRequirementChecker
{
public:
    using UrlPredicate = std::function<bool(const QUrl&)>;

    DownloadsAddonRequirementChecker(QWeakPointer<AbstractDownloadsModules> modules, UrlPredicate isAddonSite);

    // False once the modules object is gone.
    bool requiresAddonInstallation(const QUrl& url) const;

private:
    QWeakPointer<AbstractDownloadsModules> m_modules;
    UrlPredicate m_isAddonSite;
};
