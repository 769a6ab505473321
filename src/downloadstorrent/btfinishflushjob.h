#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QThread;

// One step of putting a finished torrent on the disk, made in the download's
// writers thread so that the engine's thread never waits for the disk. Files
// join that thread's flush batch: the files of one torrent, and those of
// others that end at once, share a pass (one syncfs from a few files on).
// The job ends itself once it has answered.
class BtFinishFlushJob : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const AbstractError& error)>;

    // The data of every file; `done` runs in `receiver`'s thread with the
    // first error, never once `receiver` is gone. A null `thread` is the caller's.
    static void flushFiles(QThread* thread, const QStringList& files, QObject* receiver, Done done);
    // Each folder's names.
    static void flushFolders(QThread* thread, const QStringList& folders, QObject* receiver, Done done);

signals:
    void flushed(AbstractError error);

private:
    enum Kind { Files, Folders };
    BtFinishFlushJob(Kind kind, const QStringList& paths) : m_kind(kind), m_paths(paths) {}
    static void start(BtFinishFlushJob* job, QThread* thread, QObject* receiver, Done done);
    void run();
    void answer();

    Kind m_kind;
    QStringList m_paths;
    qsizetype m_left = 0;
    AbstractError m_error;
};
