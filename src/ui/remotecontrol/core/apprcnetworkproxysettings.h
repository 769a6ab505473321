#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "app/qt/qtstringspairvector.h"

class QtAbstractNetworkAuthRequestor;
class QtAbstractNetworkPasswordsKeeper;
class QtAppAbstractSettingsManager;
class QtNetworkProxyFactory;

// The two proxies of remote control: one for outgoing connections, one for
// listening servers, worked out from the application's proxy factory and the
// two remote-access proxy settings.
class AppRcNetworkProxySettings : public QObject
{
    Q_OBJECT
public:
    // What it reads of the application core and the network core.
    struct Sources
    {
        QSharedPointer<QtAppAbstractSettingsManager> settings;
        QSharedPointer<QtNetworkProxyFactory> proxyFactory;
        QSharedPointer<QtAbstractNetworkPasswordsKeeper> passwords;
        QSharedPointer<QtAbstractNetworkAuthRequestor> authRequestor;
    };

    explicit AppRcNetworkProxySettings(const Sources& sources, QObject* parent = nullptr);

    QNetworkProxy proxy(bool serverSocket) const;
    // Under this URL a remote-control proxy's credentials are remembered.
    static QUrl credentialsUrl(const QNetworkProxy& proxy);

signals:
    void proxySettingsChanged(bool serverSocket);

private slots:
    void onProxySettingsChanged();
    void onGotAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember);

private:
    void onSettingsValuesChanged(const QtStringsPairVector& values);
    QNetworkProxy withCredentials(QNetworkProxy proxy) const;
    int intSetting(int setting) const;

    Sources m_sources;
    QNetworkProxy m_clientProxy;
    QNetworkProxy m_serverProxy;
};
