#pragma once

#include <QObject>
#include <QSharedPointer>

class QtToggleSwitchObject;

// Passes on at most one shutdown of the application: one the user asked for
// at once, any other once the deny-shutdown switch is off (or ignored), and
// remembers whether a restart was asked for.
class AppModuleRestartManager : public QObject
{
    Q_OBJECT
public:
    explicit AppModuleRestartManager(QSharedPointer<QtToggleSwitchObject> denyShutdownSwitch,
                                     QObject* parent = nullptr);
    ~AppModuleRestartManager() override;

    bool isRestartRequested() const { return m_restartRequested; }

signals:
    void shutdownRequested(bool byUser);

public slots:
    void requestShutdown(bool restart, bool byUser);
    void ignoreDenyShutdownSwitch();
    void checkAutomaticShutdown();

private:
    bool isDenied() const;
    void signalShutdown(bool byUser);

    QSharedPointer<QtToggleSwitchObject> m_denyShutdownSwitch;
    bool m_restartRequested = false;
    bool m_shutdownPending = false;
    bool m_shutdownSignalled = false;
    bool m_ignoreSwitch = false;
};
