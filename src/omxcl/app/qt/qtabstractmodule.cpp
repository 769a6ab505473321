/*
 * Keeps a module's running flag and failure state and signals when a run begins or ends.
 */
#include "qtabstractmodule.h"

QtAbstractModule::QtAbstractModule(QObject* parent) : QObject(parent)
{
}

bool QtAbstractModule::initFailed(bool init) const
{
    return init ? m_initFailed : m_deinitFailed;
}

void QtAbstractModule::setInitializeRunning(bool running, bool initializing)
{
    if (running == m_initializeRunning)
        return;
    m_initializeRunning = running;
    emit initializeRunning(running, initializing);
}

void QtAbstractModule::setInitFailed(bool init, const AbstractError& error, bool stopRunning)
{
    if (init)
        m_initFailed = true;
    else
        m_deinitFailed = true;
    // Stored before the signal, because a directly connected receiver may read error() and
    // initFailed() or begin the next step at once.
    m_error = error;
    if (stopRunning && m_initializeRunning) {
        m_initializeRunning = false;
        emit initializeRunning(false, init);
    }
}
