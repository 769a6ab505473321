#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;

// The system's default browser and its user agent, for scripts.
class QtJsSystem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString defaultUserAgent READ defaultUserAgent NOTIFY defaultUserAgentChanged)
    Q_PROPERTY(QString defaultWebBrowser READ defaultWebBrowser NOTIFY defaultWebBrowserChanged)
public:
    QtJsSystem(QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
               QSharedPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager, QObject* parent = nullptr);

    QString defaultUserAgent() const;
    QString defaultWebBrowser() const;

signals:
    void defaultUserAgentChanged();
    void defaultWebBrowserChanged();

private:
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_userAgentManager;
    QSharedPointer<QtAppSystemDefaultWebBrowserManager> m_webBrowserManager;
};
