/*
 * Gathers finished files of one thread and completes them in a single pass. add() stores an entry
 * and queues pass() once; the pass flushes the data, calls each rename with its file's flush
 * error, flushes the folders those renames returned, and then calls each done. That order ensures
 * a name is changed only after its data flush was tried, and nobody is told before the folder
 * flush.
 */
#include "fs/qt/qtfileflushbatch.h"

#include "fs/qt/qtfileflushes.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QHash>
#include <memory>
#include <sys/stat.h>

QtFileFlushBatch* QtFileFlushBatch::forCurrentThread()
{
    // Belongs to its thread and is destroyed when that thread ends, so the pointer must not be
    // kept elsewhere.
    static thread_local std::unique_ptr<QtFileFlushBatch> batch;
    if (!batch)
        batch.reset(new QtFileFlushBatch());
    return batch.get();
}

void QtFileFlushBatch::add(QObject* context, const QString& path, Rename rename, Done done)
{
    m_entries.append(Entry{context, path, std::move(rename), std::move(done), {}});
    if (std::exchange(m_posted, true))
        return;
    // Queued: the other files whose calls wait in this thread's queue join the pass.
    QMetaObject::invokeMethod(this, &QtFileFlushBatch::pass, Qt::QueuedConnection);
}

QList<AbstractError> QtFileFlushBatch::flushData(const QList<Entry>& entries)
{
    QList<AbstractError> errors(entries.size());
    // Seven files cost seven data flushes; eight on one file system cost a single one.
    if (entries.size() < FileSystemFlushFrom) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            errors[i] = QtFileFlushes::flushData(entries.at(i).path);
        return errors;
    }
    // One flush per file system the files lie on.
    QHash<dev_t, AbstractError> systems;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        struct stat st = {};
        if (::stat(QFile::encodeName(entries.at(i).path).constData(), &st) != 0) {
            // Its own flush tells what is wrong with it.
            errors[i] = QtFileFlushes::flushData(entries.at(i).path);
            continue;
        }
        auto system = systems.find(st.st_dev);
        // The result is stored per device, so a failed flush is reported to every file that shares
        // it.
        if (system == systems.end())
            system = systems.insert(st.st_dev, QtFileFlushes::flushFileSystem(entries.at(i).path));
        errors[i] = *system;
    }
    return errors;
}

void QtFileFlushBatch::pass()
{
    // Reset and emptied before any callback runs: an add() made from a rename or done then queues
    // a new pass and does not touch the list being walked.
    m_posted = false;
    QList<Entry> entries = std::exchange(m_entries, {});
    // Files whose owner went are neither flushed nor renamed.
    entries.removeIf([](const Entry& entry) { return entry.context.isNull(); });
    if (entries.isEmpty())
        return;
    const QList<AbstractError> dataErrors = flushData(entries);
    QStringList folders;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        // Checked again, because an earlier callback may have destroyed this context.
        if (entry.context.isNull())
            continue;
        // Called after a failed flush as well; the callback receives the error and decides what to
        // do.
        entry.folder = entry.rename(dataErrors.at(i));
        if (!entry.folder.isEmpty() && !folders.contains(entry.folder))
            folders.append(entry.folder);
    }
    QHash<QString, AbstractError> folderErrors;
    for (const QString& folder : std::as_const(folders))
        folderErrors.insert(folder, QtFileFlushes::flushFolder(folder));
    OMX_LOG_DEFAULT << "[QtFileFlushBatch]: " << entries.size() << " files flushed"
                    << (entries.size() >= FileSystemFlushFrom ? " by their file systems" : "")
                    << ", renamed, " << folders.size() << " folders flushed";
    // An entry without a folder finds no stored result and gets a default AbstractError, the same
    // value a successful flush returns.
    for (const Entry& entry : std::as_const(entries))
        if (!entry.context.isNull())
            entry.done(folderErrors.value(entry.folder));
}
