/*
 * Flushes a list of files or folders on a chosen thread and reports once, with the first error met
 * or none. The static functions create a job, move it, connect the receiver and queue run(); the
 * job then deletes itself after its answer, so callers keep no pointer to it.
 */
#include "btfinishflushjob.h"

#include "fs/qt/qtfileflushbatch.h"
#include "fs/qt/qtfileflushes.h"

#include <QThread>

void BtFinishFlushJob::flushFiles(QThread* thread, const QStringList& files, QObject* receiver, Done done)
{
    start(new BtFinishFlushJob(Files, files), thread, receiver, std::move(done));
}

void BtFinishFlushJob::flushFolders(QThread* thread, const QStringList& folders, QObject* receiver, Done done)
{
    start(new BtFinishFlushJob(Folders, folders), thread, receiver, std::move(done));
}

void BtFinishFlushJob::start(BtFinishFlushJob* job, QThread* thread, QObject* receiver, Done done)
{
    qRegisterMetaType<AbstractError>();
    // The move comes before run() is queued, so the flushing happens on that thread. Without a
    // thread the job stays on the caller's.
    if (thread && thread != job->thread())
        job->moveToThread(thread);
    // Queued also in one thread: the answer never comes inside the caller's call.
    connect(job, &BtFinishFlushJob::flushed, receiver, std::move(done), Qt::QueuedConnection);
    QMetaObject::invokeMethod(job, &BtFinishFlushJob::run, Qt::QueuedConnection);
}

void BtFinishFlushJob::run()
{
    // An empty file list also ends here: with no path to count down m_left, the answer would never
    // come.
    if (m_kind == Folders || m_paths.isEmpty()) {
        for (const QString& folder : std::as_const(m_paths)) {
            const AbstractError error = QtFileFlushes::flushFolder(folder);
            if (error.isError() && !m_error.isError())
                m_error = error;
        }
        answer();
        return;
    }
    // Set to the full count before the first add(), so an early completion cannot bring it to zero
    // while paths remain.
    m_left = m_paths.size();
    for (const QString& path : std::as_const(m_paths)) {
        // libtorrent renames the files: the batch only flushes them.
        const auto flushed = [this](const AbstractError& error) -> QString {
            // Keeps the first error only; the remaining files are still flushed.
            if (error.isError() && !m_error.isError())
                m_error = error;
            return {};
        };
        const auto done = [this](const AbstractError&) {
            if (--m_left == 0)
                answer();
        };
        QtFileFlushBatch::forCurrentThread()->add(this, path, flushed, done);
    }
}

void BtFinishFlushJob::answer()
{
    emit flushed(m_error);
    // Deferred, because answer() can run inside a callback that captured this job.
    deleteLater();
}
