/*
 * Turns an on/off switch into acquire() and release() calls on a sleep inhibitor, forwarding
 * changes only. A call from another thread is queued to the object's own thread, so m_prevented
 * changes in that thread alone.
 */
#include "os/power/qtosautomaticsleepprevent.h"

#include "os/power/logindsleepinhibitor.h"

#include <QThread>

QtOsAutomaticSleepPrevent::QtOsAutomaticSleepPrevent(const QString& appName, QObject* parent)
    : QtOsAutomaticSleepPrevent(appName, QSharedPointer<LogindSleepInhibitor>::create(), parent)
{
}

QtOsAutomaticSleepPrevent::QtOsAutomaticSleepPrevent(const QString& appName,
                                                     QSharedPointer<OsSleepInhibitor> inhibitor, QObject* parent)
    : QObject(parent), m_appName(appName), m_inhibitor(std::move(inhibitor))
{
}

QtOsAutomaticSleepPrevent::~QtOsAutomaticSleepPrevent()
{
    if (m_prevented && m_inhibitor)
        m_inhibitor->release();
}

void QtOsAutomaticSleepPrevent::setPrevent(bool prevent, const QString& reason)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "setPrevent", Qt::QueuedConnection, Q_ARG(bool, prevent),
                                  Q_ARG(QString, reason));
        return;
    }
    if (prevent == m_prevented)
        return;
    // Records the wish, not the outcome: it stays true when the system refuses, so a repeated
    // setPrevent(true) does not ask again until it was switched off.
    m_prevented = prevent;
    if (!m_inhibitor)
        return;
    if (prevent)
        m_inhibitor->acquire(m_appName, reason);
    else
        m_inhibitor->release();
}
