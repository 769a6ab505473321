#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

// Files that reach their final state together in one thread share their
// flushes: the data of all of them first, then each one's rename, then each
// folder once, then each one is told. Thousands of small downloads ending at
// once cost a few flushes, not two each. A pass runs from the thread's event
// loop; what arrives while one runs goes into the next.
class QtFileFlushBatch : public QObject
{
    Q_OBJECT
public:
    // Runs once the file's data is on the disk or its flush failed, in the
    // adding thread: the rename. Returns the folder whose names it changed,
    // empty for none.
    using Rename = std::function<QString(const AbstractError& flushError)>;
    // Runs once the folders are flushed: that of its own, or its error.
    using Done = std::function<void(const AbstractError& folderError)>;

    // From this many files a pass flushes their file systems whole: one
    // syncfs in place of a journal commit per file.
    static constexpr int FileSystemFlushFrom = 8;

    // The batch of the calling thread, made at its first use there.
    static QtFileFlushBatch* forCurrentThread();

    // Neither call runs once `context` is gone.
    void add(QObject* context, const QString& path, Rename rename, Done done);
    // Files waiting for the next pass.
    qsizetype pending() const { return m_entries.size(); }

private:
    struct Entry
    {
        QPointer<QObject> context;
        QString path;
        Rename rename;
        Done done;
        QString folder;
    };
    QtFileFlushBatch() = default;
    void pass();
    static QList<AbstractError> flushData(const QList<Entry>& entries);

    QList<Entry> m_entries;
    bool m_posted = false;
};
