#include "qtmousetracker.h"

#include <QCursor>
#include <QThread>

QPointer<QtMouseTracker> QtMouseTracker::s_instance;

QtMouseTracker::QtMouseTracker(QObject* parent, PositionSource source)
    : QObject(parent), m_source(std::move(source))
{
    if (!m_source)
        m_source = [] { return QCursor::pos(); };
    m_timer.setInterval(PollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &QtMouseTracker::onTimeout);
    m_position = m_source();
}

QtMouseTracker* QtMouseTracker::instance()
{
    return s_instance.data();
}

void QtMouseTracker::setInstance(QtMouseTracker* tracker)
{
    s_instance = tracker;
}

QPoint QtMouseTracker::position() const
{
    // Unpolled, the last position may be long gone: a reader without a
    // binding (a script's one-off read) gets the current one.
    if (!m_timer.isActive())
        m_position = m_source();
    return m_position;
}

void QtMouseTracker::refresh()
{
    const QPoint position = m_source();
    const bool xMoved = position.x() != m_position.x();
    const bool yMoved = position.y() != m_position.y();
    m_position = position;
    if (xMoved)
        emit xChanged();
    if (yMoved)
        emit yChanged();
    if (xMoved || yMoved)
        emit changed();
}

void QtMouseTracker::connectNotify(const QMetaMethod& signal)
{
    Q_UNUSED(signal);
    updatePollingSoon();
}

void QtMouseTracker::disconnectNotify(const QMetaMethod& signal)
{
    Q_UNUSED(signal);
    updatePollingSoon();
}

void QtMouseTracker::onTimeout()
{
    // A receiver's end does not always reach disconnectNotify: the tick
    // itself notices that nobody is left.
    if (!hasListeners()) {
        m_timer.stop();
        return;
    }
    refresh();
}

void QtMouseTracker::updatePolling()
{
    const bool wanted = hasListeners();
    if (wanted == m_timer.isActive())
        return;
    if (wanted) {
        // The new listener sees where the pointer is now, not where it was.
        refresh();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

bool QtMouseTracker::hasListeners() const
{
    // receivers() counts QML bindings' notifications too.
    return receivers(SIGNAL(xChanged())) > 0 || receivers(SIGNAL(yChanged())) > 0 || receivers(SIGNAL(changed())) > 0;
}

void QtMouseTracker::updatePollingSoon()
{
    // Called inside connect and disconnect, possibly from another thread: the
    // timer belongs to this object's thread, and a disconnect may not be
    // complete yet.
    QMetaObject::invokeMethod(this, &QtMouseTracker::updatePolling, Qt::QueuedConnection);
}
