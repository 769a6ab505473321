/*
 * Combines the system's online report with a forced check that can overrule an offline one. An
 * offline report switches off and starts a check, unless an earlier check has already found the
 * computer online. The result arrives by signal and either switches on or, after most failures,
 * schedules another check with a growing delay. A system report of online wins over both and
 * clears the forced state.
 */
#include "qt/network/qtnetworkonlinestatemonitor2.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "qt/network/qtnetworkonlinestatemonitor.h"
#include "qtapplogstream.h"

#include <QTimer>

namespace {
constexpr int kOnlineFirstRetryDelay = 5;
constexpr int kOnlineMaxRetryDelay = 60;

void onlineMonitorSingleShot(int seconds, QObject* context, std::function<void()> call)
{
    // singleShot() takes milliseconds, and drops the call if the context is destroyed first.
    QTimer::singleShot(seconds * 1000, context, std::move(call));
}
}

QtNetworkOnlineStateMonitor2::QtNetworkOnlineStateMonitor2(QSharedPointer<QtNetworkInformation> networkInformation,
                                                           QWeakPointer<QtNetworkOnlineStateForcedChecker> forcedChecker,
                                                           QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent), m_forcedChecker(std::move(forcedChecker)),
      m_delayedCall(onlineMonitorSingleShot)
{
    auto* monitor = new QtNetworkOnlineStateMonitor(std::move(networkInformation), this);
    if (const auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(monitor, "QtNetworkOnlineStateMonitor");
    // A child: the pointer must not delete it.
    m_systemMonitor = QSharedPointer<QtToggleSwitchObject>(monitor, [](QtToggleSwitchObject*) {});
    init();
}

QtNetworkOnlineStateMonitor2::QtNetworkOnlineStateMonitor2(QSharedPointer<QtToggleSwitchObject> systemMonitor,
                                                           QWeakPointer<QtNetworkOnlineStateForcedChecker> forcedChecker,
                                                           DelayedCall delayedCall, QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent), m_forcedChecker(std::move(forcedChecker)),
      m_systemMonitor(std::move(systemMonitor)),
      m_delayedCall(delayedCall ? std::move(delayedCall) : DelayedCall(onlineMonitorSingleShot))
{
    init();
}

QtNetworkOnlineStateMonitor2::~QtNetworkOnlineStateMonitor2() = default;

void QtNetworkOnlineStateMonitor2::init()
{
    if (m_systemMonitor)
        connect(m_systemMonitor.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &QtNetworkOnlineStateMonitor2::onMonitorSwitchedOnChanged);
    // The signal tells only of changes, so the state already held is taken in here; having no
    // system monitor counts as offline and starts a check.
    onMonitorSwitchedOnChanged();
    if (const auto checker = m_forcedChecker.toStrongRef())
        connect(checker.data(), &QtNetworkOnlineStateForcedChecker::result, this,
                &QtNetworkOnlineStateMonitor2::onOnlineStateForcedCheckerResult);
}

void QtNetworkOnlineStateMonitor2::onMonitorSwitchedOnChanged()
{
    if (m_systemMonitor && m_systemMonitor->isSwitchedOn()) {
        // Cleared so that the next offline report switches off and is checked again.
        m_forcedOnline = false;
        setSwitchedOn(true);
        return;
    }
    if (m_forcedOnline)
        return;
    setSwitchedOn(false);
    checkBuggyConfig();
}

void QtNetworkOnlineStateMonitor2::checkBuggyConfig()
{
    // A delayed re-check may run after the system has come back online, and is then needless.
    if (m_systemMonitor && m_systemMonitor->isSwitchedOn())
        return;
    // The checker is held weakly; once it is gone no check starts and the state stays as it is.
    if (const auto checker = m_forcedChecker.toStrongRef())
        checker->check();
}

void QtNetworkOnlineStateMonitor2::onOnlineStateForcedCheckerResult(int isOnline)
{
    // While the system says online a check's answer changes nothing: a failed
    // one must never hold downloads back.
    if (m_systemMonitor && m_systemMonitor->isSwitchedOn())
        return;
    // Any value other than 1 counts as a failed check.
    if (isOnline == 1) {
        OMX_LOG(4, 0x1) << "[QtNetworkOnlineStateMonitor2]: online by a forced check";
        m_forcedOnline = true;
        setSwitchedOn(true);
        return;
    }
    const auto checker = m_forcedChecker.toStrongRef();
    // An HTTP answer means the network works and the checker's server does not.
    if (checker && checker->lastFailureWasHttpError())
        return;
    // Grows from 0 to 5, 10, 20 and 40; the next doubling, 80, is cut to 60.
    m_retryDelay = m_retryDelay == 0 ? kOnlineFirstRetryDelay : std::min(m_retryDelay * 2, kOnlineMaxRetryDelay);
    // A delayedCall passed in may ignore the context, so the callback tests for itself that the
    // monitor still exists.
    QPointer<QtNetworkOnlineStateMonitor2> self(this);
    m_delayedCall(m_retryDelay, this, [self] {
        if (self)
            self->checkBuggyConfig();
    });
}
