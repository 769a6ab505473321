#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>
#include <functional>
#include <optional>

class AppQSettings;
class AppRcClientManager;

// App.rc.client: whether this window works on a remote instance; connects to
// one and disconnects.
class CppQmlAppRcClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active CONSTANT)
public:
    // Takes the password a remote-control link brought for the id, if any.
    using PendingPasswordTaker = std::function<std::optional<QString>(const QString& remoteId)>;

    CppQmlAppRcClient(QSharedPointer<AppQSettings> qsettings, bool active, QWeakPointer<AppRcClientManager> manager,
                      QObject* parent = nullptr);

    bool active() const { return m_active; }
    void setPendingPasswordTaker(PendingPasswordTaker taker) { m_pendingPasswordTaker = std::move(taker); }

    Q_INVOKABLE void connectToRemoteApp(const QString& id, bool alwaysConnectOnAppStart);
    Q_INVOKABLE void disconnectFromRemoteApp();

signals:
    void connectToRemoteAppRequested(QString remoteId);
    void disconnectFromRemoteAppRequested();

private:
    const QSharedPointer<AppQSettings> m_qsettings;
    const bool m_active;
    const QWeakPointer<AppRcClientManager> m_manager;
    PendingPasswordTaker m_pendingPasswordTaker;
};
