#include "qtmousetracker.h"

#include <QCursor>

QPointer<QtMouseTracker> QtMouseTracker::s_instance;

QtMouseTracker::QtMouseTracker(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &QtMouseTracker::poll);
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

void QtMouseTracker::poll()
{
    const QPoint position = QCursor::pos();
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
}
