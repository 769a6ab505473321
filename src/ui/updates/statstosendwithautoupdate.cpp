#include "statstosendwithautoupdate.h"

#include <QThread>

StatsToSendWithAutoUpdate::StatsToSendWithAutoUpdate(QObject* parent) : QObject(parent)
{
}

QString StatsToSendWithAutoUpdate::buildHttpGetParameters()
{
    if (QThread::currentThread() == thread())
        return computeHttpGetParameters();
    QString result;
    QMetaObject::invokeMethod(this, [this, &result] { result = computeHttpGetParameters(); },
                              Qt::BlockingQueuedConnection);
    return result;
}

void StatsToSendWithAutoUpdate::requestSubmitted()
{
    ++m_submittedRequests;
}

QString StatsToSendWithAutoUpdate::computeHttpGetParameters()
{
    return QString();
}
