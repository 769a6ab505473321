#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QString>

// One proxy for scripts, written as a proxy URL.
class QtJsNetworkProxy : public QObject
{
    Q_OBJECT
public:
    // withCredentials: the URL may carry the stored user and password.
    QtJsNetworkProxy(const QNetworkProxy& proxy, bool withCredentials, QObject* parent = nullptr);

    Q_INVOKABLE QString url() const;

private:
    const QNetworkProxy m_proxy;
    const bool m_withCredentials;
};
