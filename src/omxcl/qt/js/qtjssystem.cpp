#include "qt/js/qtjssystem.h"

#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "app/qt/qtappsystemdefaultwebbrowsermanager.h"
#include "qt/js/webbrowsername.h"

QtJsSystem::QtJsSystem(QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
                       QSharedPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager, QObject* parent)
    : QObject(parent), m_userAgentManager(std::move(userAgentManager)), m_webBrowserManager(std::move(webBrowserManager))
{
    if (m_userAgentManager)
        connect(m_userAgentManager.data(), &QtAppSystemDefaultUserAgentManager::userAgentChanged, this,
                &QtJsSystem::defaultUserAgentChanged);
    if (m_webBrowserManager)
        connect(m_webBrowserManager.data(), &QtAppSystemDefaultWebBrowserManager::browserChanged, this,
                &QtJsSystem::defaultWebBrowserChanged);
}

QString QtJsSystem::defaultUserAgent() const
{
    return m_userAgentManager ? m_userAgentManager->userAgent() : QString();
}

QString QtJsSystem::defaultWebBrowser() const
{
    return m_webBrowserManager ? webBrowserName(m_webBrowserManager->browser()) : QString();
}
