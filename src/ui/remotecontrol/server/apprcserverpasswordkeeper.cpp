/*
 * Reads and stores the server's password in the shared misc data, moving a store from a foreign
 * thread into the keeper's own.
 */
#include "apprcserverpasswordkeeper.h"

#include <QMetaObject>
#include <QThread>

#include "appmiscdata.h"

AppRcServerPasswordKeeper::AppRcServerPasswordKeeper(QSharedPointer<AppMiscData> miscData, QObject* parent)
    : QtAbstractPasswordKeeper(parent), m_miscData(std::move(miscData))
{
}

QString AppRcServerPasswordKeeper::password() const
{
    return m_miscData ? m_miscData->remoteControlPassword() : QString();
}

void AppRcServerPasswordKeeper::setPassword(QString password)
{
    if (thread() != QThread::currentThread()) {
        // With the keeper as context, a call still queued when the keeper is destroyed is dropped.
        QMetaObject::invokeMethod(this, [this, password] { setPassword(password); }, Qt::QueuedConnection);
        return;
    }
    if (m_miscData)
        m_miscData->setRemoteControlPassword(password);
    emit changed();
}
