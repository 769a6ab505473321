#pragma once

#include <QList>

class QThread;

// Runs the deletions posted to the main thread and to each running worker
// thread until none is left. Objects deleted in one thread often drop the
// last reference to objects of another (a main-thread database connection
// released by the network core), so one pass per thread is not enough.
void flushWorkerThreadsDeferredDeletes(const QList<QThread*>& threads);
