/*
 * Keeps move-task rows in a hash and mirrors them to one file, which the constructor reads back.
 * Each change goes through flush(), which rewrites the whole file unless a transaction is open;
 * then endTransaction() writes once for the group.
 */
#include "memorymovefilestasksstore.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

// The field order is the file format, so operator>> must read in the same order. Of the error,
// just the code and category are written.
static QDataStream& operator<<(QDataStream& s, const QtMoveFilesTask& t)
{
    return s << t.stage << t.currentRootPath << t.files << t.filesSizes << t.separateLocationMode << t.newRootPath
             << t.newFiles << t.currentFileIndex << t.currentFileBytesCopied << t.moveMethod << t.error.code
             << QByteArray::fromStdString(t.error.category) << t.errorTime;
}

static QDataStream& operator>>(QDataStream& s, QtMoveFilesTask& t)
{
    QByteArray category;
    s >> t.stage >> t.currentRootPath >> t.files >> t.filesSizes >> t.separateLocationMode >> t.newRootPath
      >> t.newFiles >> t.currentFileIndex >> t.currentFileBytesCopied >> t.moveMethod >> t.error.code >> category
      >> t.errorTime;
    t.error.category = category.toStdString();
    return s;
}

MemoryMoveFilesTasksStore::MemoryMoveFilesTasksStore(const QString& file) : m_file(file)
{
    if (m_file.isEmpty())
        return;
    QFile f(m_file);
    // No file yet, as on a first start, simply means no rows.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QDataStream s(&f);
    qint32 n = 0;
    s >> n;
    for (qint32 i = 0; i < n; ++i) {
        qint64 id = 0;
        QtMoveFilesTask t;
        s >> id >> t;
        rows.insert(id, t);
    }
}

QHash<qint64, QtMoveFilesTask> MemoryMoveFilesTasksStore::readAll(qint64* maxId)
{
    // Stays 0 for an empty table, which makes the manager's first id 1.
    qint64 m = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        m = std::max(m, it.key());
    if (maxId)
        *maxId = m;
    return rows;
}

bool MemoryMoveFilesTasksStore::save(qint64 id, const QtMoveFilesTask& task)
{
    rows.insert(id, task);
    // Before the hook, so outside a transaction onSave sees a file that already holds this row.
    flush();
    if (onSave)
        onSave(id, task);
    return true;
}

bool MemoryMoveFilesTasksStore::remove(qint64 id)
{
    rows.remove(id);
    removedIds.append(id);
    // Before flush(), so the file still holds the row while the hook runs.
    if (onRemove)
        onRemove(id);
    flush();
    return true;
}

bool MemoryMoveFilesTasksStore::beginTransaction()
{
    m_inTransaction = true;
    ++transactions;
    return true;
}

bool MemoryMoveFilesTasksStore::endTransaction(bool)
{
    // Cleared first, because flush() does nothing while it is set. The commit flag is ignored:
    // there is no rollback.
    m_inTransaction = false;
    flush();
    return true;
}

void MemoryMoveFilesTasksStore::flush()
{
    if (m_file.isEmpty() || m_inTransaction)
        return;
    // QSaveFile replaces the target only on commit(), so a process killed while writing leaves the
    // previous file whole.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QDataStream s(&f);
    s << qint32(rows.size());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        s << it.key() << it.value();
    f.commit();
}
