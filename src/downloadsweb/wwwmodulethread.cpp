/*
 * Creates one named, running QThread at the first request, under a mutex; the destructor stops it,
 * waits for it and deletes it.
 */
#include "wwwmodulethread.h"

#include <QThread>

WwwModuleThread::~WwwModuleThread()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

QThread* WwwModuleThread::get()
{
    QMutexLocker lock(&m_mutex);
    if (!m_thread) {
        m_thread = new QThread();
        m_thread->setObjectName(m_name);
        m_thread->start();
    }
    return m_thread;
}
