#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

class AppQSettings;
class AppRcPeerIdentityKeeper;
class AppRcServerManager;
class CppQmlAppRcClient;
class CppQmlAppRcServer;

// App.rc: this instance's remote-control id, its client side and its server.
class CppQmlAppRc : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* server READ server CONSTANT)
    Q_PROPERTY(QObject* client READ client CONSTANT)
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
public:
    // Any of the remote-control objects may be absent (no such module).
    struct Sources
    {
        QSharedPointer<AppQSettings> qsettings;
        // The user interface works on a remote instance's engine.
        bool remoteAppClient = false;
        QWeakPointer<AppRcPeerIdentityKeeper> identityKeeper;
        QWeakPointer<AppRcServerManager> serverManager;
    };

    explicit CppQmlAppRc(const Sources& sources, QObject* parent = nullptr);
    // Its types for QML, which the shell's files import; before any engine loads them.
    static void registerQmlTypes();

    QObject* server() const;
    QObject* client() const;
    CppQmlAppRcClient* clientObject() const { return m_client; }
    CppQmlAppRcServer* serverObject() const { return m_server; }
    void setServerManager(QWeakPointer<AppRcServerManager> manager);
    QString id() const { return m_id; }

signals:
    void idChanged();
    void connectToRemoteAppRequested(QString remoteId);
    void disconnectFromRemoteAppRequested();

private slots:
    void onIdentityChanged();

private:
    const QWeakPointer<AppRcPeerIdentityKeeper> m_identityKeeper;
    CppQmlAppRcClient* m_client = nullptr;
    CppQmlAppRcServer* m_server = nullptr;
    QString m_id;
};
