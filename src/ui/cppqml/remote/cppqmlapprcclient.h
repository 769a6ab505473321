#pragma once

#include <QObject>
#include <QSharedPointer>
#include <functional>

class AppQSettings;

// App.rc.client: whether this window works on a remote instance; connects to
// one and disconnects.
class CppQmlAppRcClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active CONSTANT)
public:
    // Called as the user connects to an id: a password that a remote-control
    // link brought for that id is stored then (App.commands holds it till then).
    using PendingLinkApplier = std::function<void(const QString& remoteId)>;

    CppQmlAppRcClient(QSharedPointer<AppQSettings> qsettings, bool active, QObject* parent = nullptr);

    bool active() const { return m_active; }
    void setPendingLinkApplier(PendingLinkApplier applier) { m_pendingLinkApplier = std::move(applier); }

    Q_INVOKABLE void connectToRemoteApp(const QString& id, bool alwaysConnectOnAppStart);
    Q_INVOKABLE void disconnectFromRemoteApp();

signals:
    void connectToRemoteAppRequested(QString remoteId);
    void disconnectFromRemoteAppRequested();

private:
    const QSharedPointer<AppQSettings> m_qsettings;
    const bool m_active;
    PendingLinkApplier m_pendingLinkApplier;
};
