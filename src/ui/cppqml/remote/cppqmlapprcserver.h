#pragma once

#include "app/qt/abstracterror.h"
#include "qt/misc/qtguardedreceiver.h"
#include "remote/remotecontrol.h"

#include <QObject>
#include <QWeakPointer>

class AppRcServerManager;

// App.rc.server: whether other instances may control this one, its password
// and its start-up status, mirrored from the server manager.
class CppQmlAppRcServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString password READ password NOTIFY passwordChanged)
    Q_PROPERTY(RemoteControl::ServerStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusString READ statusString NOTIFY statusStringChanged)
    Q_PROPERTY(RemoteControl::ReachabilityStatus reachability READ reachability NOTIFY reachabilityChanged)
public:
    // What QML shows; computed in the manager's thread, stored in ours.
    struct State
    {
        bool enabled = false;
        QString password;
        RemoteControl::ServerStatus status = RemoteControl::ServerTurnedOff;
        QString statusString;
        RemoteControl::ReachabilityStatus reachability = RemoteControl::ReachabilityUnknown;
    };

    // The manager's values the state is made of.
    struct ManagerValues
    {
        bool enabled = false;
        int stage = 0;
        int stageResult = 0;
        AbstractError lastError;
        int reachability = RemoteControl::ReachabilityUnknown;
        QString password;
    };

    CppQmlAppRcServer(QWeakPointer<AppRcServerManager> manager, QObject* parent = nullptr);
    ~CppQmlAppRcServer() override;
    // The manager of a server that starts after the window; taken only while none is set.
    void setManager(QWeakPointer<AppRcServerManager> manager);

    bool enabled() const { return m_state.enabled; }
    void setEnabled(bool enabled);
    QString password() const { return m_state.password; }
    RemoteControl::ServerStatus status() const { return m_state.status; }
    QString statusString() const { return m_state.statusString; }
    RemoteControl::ReachabilityStatus reachability() const { return m_state.reachability; }

    static State stateOf(const AppRcServerManager& manager);
    static State stateOf(const ManagerValues& manager);

signals:
    void enabledChanged();
    void passwordChanged();
    void statusChanged();
    void statusStringChanged();
    void reachabilityChanged();

public slots:
    void generateNewPassword();

private:
    using Guard = QtGuardedReceiver<CppQmlAppRcServer>;
    // In the manager's thread: reads it there and posts the state to the receiver.
    static void postState(const QSharedPointer<Guard>& guard, const QWeakPointer<AppRcServerManager>& manager);
    void store(const State& state);

    QSharedPointer<Guard> m_guard = QSharedPointer<Guard>::create(this);
    QMetaObject::Connection m_changedConnection;
    QWeakPointer<AppRcServerManager> m_manager;
    State m_state;
};
