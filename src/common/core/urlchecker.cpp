/*
 * Tells whether a URL needs an add-on by asking the engine's tools, which are held only weakly.
 */
#include "urlchecker.h"

#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "qtapplogstream.h"

void UrlChecker::setEngineTools(const QWeakPointer<AbstractDownloadsNonDlThreadTools>& tools)
{
    QMutexLocker locker(&m_mutex);
    m_tools = tools;
}

AbstractError UrlChecker::check(const QUrl& url, bool flag)
{
    Q_UNUSED(flag);
    QSharedPointer<AbstractDownloadsNonDlThreadTools> tools;
    {
        // The strong reference keeps the tools alive through the query below, which runs with the
        // mutex already released.
        QMutexLocker locker(&m_mutex);
        tools = m_tools.toStrongRef();
    }
    if (tools && tools->requiresAddonInstallation(url))
        return AbstractError(AddonRequiredCode, "UrlChecker", OMX_SOURCE);
    return AbstractError();
}
