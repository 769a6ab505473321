#pragma once

#include <QMutex>
#include <QWeakPointer>

#include "qt/misc/abstracturlchecker.h"

class AbstractDownloadsNonDlThreadTools;

// Refuses a URL of a recognised media site that no loaded module accepts,
// with ("UrlChecker", 2), which the user interface turns into an add-on offer.
class UrlChecker : public AbstractUrlChecker
{
public:
    static constexpr int AddonRequiredCode = 2;

    UrlChecker() = default;

    void setEngineTools(const QWeakPointer<AbstractDownloadsNonDlThreadTools>& tools);
    // Accepts everything until the engine's tools are set.
    AbstractError check(const QUrl& url, bool flag = false) override;

private:
    QMutex m_mutex;
    QWeakPointer<AbstractDownloadsNonDlThreadTools> m_tools;
};
