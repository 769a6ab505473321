#include "qt/db/downloads/abstractdownloadssqltable.h"

#include "data/qt/keyvaluekey.h"

#include <QNetworkCookie>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/sqlitestatementrows.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformswriter.h"
#include "qt/db/downloads/abstractdownloadssqlrowreader.h"
#include "qt/db/downloads/sqlvalueconversion.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

namespace {

using keyvalue::k;

QList<qint64> sortedUnique(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

qint64 secsOrZero(const QDateTime& time)
{
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

QString childrenText(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// The same list or hash, or two empty ones: either way the same bytes.
template <typename Container>
bool sameOrBothEmpty(const Container& a, const Container& b)
{
    return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}

} // namespace

AbstractDownloadsSqlTable::AbstractDownloadsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                     QSharedPointer<const PortablePathsMapper> mapper)
    : SqlEasyTableManager<AbstractDownloadsSqlTable>(std::move(database)), m_mapper(std::move(mapper))
{
}

QString AbstractDownloadsSqlTable::sqlTableName()
{
    return QStringLiteral("downloads");
}

SqlTableManager::Columns AbstractDownloadsSqlTable::sqlTableColumns()
{
    Columns columns;
    for (int i = 0; i < DownloadsSqlColumns::Count; ++i)
        columns.append({k(DownloadsSqlColumns::Names[i]), k(DownloadsSqlColumns::Types[i]), i == DownloadsSqlColumns::Id});
    return columns;
}

QString AbstractDownloadsSqlTable::toStoredPath(const QString& path) const
{
    return m_mapper ? m_mapper->mapToPortable(path) : path;
}

QString AbstractDownloadsSqlTable::fromStoredPath(const QString& path) const
{
    return m_mapper ? m_mapper->mapFromPortable(path) : path;
}

QVariantList AbstractDownloadsSqlTable::row(qint64 id, const AbstractDownloadPersistentInfo& record,
                                            const RowBase& base, int* blobsMade) const
{
    namespace C = DownloadsSqlColumns;
    // A link's password never reaches the file in the clear: a record that still holds one in
    // a URL (written before the web module took it out, imported) is stored as that keeps it.
    AbstractDownloadPersistentInfo withoutPasswords;
    const bool moved = AbstractDownloadLinkPassword::mayBeInUrls(record) &&
                       AbstractDownloadLinkPassword::moveOutOfUrls(withoutPasswords = record);
    const AbstractDownloadPersistentInfo& info = moved ? withoutPasswords : record;
    const AbstractDownloadSourceInfo& s = info.source;
    const AbstractDownloadPersistentInfo* was = base.record && base.row && base.row->size() == C::Count ? base.record
                                                                                                       : nullptr;
    // In the declared order: bound by position, no column looked up by name.
    QVariantList values(C::Count);
    // Detached once: the list's operator[] checks for a detach at each of 43 values.
    QVariant* const v = values.data();
    // A download's rows (its add, its files operations, its end) mostly
    // change a few numbers and one or two of its blobs: a part shared with
    // the record of its last row has that row's bytes.
    const auto blob = [&](int column, bool shared, const auto& make) {
        if (was && shared) {
            v[column] = base.row->at(column);
            return;
        }
        v[column] = make();
        if (blobsMade)
            ++*blobsMade;
    };
    v[C::Id] = id;
    v[C::OriginatorsNamesChain] = info.rarelySet->originatorsNamesChain.join(QLatin1Char('\n'));
    v[C::Uuid] = info.uuid.toByteArray(QUuid::WithBraces);
    v[C::GuidType] = info.rarelySet->guid.type;
    v[C::GuidType2] = info.rarelySet->guid.guidType;
    v[C::Guid] = info.rarelySet->guid.guid;
    v[C::ModuleUid] = info.moduleUid;
    v[C::CreatedBy] = info.createdBy;
    v[C::Flags] = qint64(info.flags);
    v[C::ParentDownloadId] = info.parentDownloadId;
    v[C::ChildrenDownloadsIds] = childrenText(info.rarelySet->childrenDownloadsIds);
    blob(C::Desc, was && info.desc.isSharedWith(was->desc),
         [&] { return SqlStreamRecordFormsWriter::description(info.desc); });
    v[C::Url] = s.url.toString(QUrl::FullyEncoded);
    v[C::WebPageUrl] = s.webPageUrl.toString(QUrl::FullyEncoded);
    v[C::Referrer] = s.referer;
    v[C::Cookies] = AbstractDownloadSourceInfo::cookiesToRawForm(s.rarelySet->cookies);
    v[C::PostData] = s.rarelySet->postData;
    blob(C::CustomData, was && sameOrBothEmpty(s.rarelySet->customData, was->source.rarelySet->customData),
         [&] { return SqlStreamBlobValues::fromHash(s.rarelySet->customData); });
    v[C::SourceFlags] = uint(s.flags);
    v[C::DestinationType] = info.destination.type;
    v[C::DestinationPath] = toStoredPath(info.destination.path);
    blob(C::Mirrors, was && sameOrBothEmpty(info.rarelySet->mirrors, was->rarelySet->mirrors), [&] {
        return info.rarelySet->mirrors.isEmpty() ? QByteArray()
                                                 : SqlStreamBlobValues::fromVariant(mirrorsToVariant(info.rarelySet->mirrors));
    });
    v[C::Title] = info.title;
    v[C::CreationTime] = secsOrZero(info.creationTime);
    v[C::FinishedTime] = secsOrZero(info.finishedTime);
    blob(C::ResumeData, was && sameOrBothEmpty(info.resumeData, was->resumeData),
         [&] { return SqlStreamBlobValues::fromHash(info.resumeData); });
    blob(C::LastResult, was && info.lastError.isSharedWith(was->lastError),
         [&] { return SqlStreamBlobValues::fromHash(toVariantHash(info.lastError)); });
    v[C::LastResultTime] = secsOrZero(info.lastErrorTime);
    v[C::ResumeSupport] = info.resumeSupport;
    blob(C::Files, was && sameOrBothEmpty(info.files, was->files), [&] { return SqlStreamRecordFormsWriter::files(info.files); });
    v[C::AllFilesType] = info.allFilesType;
    v[C::Priority] = info.priority;
    v[C::Tbu2c] = info.tbu2c;
    // Bound as the same 64 bits signed: SQLite turns an unsigned value
    // above the signed range into a REAL and loses its low bits.
    v[C::SupportedOptions] = qint64(info.supportedOptions);
    v[C::UserAgent] = info.rarelySet->userAgent;
    v[C::WebBrowser] = info.webBrowser;
    v[C::PreferredFileTitle] = info.rarelySet->preferredFileTitle;
    v[C::PreferredFileExt] = info.rarelySet->preferredFileExt;
    blob(C::Subtitles, was && sameOrBothEmpty(info.rarelySet->subtitles, was->rarelySet->subtitles),
         [&] { return SqlStreamBlobValues::fromVariant(subtitlesToVariant(info.rarelySet->subtitles)); });
    v[C::LaunchableFileIndex] = info.launchableFileIndex;
    v[C::ExistingFileReaction] = info.existingFileReaction;
    v[C::DownloadOrder] = info.order;
    return values;
}

bool AbstractDownloadsSqlTable::save(qint64 id, const AbstractDownloadsInfosKeeper::InfoRef& info)
{
    if (info.isNull())
        return false;
    QVariantList values;
    {
        // Only the copy waits for the record's writers, never the database.
        const auto locker = info.readLocker();
        values = row(id, *info.info());
    }
    return replaceRow(values);
}

bool AbstractDownloadsSqlTable::remove(const QList<qint64>& ids)
{
    return removeRecordsWithIds(k("id"), ids);
}

QHash<qint64, AbstractDownloadsSqlTable::InfoPtr> AbstractDownloadsSqlTable::loadAll(bool* ok)
{
    bool allOk = true;
    QHash<qint64, InfoPtr> infos;
    QSet<qint64> unreadIds;
    bool unknownRowLeftOut = false;
    QList<qint64> rewriteIds;
    QList<qint64> childIds;
    QList<qint64> parentIds;
    const Take take = [&](AbstractDownloadsSqlRowReader::LoadedRow& loaded) {
        switch (loaded.outcome) {
        case AbstractDownloadsSqlRowReader::Outcome::NoId:
            allOk = false;
            unknownRowLeftOut = true;
            break;
        case AbstractDownloadsSqlRowReader::Outcome::Unread:
            allOk = false;
            unreadIds.insert(loaded.id);
            break;
        case AbstractDownloadsSqlRowReader::Outcome::Read:
            // Noted while the record is at hand: the link passes below then
            // visit these, not every record again.
            if (loaded.info->parentDownloadId != -1)
                childIds << loaded.id;
            if (!loaded.info->rarelySet->childrenDownloadsIds.isEmpty())
                parentIds << loaded.id;
            // Moved in: insert copies the pointer, two atomic counts per row.
            infos.emplace(loaded.id, std::move(loaded.info));
            if (loaded.rewrite)
                rewriteIds << loaded.id;
            break;
        }
    };
    // Taken as they are read, into a table made large enough at once: one
    // grown row by row is copied at each doubling.
    qint64 firstRowid = 0;
    qint64 lastRowid = -1;
    const bool ranged = rowidRange(&firstRowid, &lastRowid);
    const qsizetype rows = ranged ? rowsBetween(firstRowid, lastRowid) : 0;
    infos.reserve(rows);
    RowsEnd end = RowsEnd::NotStarted;
    const bool inTwo = ranged && rows >= m_rowsForTwoReads && db()->hasConnectionPerThread()
        && readInTwo(firstRowid + (lastRowid - firstRowid) / 2, take, decodingThreads(rows), &end);
    if (!inTwo)
        end = readRows(QString(), take, decodingThreads(rows));
    if (end == RowsEnd::NotStarted) {
        if (ok)
            *ok = false;
        return infos;
    }
    // A read that stopped part way is reported, not taken for the whole table.
    if (end == RowsEnd::Stopped)
        allOk = false;
    // Ids far apart reserved more than the rows filled.
    if (infos.capacity() > 4 * infos.size())
        infos.squeeze();

    if (!rewriteIds.isEmpty()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: fixed some records, updating the table...";
        const bool transaction = rewriteIds.size() >= 2 && beginTransaction();
        for (qint64 id : rewriteIds)
            replaceRow(row(id, *infos.value(id)));
        if (transaction)
            endTransaction();
    }

    restoreChildLinks(infos, sortedUnique(childIds), unreadIds, unknownRowLeftOut, parentIds);
    dropMissingChildren(infos, sortedUnique(parentIds));
    if (ok)
        *ok = allOk;
    return infos;
}

AbstractDownloadsSqlTable::RowsEnd AbstractDownloadsSqlTable::readRows(const QString& where, const Take& take,
                                                                      int threads)
{
    SqliteStatementRows result(db()->database(), QStringLiteral("SELECT * FROM %1%2").arg(tableName(), where),
                               DownloadsSqlColumns::Names, DownloadsSqlColumns::Count);
    if (!result.isOk()) {
        logTableError(OMX_SOURCE, result.error());
        return RowsEnd::NotStarted;
    }
    AbstractDownloadsSqlRowReader::readEach(result, m_mapper, take, threads);
    const bool whole = result.isOk();
    if (!whole)
        logTableError(OMX_SOURCE, result.error());
    result.finish();
    result.releaseConnectionCache();
    return whole ? RowsEnd::Complete : RowsEnd::Stopped;
}

bool AbstractDownloadsSqlTable::readInTwo(qint64 middle, const Take& take, int threads, RowsEnd* end)
{
    // Writers of this process wait for both halves: a write between them,
    // of any table, would have them read again. Only a free lock is taken: a
    // writer at work (a copy of the file holds it for long) is never waited
    // for, the table is read whole beside it as before.
    if (!db()->tryLock()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: a write is under way; the table is read whole";
        return false;
    }
    const std::unique_ptr<AbstractSqlDatabaseManager, void (*)(AbstractSqlDatabaseManager*)> writers(
        db(), [](AbstractSqlDatabaseManager* database) { database->unlock(); });
    const qint64 versionBefore = dataVersion();
    if (versionBefore < 0)
        return false;
    using Row = AbstractDownloadsSqlRowReader::LoadedRow;
    std::vector<Row> lower;
    std::vector<Row> upper;
    const int threadsEach = (threads + 1) / 2;
    RowsEnd upperEnd = RowsEnd::NotStarted;
    // A thread of Qt's: the database keeps a connection for it until it ends.
    const std::unique_ptr<QThread> reader(QThread::create([&] {
        upperEnd = readRows(QStringLiteral(" WHERE rowid > %1").arg(middle), [&upper](Row& row) {
            upper.push_back(std::move(row));
        }, threadsEach);
    }));
    reader->start();
    const RowsEnd lowerEnd = readRows(QStringLiteral(" WHERE rowid <= %1").arg(middle), [&lower](Row& row) {
        lower.push_back(std::move(row));
    }, threadsEach);
    reader->wait();
    if (m_afterHalvesRead)
        m_afterHalvesRead();
    // Two statements are two reads: they make one table only when no other
    // connection wrote the file between them.
    if (lowerEnd == RowsEnd::NotStarted || upperEnd == RowsEnd::NotStarted || dataVersion() != versionBefore) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: the file changed while its halves were read; reading it whole";
        return false;
    }
    OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: " << qint64(lower.size() + upper.size())
                    << " rows read in two halves";
    for (Row& row : lower)
        take(row);
    for (Row& row : upper)
        take(row);
    *end = lowerEnd == RowsEnd::Complete && upperEnd == RowsEnd::Complete ? RowsEnd::Complete : RowsEnd::Stopped;
    return true;
}

qint64 AbstractDownloadsSqlTable::dataVersion()
{
    auto [query, ok] = db()->createQuery(QStringLiteral("PRAGMA data_version"));
    if (!ok || !query.exec() || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QList<AbstractDownloadsSqlTable::RowKey> AbstractDownloadsSqlTable::loadKeys(bool* ok)
{
    static const char* const columns[] = {"id", "moduleUid", "guid"};
    QList<RowKey> keys;
    SqliteStatementRows result(db()->database(), QStringLiteral("SELECT id, moduleUid, guid FROM %1").arg(tableName()),
                               columns, 3);
    if (result.isOk()) {
        keys.reserve(rowsAtMost());
        while (result.next()) {
            RowKey key;
            if (!result.checkedInt64(0, &key.id))
                continue;
            key.moduleUid = result.text(1);
            key.guid = result.text(2);
            keys.append(std::move(key));
        }
    }
    if (!result.isOk())
        logTableError(OMX_SOURCE, result.error());
    if (ok)
        *ok = result.isOk();
    result.finish();
    result.releaseConnectionCache();
    return keys;
}

int AbstractDownloadsSqlTable::decodingThreads(qsizetype rows) const
{
    if (m_decodingThreads >= 0)
        return m_decodingThreads;
    // Ids far apart overstate the rows; such a table merely starts threads it needs little.
    if (rows < s_rowsForDecodingThreads)
        return 0;
    return std::clamp(QThread::idealThreadCount(), 1, s_mostDecodingThreads);
}

qsizetype AbstractDownloadsSqlTable::rowsAtMost()
{
    qint64 first = 0;
    qint64 last = 0;
    return rowidRange(&first, &last) ? rowsBetween(first, last) : 0;
}

bool AbstractDownloadsSqlTable::rowidRange(qint64* first, qint64* last)
{
    // Each end alone is one lookup (both in one statement, or a count, read every row).
    const auto end = [this](const QString& which, qint64* id) {
        auto result = select(which);
        if (!result.ok || !result.query.next() || result.query.value(0).isNull())
            return false;
        *id = result.query.value(0).toLongLong();
        return true;
    };
    return end(QStringLiteral("min(rowid)"), first) && end(QStringLiteral("max(rowid)"), last);
}

qsizetype AbstractDownloadsSqlTable::rowsBetween(qint64 first, qint64 last)
{
    // Row ids are distinct integers: their range bounds the count.
    return qsizetype(std::clamp<qint64>(last - first + 1, 0, s_maxReservedRows));
}

void AbstractDownloadsSqlTable::restoreChildLinks(QHash<qint64, InfoPtr>& infos, const QList<qint64>& childIds,
                                                  const QSet<qint64>& unreadIds, bool unknownRowLeftOut,
                                                  QList<qint64>& parentIds)
{
    QList<std::pair<qint64, qint64>> orphans; // child, missing parent
    for (qint64 childId : childIds) {
        const auto it = infos.constFind(childId);
        if (it == infos.cend())
            continue;
        const qint64 parentId = it.value()->parentDownloadId;
        if (parentId == -1)
            continue;
        const auto parent = infos.constFind(parentId);
        if (parent != infos.cend()) {
            QList<qint64>& children = parent.value()->rarelySet.edit().childrenDownloadsIds;
            // A list that is not sorted would fool a bisection into adding the id twice.
            if (!children.contains(childId)) {
                OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: restoring child download #" << childId
                                << " in parent #" << parentId;
                children.append(childId);
                std::sort(children.begin(), children.end());
                parentIds << parentId;
            }
            continue;
        }
        // A parent whose row exists but could not be read is not missing:
        // deleting its children would lose them for a damaged value.
        if (unreadIds.contains(parentId) || unknownRowLeftOut) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: parent " << parentId
                            << " could not be read for child " << childId << ". Keeping the child.";
            continue;
        }
        orphans.append({childId, parentId});
    }
    if (orphans.isEmpty())
        return;
    QList<qint64> ids;
    for (const auto& [childId, parentId] : orphans)
        ids << childId;
    remove(ids);
    for (const auto& [childId, parentId] : orphans) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: parent " << parentId << " not found for child "
                        << childId << ". Removing child.";
        infos.remove(childId);
    }
}

void AbstractDownloadsSqlTable::dropMissingChildren(QHash<qint64, InfoPtr>& infos, const QList<qint64>& parentIds)
{
    for (qint64 parentId : parentIds) {
        const auto it = infos.find(parentId);
        if (it == infos.end())
            continue;
        QList<qint64>& children = it.value()->rarelySet.edit().childrenDownloadsIds;
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            if (infos.contains(children.at(i)))
                continue;
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: child " << children.at(i)
                            << " not found in parent " << it.key() << ". Removing it.";
            children.removeAt(i);
        }
    }
}
