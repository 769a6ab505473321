/*
 * Keeps file moving tasks in a SQL table, one row per task, and reads them back as a hash keyed by
 * id. Saving flattens a task: name lists become line-feed joined texts, while sizes and the error
 * become SqlStreamBlob blobs. Reading undoes each of these steps, so the two sides have to change
 * together. Columns are matched by name, and a name has to be the same in the column list, in save
 * and in readAll.
 */
#include "qt/db/file/qtmovefilessqltable.h"

#include "data/qt/keyvaluekey.h"

#include <algorithm>
#include "app/qt/abstracterrorkeyvalue.h"
#include "qt/db/sqlstreamblob.h"
#include "qt/db/downloads/sqlvalueconversion.h"

namespace {

using keyvalue::k;

bool hasLineFeed(const QStringList& names)
{
    return std::any_of(names.cbegin(), names.cend(), [](const QString& n) { return n.contains(QLatin1Char('\n')); });
}

// The line-feed joined texts cannot hold a name with a line feed (Linux allows
// one), so such lists are also kept whole in "exactNames"; readers that do not
// know that column still find the joined texts.
QByteArray exactNames(const QtMoveFilesTask& task)
{
    // Ordinary lists leave the column empty, which tells readAll to keep what it split from the
    // joined texts.
    if (!hasLineFeed(task.files) && !hasLineFeed(task.newFiles))
        return QByteArray();
    // The order counts: readAll takes the first list as files and the second as newFiles. Without
    // this blob a single file named "a\nb" would come back as two, "a" and "b", and the names
    // would no longer line up with filesSizes and currentFileIndex.
    return SqlStreamBlob::write(QList<QStringList>{task.files, task.newFiles});
}

} // namespace

QtMoveFilesSqlTable::QtMoveFilesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtMoveFilesSqlTable>(std::move(database))
{
}

QString QtMoveFilesSqlTable::sqlTableName()
{
    return QStringLiteral("moveFilesTasks");
}

SqlTableManager::Columns QtMoveFilesSqlTable::sqlTableColumns()
{
    return {{k("id"), k("INTEGER"), true},
            {k("stage"), k("INTEGER"), false},
            {k("currentRootPath"), k("TEXT"), false},
            {k("files"), k("TEXT"), false},
            {k("filesSizes"), k("BLOB"), false},
            {k("separateLocationMode"), k("INTEGER"), false},
            {k("newRootPath"), k("TEXT"), false},
            {k("newFiles"), k("TEXT"), false},
            {k("currentFileIndex"), k("INTEGER"), false},
            {k("currentFileBytesCopied"), k("INTEGER"), false},
            {k("moveMethod"), k("INTEGER"), false},
            {k("error"), k("BLOB"), false},
            {k("errorTime"), k("INTEGER"), false},
            {k("exactNames"), k("BLOB"), false}};
}

QHash<qint64, QtMoveFilesTask> QtMoveFilesSqlTable::readAll(qint64* greatestId)
{
    return readAll(greatestId, nullptr);
}

// Both pointers may be null. greatestId receives the highest id among the rows read, and 0 when
// there are none or all ids are negative. A failed select is logged and gives an empty hash.
QHash<qint64, QtMoveFilesTask> QtMoveFilesSqlTable::readAll(qint64* greatestId, bool* allRowsValid)
{
    qint64 greatest = 0;
    if (allRowsValid)
        *allRowsValid = true;
    QHash<qint64, QtMoveFilesTask> tasks;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
    } else {
        const QSqlRecord& r = result.record;
        const QSqlQuery& q = result.query;
        // Looks the column up by name, so the order that "*" returns does not matter. A column the
        // table lacks gives an invalid QVariant, which the conversions below turn into 0, false or
        // an empty value.
        auto v = [&](const char* name) { return q.value(r.indexOf(k(name))); };
        while (result.query.next()) {
            qint64 id = 0;
            // Without a usable id the row cannot be keyed, so it is skipped and reported through
            // allRowsValid; the other rows are still read.
            if (!SqlValueConversion::toInt64(v("id"), &id)) {
                if (allRowsValid)
                    *allRowsValid = false;
                continue;
            }
            greatest = std::max(greatest, id);
            QtMoveFilesTask t;
            t.stage = v("stage").toInt();
            t.currentRootPath = v("currentRootPath").toString();
            t.files = v("files").toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            const QByteArray sizes = v("filesSizes").toByteArray();
            if (!sizes.isEmpty())
                SqlStreamBlob::read(sizes, t.filesSizes);
            t.separateLocationMode = v("separateLocationMode").toBool();
            t.newRootPath = v("newRootPath").toString();
            t.newFiles = v("newFiles").toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            const QByteArray exact = v("exactNames").toByteArray();
            QList<QStringList> lists;
            // The exact lists replace the split ones only if the blob reads well and holds both.
            // Otherwise the names taken from the joined texts stay.
            if (!exact.isEmpty() && SqlStreamBlob::read(exact, lists) && lists.size() == 2) {
                t.files = lists.at(0);
                t.newFiles = lists.at(1);
            }
            t.currentFileIndex = v("currentFileIndex").toInt();
            t.currentFileBytesCopied = v("currentFileBytesCopied").toLongLong();
            t.moveMethod = v("moveMethod").toInt();
            const QByteArray error = v("error").toByteArray();
            QVariantHash errorHash;
            if (!error.isEmpty())
                SqlStreamBlob::read(error, errorHash);
            t.error = errorFromVariantHash(errorHash);
            const qint64 errorTime = v("errorTime").toLongLong();
            // 0 is what save writes for a task without an error time, so errorTime is left invalid
            // then instead of becoming 1970.
            if (errorTime != 0)
                t.errorTime = QDateTime::fromMSecsSinceEpoch(errorTime);
            tasks.insert(id, t);
        }
    }
    if (greatestId)
        *greatestId = greatest;
    return tasks;
}

// Writes the whole row, so the task passed in has to be complete: a field left at its default
// overwrites the stored value.
bool QtMoveFilesSqlTable::save(qint64 id, const QtMoveFilesTask& task)
{
    const qint64 errorTime = task.errorTime.isValid() ? task.errorTime.toMSecsSinceEpoch() : 0;
    return replaceRecord({{k("id"), id},
                          {k("stage"), task.stage},
                          {k("currentRootPath"), task.currentRootPath},
                          {k("files"), task.files.join(QLatin1Char('\n'))},
                          {k("filesSizes"), SqlStreamBlob::write(task.filesSizes)},
                          {k("separateLocationMode"), task.separateLocationMode},
                          {k("newRootPath"), task.newRootPath},
                          {k("newFiles"), task.newFiles.join(QLatin1Char('\n'))},
                          {k("currentFileIndex"), task.currentFileIndex},
                          {k("currentFileBytesCopied"), task.currentFileBytesCopied},
                          {k("moveMethod"), task.moveMethod},
                          {k("error"), SqlStreamBlob::write(toVariantHash(task.error))},
                          {k("errorTime"), errorTime},
                          {k("exactNames"), exactNames(task)}});
}

bool QtMoveFilesSqlTable::remove(qint64 id)
{
    return removeRecords({{k("id"), id}});
}

// Saves and removals made between this and endTransaction belong to one transaction.
bool QtMoveFilesSqlTable::beginTransaction()
{
    return SqlTableManager::beginTransaction();
}

bool QtMoveFilesSqlTable::endTransaction(bool commit)
{
    return SqlTableManager::endTransaction(commit);
}
