/*
 * Turns mount table changes, calls to onStoragesChanged() and, as a fallback, timer ticks into one
 * refresh() signal. enablePeriodicRefresh() creates and deletes the timer, while the need-switch
 * only starts and stops one that exists, so an existing timer may be idle. The slots that change
 * this state first move themselves to the object's own thread, which is why the pointers have no
 * lock.
 */
#include "qt/misc/qtmountedstoragesrefresher.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/qtmounttablewatcher.h"
#include "qt/misc/qttoggleswitchcompositeobject.h"
#include "qtapplogstream.h"

#include <QThread>
#include <QTimer>

QtMountedStoragesRefresher::QtMountedStoragesRefresher(QObject* parent, const QString& mountTable) : QObject(parent)
{
    QtToggleSwitchObject::registerMetatypes();
    if (mountTable.isEmpty())
        return;
    m_mountWatcher = new QtMountTableWatcher(mountTable, this);
    connect(m_mountWatcher, &QtMountTableWatcher::changed, this, &QtMountedStoragesRefresher::onStoragesChanged);
}

QString QtMountedStoragesRefresher::defaultMountTable()
{
    return QtMountTableWatcher::defaultMountTable();
}

bool QtMountedStoragesRefresher::isPeriodicRefreshActive() const
{
    return m_timer && m_timer->isActive();
}

bool QtMountedStoragesRefresher::followsMountEvents() const
{
    return m_mountWatcher && m_mountWatcher->isWatching();
}

void QtMountedStoragesRefresher::onStoragesChanged()
{
    emit refresh();
}

void QtMountedStoragesRefresher::enablePeriodicRefresh(bool value, int intervalMsec)
{
    // A QTimer has to be started and stopped in its own thread, so a call from elsewhere is queued
    // and returns before it takes effect.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "enablePeriodicRefresh", Qt::QueuedConnection, Q_ARG(bool, value),
                                  Q_ARG(int, intervalMsec));
        return;
    }
    // A repeated call keeps the one timer: 1000 and then 5000 leaves it at 5000 ms. Whether it
    // runs stays up to the switch.
    if (m_timer && value) {
        if (m_timer->interval() != intervalMsec)
            m_timer->setInterval(intervalMsec);
        return;
    }
    // Only a call with value false gets here with a timer, as true returned above.
    if (m_timer) {
        delete m_timer;
        m_timer = nullptr;
        OMX_LOG_DEFAULT << "[QtMountedStoragesRefresher]: periodic refresh is turned off";
        return;
    }
    if (!value)
        return;
    // Every mount and unmount is told: reading the volumes every second
    // would only wake the thread for nothing.
    if (followsMountEvents()) {
        OMX_LOG_DEFAULT << "[QtMountedStoragesRefresher]: mount events followed, no periodic refresh";
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(intervalMsec);
    connect(m_timer, &QTimer::timeout, this, &QtMountedStoragesRefresher::onStoragesChanged);
    // Without a switch the timer starts at once. With a switch that is off it is created idle, and
    // onNeedPeriodicRefreshChanged() starts it later.
    if (!m_needSwitch || m_needSwitch->isSwitchedOn()) {
        m_timer->start();
        OMX_LOG_DEFAULT << "[QtMountedStoragesRefresher]: periodic refresh is turned on";
    }
}

void QtMountedStoragesRefresher::addNeedPeriodicRefreshSwitch(QSharedPointer<QtToggleSwitchObject> object)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "addNeedPeriodicRefreshSwitch", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<QtToggleSwitchObject>, object));
        return;
    }
    if (!m_needSwitch) {
        m_needSwitch = trackQObject(new QtToggleSwitchCompositeObject(this));
        connect(m_needSwitch, &QtToggleSwitchObject::switchedOnChanged, this,
                &QtMountedStoragesRefresher::onNeedPeriodicRefreshChanged);
    }
    m_needSwitch->addObject(object);
    // The first switch may already say no refresh is needed.
    onNeedPeriodicRefreshChanged();
}

void QtMountedStoragesRefresher::onNeedPeriodicRefreshChanged()
{
    // No timer to control yet; enablePeriodicRefresh() reads the switch itself when it creates
    // one.
    if (!m_timer)
        return;
    // m_needSwitch is set here, because addNeedPeriodicRefreshSwitch() creates it before it
    // connects or calls this slot.
    if (m_needSwitch->isSwitchedOn() && !m_timer->isActive()) {
        m_timer->start();
        OMX_LOG_DEFAULT << "[QtMountedStoragesRefresher]: periodic refresh is turned on";
        // Catches up at once on changes made while the timer stood still, instead of one interval
        // later.
        emit refresh();
    } else if (!m_needSwitch->isSwitchedOn() && m_timer->isActive()) {
        m_timer->stop();
        OMX_LOG_DEFAULT << "[QtMountedStoragesRefresher]: periodic refresh is turned off";
    }
}
