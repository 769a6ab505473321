/*
 * Drives a list of sub-modules as one asynchronous operation. A run goes through the self-before
 * hook, then one sub-module at a time, then the self-after hook. A sub-module's end report arrives
 * in onModuleInitializeRunning, which moves the shared index up for a start and down for a stop.
 * An override of a hook must sooner or later call the matching finished slot, or the module stays
 * running and ignores further initialize calls.
 */
#include "qtabstractcomplexmodule.h"

#include <QThread>

QtAbstractComplexModule::QtAbstractComplexModule(QObject* parent) : QtAbstractModule(parent)
{
}

void QtAbstractComplexModule::initialize(bool init)
{
    // The index and flags have no lock, so a call from another thread is posted to the event loop
    // of this object's thread.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::AutoConnection, Q_ARG(bool, init));
        return;
    }
    if (isInitializeRunning())
        return;
    setInitializeRunning(true, init);
    initializeSelfBefore(init);
}

void QtAbstractComplexModule::addModule(QtAbstractModule* module)
{
    if (!module)
        return;
    // The list holds plain pointers and takes no ownership.
    m_modules.append(module);
    // Queued even for a module that ends inside initialize(): the next step
    // must not run nested in the sub-module's call.
    connect(module, &QtAbstractModule::initializeRunning, this,
            &QtAbstractComplexModule::onModuleInitializeRunning, Qt::QueuedConnection);
}

void QtAbstractComplexModule::addStartedModule(QtAbstractModule* module)
{
    if (!module)
        return;
    addModule(module);
    // With three modules listed the index becomes 2, so a stop walks 2, 1, 0.
    m_currentIndex = int(m_modules.size()) - 1;
}

void QtAbstractComplexModule::removeModule(QtAbstractModule* module)
{
    if (!m_modules.contains(module))
        return;
    disconnect(module, &QtAbstractModule::initializeRunning, this,
               &QtAbstractComplexModule::onModuleInitializeRunning);
    m_modules.removeOne(module);
}

void QtAbstractComplexModule::clearModules()
{
    m_modules.clear();
    m_currentIndex = 0;
}

QtAbstractModule* QtAbstractComplexModule::currentModule() const
{
    // The list must not be empty, since at() requires a valid index.
    return m_modules.at(m_currentIndex);
}

void QtAbstractComplexModule::initializeSelfBefore(bool init)
{
    onInitializeSelfBeforeFinished(init);
}

void QtAbstractComplexModule::initializeSelfAfter(bool init)
{
    onInitializeSelfAfterFinished(init);
}

void QtAbstractComplexModule::onInitializeSelfBeforeFinished(bool init)
{
    // A start that failed in the self-before hook ends here, with no sub-module touched and no
    // self-after hook. A stop goes on regardless.
    if (init && initFailed(true)) {
        setInitializeRunning(false, true);
        return;
    }
    if (m_modules.isEmpty()) {
        initializeSelfAfter(init);
        return;
    }
    // A removeModule after the start pass may have left the index past the end.
    if (m_currentIndex >= m_modules.size())
        m_currentIndex = int(m_modules.size()) - 1;
    // The index is not reset between runs: a full start of three modules leaves it at 2, where the
    // stop then begins.
    m_modules.at(m_currentIndex)->initialize(init);
}

void QtAbstractComplexModule::onModuleInitializeRunning(bool running, bool initializing)
{
    if (running)
        return;
    // A late report from a module that was cleared out of the list.
    if (m_currentIndex < 0 || m_currentIndex >= m_modules.size())
        return;
    QtAbstractModule* m = m_modules.at(m_currentIndex);
    // A failed start leaves the index on the failing module, so a later stop begins with it. A
    // failed stop does not break the chain.
    if (initializing && m->initFailed(true)) {
        m_initFailed = true;
        m_error = m->error();
        m_unsupportedDeviceError = m->isUnsupportedDeviceError();
    } else if (m->needExit()) {
        m_needExit = true;
    } else {
        // Of three modules, 3 after a start or -1 after a stop is out of range and leads on to the
        // self-after hook.
        const int next = initializing ? m_currentIndex + 1 : m_currentIndex - 1;
        if (next >= 0 && next < m_modules.size()) {
            m_currentIndex = next;
            m_modules.at(next)->initialize(initializing);
            return;
        }
    }
    if (m->needRestart())
        m_needRestart = true;
    if (m->abortedByUser())
        m_abortedByUser = true;
    initializeSelfAfter(initializing);
}

void QtAbstractComplexModule::onInitializeSelfAfterFinished(bool init)
{
    setInitializeRunning(false, init);
}
