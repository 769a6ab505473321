/*
 * Wraps a single-shot QTimer and passes its timeout on as the class's own signal.
 */
#include "m3ureloadtimer.h"

#include <QTimer>

#include <algorithm>
#include <climits>

M3UReloadTimer::M3UReloadTimer(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &M3UReloadTimer::timeout);
}

void M3UReloadTimer::start(qint64 ms)
{
    // QTimer takes an int: -5 becomes 0, and 3000000000 becomes 2147483647.
    m_timer->start(int(std::clamp<qint64>(ms, 0, INT_MAX)));
}

void M3UReloadTimer::stop()
{
    m_timer->stop();
}

bool M3UReloadTimer::isActive() const
{
    return m_timer->isActive();
}
