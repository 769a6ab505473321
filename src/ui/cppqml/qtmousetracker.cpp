#include "qtmousetracker.h"

#include <QCursor>

QPointer<QtMouseTracker> QtMouseTracker::s_instance;

QtMouseTracker::QtMouseTracker(QObject* parent, PositionSource source)
    : QObject(parent), m_source(std::move(source))
{
    if (!m_source)
        m_source = [] { return QCursor::pos(); };
    connect(&m_timer, &QTimer::timeout, this, &QtMouseTracker::refresh);
    refresh();
    m_timer.start(50);
}

QtMouseTracker* QtMouseTracker::instance()
{
    return s_instance.data();
}

void QtMouseTracker::setInstance(QtMouseTracker* tracker)
{
    s_instance = tracker;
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
