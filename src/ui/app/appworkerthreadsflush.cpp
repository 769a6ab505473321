/*
 * Drains deferred deletions across threads by posting a marker object to each running worker and
 * serving the calling thread's own queue until the markers are gone.
 */
#include "appworkerthreadsflush.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

void flushWorkerThreadsDeferredDeletes(const QList<QThread*>& threads)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QObject>> markers;
    for (QThread* thread : threads) {
        // A stopped thread would not delete its marker, and the loop below would wait forever.
        if (!thread || !thread->isRunning())
            continue;
        auto* marker = new QObject;
        marker->moveToThread(thread);
        markers.append(marker);
        // Queued behind the deletions already posted to that thread, so a cleared QPointer means
        // those have run.
        marker->deleteLater();
    }
    auto pending = [&markers] {
        for (const auto& marker : markers)
            if (marker)
                return true;
        return false;
    };
    while (pending()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    // What the workers' deletions posted back here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
