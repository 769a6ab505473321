/*
 * Keeps a part's three state flags; the ready and requiring setters emit only on a real change, so
 * listeners never see the same value twice running.
 */
#include "qtabstractlxipcpart.h"

QtAbstractLxIpcPart::QtAbstractLxIpcPart(QObject* parent)
    : QObject(parent)
{
}

void QtAbstractLxIpcPart::onConnectChanged(bool connected)
{
    m_connected = connected;
}

void QtAbstractLxIpcPart::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyStateChanged(ready);
}

void QtAbstractLxIpcPart::setRequiringServer(bool requiring)
{
    if (requiring == m_requiringServer)
        return;
    m_requiringServer = requiring;
    emit requiringServerChanged(requiring);
}
