#pragma once

#include <QWeakPointer>

#include "app/qt/abstracterror.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "qt/misc/qtguardedreceiver.h"

class AppRcClientManager;
class AppRemoteBackendClientModule;

// The loading view's state while this user interface connects to a remote
// engine: the client manager's stage, then the engine's data. Lives in the
// user-interface thread; reads the Network thread's objects there and hands
// the result over.
class AppRcClientLoadManager : public AppAbstractUiFrontendAsyncLoadManager
{
    Q_OBJECT
public:
    AppRcClientLoadManager(QWeakPointer<AppRemoteBackendClientModule> backendClientModule,
                           QWeakPointer<AppRcClientManager> clientManager, QObject* parent = nullptr);
    ~AppRcClientLoadManager() override;

    bool ready() const override { return m_state.ready; }
    bool loading() const override { return m_state.loading; }
    QString status() const override { return m_state.status; }
    QString error() const override;
    bool canUserRetryLoad() const override { return true; }
    bool canUserCancelLoad() const override { return true; }
    QString remoteName() const override { return m_state.remoteName; }

    struct LoadState
    {
        bool ready = false;
        bool loading = false;
        QString status;
        AbstractError error;
        QString remoteName;
    };

public slots:
    void retryLoad() override;
    void cancelLoad() override;
    void authorize(QString password, bool savePassword) override;

signals:
    void cancelLoadRequested();

private:
    using Guard = QtGuardedReceiver<AppRcClientLoadManager>;
    // In the thread of whichever object changed: reads both there and posts
    // the state to the receiver.
    static void postState(const QSharedPointer<Guard>& guard,
                          const QWeakPointer<AppRemoteBackendClientModule>& backendClientModule,
                          const QWeakPointer<AppRcClientManager>& clientManager);
    void applyState(const LoadState& state);

    QSharedPointer<Guard> m_guard = QSharedPointer<Guard>::create(this);
    QList<QMetaObject::Connection> m_directConnections;

    QWeakPointer<AppRemoteBackendClientModule> m_backendClientModule;
    QWeakPointer<AppRcClientManager> m_clientManager;
    LoadState m_state;
};
