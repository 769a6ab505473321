#pragma once

#include "qt/misc/qtabstracttoggleswitchsimpleobject.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>
#include <functional>

class QtNetworkInformation;
class QtNetworkOnlineStateForcedChecker;

// On while the computer is online. An offline report of the system is checked
// with a forced check, since some configurations report offline with the
// Internet reachable; a check that finds it online keeps the switch on until
// the system itself reports online. Failed checks are repeated after 5, 10,
// 20, 40, then 60 s, unless the check got an HTTP answer.
class QtNetworkOnlineStateMonitor2 : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    // Runs `call` once after `seconds`, in the monitor's thread, unless the
    // monitor is gone by then.
    using DelayedCall = std::function<void(int seconds, QObject* context, std::function<void()> call)>;

    QtNetworkOnlineStateMonitor2(QSharedPointer<QtNetworkInformation> networkInformation,
                                 QWeakPointer<QtNetworkOnlineStateForcedChecker> forcedChecker,
                                 QObject* parent = nullptr);
    // For tests: the system's report comes from `systemMonitor`, the re-checks
    // wait through `delayedCall`.
    QtNetworkOnlineStateMonitor2(QSharedPointer<QtToggleSwitchObject> systemMonitor,
                                 QWeakPointer<QtNetworkOnlineStateForcedChecker> forcedChecker,
                                 DelayedCall delayedCall, QObject* parent = nullptr);
    ~QtNetworkOnlineStateMonitor2() override;

    bool isForcedOnline() const { return m_forcedOnline; }

private slots:
    void onMonitorSwitchedOnChanged();
    void checkBuggyConfig();
    void onOnlineStateForcedCheckerResult(int isOnline);

private:
    void init();

    QWeakPointer<QtNetworkOnlineStateForcedChecker> m_forcedChecker;
    bool m_forcedOnline = false;
    QSharedPointer<QtToggleSwitchObject> m_systemMonitor;
    int m_retryDelay = 0;
    DelayedCall m_delayedCall;
};
