/*
 * Supplies the thread check and a completion signal that is emitted in the object's own thread.
 */
#include "abstractdataasyncprocessor.h"

#include <QThread>

AbstractDataAsyncProcessor::AbstractDataAsyncProcessor(QObject* parent) : QObject(parent)
{
}

bool AbstractDataAsyncProcessor::inOwnThread() const
{
    return thread() == QThread::currentThread();
}

void AbstractDataAsyncProcessor::emitAllDataIsProcessed()
{
    if (!inOwnThread()) {
        // Runs this method again in the owning thread, behind events already queued.
        QMetaObject::invokeMethod(this, [this] { emitAllDataIsProcessed(); }, Qt::QueuedConnection);
        return;
    }
    emit allDataIsProcessed();
}
