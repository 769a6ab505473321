#include "qt/db/downloads/abstractdownloadssqltable.h"

#include "data/qt/keyvaluekey.h"

#include <QNetworkCookie>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/db/downloads/sqlvalueconversion.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

namespace {

const char* const ColumnNames[] = {
    "id",          "originatorsNamesChain", "uuid",          "guidType",       "guidType2",
    "guid",        "moduleUid",             "createdBy",     "flags",          "parentDownloadId",
    "childrenDownloadsIds", "desc",         "url",           "referrer",       "cookies",
    "postData",    "customData",            "webPageUrl",    "sourceFlags",    "destinationType",
    "destinationPath", "title",             "creationTime",  "finishedTime",   "resumeData",
    "lastResult",  "lastResultTime",        "resumeSupport", "files",          "allFilesType",
    "priority",    "tbu2c",                 "supportedOptions", "userAgent",   "mirrors",
    "preferredFileTitle", "preferredFileExt", "subtitles",   "launchableFileIndex", "existingFileReaction",
    "downloadOrder", "webBrowser"};

const char* const ColumnTypes[] = {
    "INTEGER", "TEXT", "BLOB", "INTEGER", "INTEGER", "TEXT", "TEXT", "INTEGER", "INTEGER", "INTEGER",
    "TEXT",    "BLOB", "TEXT", "TEXT",    "BLOB",    "BLOB", "BLOB", "TEXT",    "INTEGER", "INTEGER",
    "TEXT",    "TEXT", "INTEGER", "INTEGER", "BLOB", "BLOB", "INTEGER", "INTEGER", "BLOB", "INTEGER",
    "INTEGER", "INTEGER", "INTEGER", "TEXT", "BLOB", "TEXT", "TEXT", "BLOB", "INTEGER", "INTEGER",
    "INTEGER", "INTEGER"};

static_assert(std::size(ColumnNames) == 42 && std::size(ColumnTypes) == 42);

using keyvalue::k;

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

bool childrenFromText(const QString& text, QList<qint64>* ids)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 id = p.toLongLong(&ok, 10);
        if (!ok)
            return false;
        ids->append(id);
    }
    return true;
}

// Columns by name, their positions looked up once per load.
struct Row
{
    Row(const QSqlQuery& q, const QSqlRecord& r) : query(q), record(r) {}

    const QSqlQuery& query;
    const QSqlRecord record;
    // Column names are literals: each is looked up once, not once per row.
    mutable QHash<const char*, int> positions;

    int position(const char* name) const
    {
        auto it = positions.constFind(name);
        if (it == positions.cend())
            it = positions.insert(name, record.indexOf(QLatin1String(name)));
        return it.value();
    }
    QVariant v(const char* name) const { return query.value(position(name)); }
    QString text(const char* name) const { return v(name).toString(); }
    QByteArray bytes(const char* name) const { return v(name).toByteArray(); }
    int int32(const char* name) const { return v(name).toInt(); }
};

// Texts that many rows repeat (module uids, folders, user agents) are kept
// once and shared by every record that holds them; a bounded pool, so a table
// of distinct values costs no more than it did.
class SharedRowTexts
{
public:
    QString shared(const QString& text)
    {
        if (text.isEmpty())
            return QString();
        const auto it = m_pool.constFind(text);
        if (it != m_pool.cend())
            return *it;
        if (m_pool.size() < s_maxPooled)
            m_pool.insert(text);
        return text;
    }

private:
    static constexpr qsizetype s_maxPooled = 4096;
    QSet<QString> m_pool;
};

// An empty text gives a URL with no data of its own, not an empty parsed one.
QUrl urlFromText(const QString& text)
{
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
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
    for (size_t i = 0; i < std::size(ColumnNames); ++i)
        columns.append({k(ColumnNames[i]), k(ColumnTypes[i]), i == 0});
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

SqlTableManager::ColumnValues AbstractDownloadsSqlTable::columnValues(qint64 id,
                                                                      const AbstractDownloadPersistentInfo& info) const
{
    const AbstractDownloadSourceInfo& s = info.source;
    const QByteArray mirrors =
        info.mirrors.isEmpty() ? QByteArray() : SqlStreamBlobValues::fromVariant(mirrorsToVariant(info.mirrors));
    return {
        {k("id"), id},
        {k("originatorsNamesChain"), info.originatorsNamesChain.join(QLatin1Char('\n'))},
        {k("uuid"), info.uuid.toByteArray(QUuid::WithBraces)},
        {k("guidType"), info.guid.type},
        {k("guidType2"), info.guid.guidType},
        {k("guid"), info.guid.guid},
        {k("moduleUid"), info.moduleUid},
        {k("createdBy"), info.createdBy},
        {k("flags"), qint64(info.flags)},
        {k("parentDownloadId"), info.parentDownloadId},
        {k("childrenDownloadsIds"), childrenText(info.childrenDownloadsIds)},
        {k("desc"), SqlStreamBlobValues::fromHash(toVariantHash(info.desc))},
        {k("url"), s.url.toString(QUrl::FullyEncoded)},
        {k("webPageUrl"), s.webPageUrl.toString(QUrl::FullyEncoded)},
        {k("referrer"), s.referer},
        {k("cookies"), AbstractDownloadSourceInfo::cookiesToRawForm(s.cookies)},
        {k("postData"), s.postData},
        {k("customData"), SqlStreamBlobValues::fromHash(s.customData)},
        {k("sourceFlags"), uint(s.flags)},
        {k("destinationType"), info.destination.type},
        {k("destinationPath"), toStoredPath(info.destination.path)},
        {k("mirrors"), mirrors},
        {k("title"), info.title},
        {k("creationTime"), secsOrZero(info.creationTime)},
        {k("finishedTime"), secsOrZero(info.finishedTime)},
        {k("resumeData"), SqlStreamBlobValues::fromHash(info.resumeData)},
        {k("lastResult"), SqlStreamBlobValues::fromHash(toVariantHash(info.lastError))},
        {k("lastResultTime"), secsOrZero(info.lastErrorTime)},
        {k("resumeSupport"), info.resumeSupport},
        {k("files"), SqlStreamBlobValues::fromHashList(filesToVariantHashList(info.files))},
        {k("allFilesType"), info.allFilesType},
        {k("priority"), info.priority},
        {k("tbu2c"), info.tbu2c},
        // Bound as the same 64 bits signed: SQLite turns an unsigned value
        // above the signed range into a REAL and loses its low bits.
        {k("supportedOptions"), qint64(info.supportedOptions)},
        {k("userAgent"), info.userAgent},
        {k("webBrowser"), info.webBrowser},
        {k("preferredFileTitle"), info.preferredFileTitle},
        {k("preferredFileExt"), info.preferredFileExt},
        {k("subtitles"), SqlStreamBlobValues::fromVariant(subtitlesToVariant(info.subtitles))},
        {k("launchableFileIndex"), info.launchableFileIndex},
        {k("existingFileReaction"), info.existingFileReaction},
        {k("downloadOrder"), info.order},
    };
}

bool AbstractDownloadsSqlTable::save(qint64 id, const AbstractDownloadsInfosKeeper::InfoRef& info)
{
    if (info.isNull())
        return false;
    ColumnValues values;
    {
        // Only the copy waits for the record's writers, never the database.
        const auto locker = info.readLocker();
        values = columnValues(id, *info.info());
    }
    return replaceRecord(values);
}

bool AbstractDownloadsSqlTable::remove(const QList<qint64>& ids)
{
    return removeRecordsWithIds(k("id"), ids);
}

QHash<qint64, AbstractDownloadsSqlTable::InfoPtr> AbstractDownloadsSqlTable::loadAll(bool* ok)
{
    bool allOk = true;
    QHash<qint64, InfoPtr> infos;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        if (ok)
            *ok = false;
        return infos;
    }

    QSet<qint64> unreadIds;
    bool unknownRowLeftOut = false;
    QList<qint64> rewriteIds;
    const Row row(result.query, result.record);
    SharedRowTexts texts;
    while (result.query.next()) {
        qint64 id = 0;
        if (!SqlValueConversion::toInt64(row.v("id"), &id)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: IdColumn error, skipping record";
            allOk = false;
            unknownRowLeftOut = true;
            continue;
        }
        auto info = InfoPtr::create();
        bool rewrite = false;

        const QString originators = row.text("originatorsNamesChain");
        if (!originators.isEmpty())
            info->originatorsNamesChain = originators.split(QLatin1Char('\n'));
        const QByteArray uuid = row.bytes("uuid");
        if (uuid.isEmpty()) {
            info->uuid = QUuid::createUuid();
            rewrite = true;
        } else {
            info->uuid = QUuid::fromString(QLatin1String(uuid));
            if (info->uuid.isNull())
                info->uuid = QUuid::createUuid();
        }
        info->guid.type = row.int32("guidType");
        if (!SqlValueConversion::toInt32(row.v("guidType2"), &info->guid.guidType))
            info->guid.guidType = 1;
        info->guid.guid = row.text("guid");
        info->moduleUid = texts.shared(row.text("moduleUid"));
        info->createdBy = row.int32("createdBy");
        qint64 flags = 0;
        if (!SqlValueConversion::toInt64(row.v("flags"), &flags) || flags == std::numeric_limits<qint64>::min()) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: damaged Flags value, setting to 0";
            flags = 0;
        }
        info->flags = quint64(flags);

        if (!SqlValueConversion::toInt64(row.v("parentDownloadId"), &info->parentDownloadId)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ParentDownloadIdColumn error, skipping record";
            allOk = false;
            unreadIds.insert(id);
            continue;
        }
        if (!childrenFromText(row.text("childrenDownloadsIds"), &info->childrenDownloadsIds)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ChildrenDownloadsIdsColumn error, skipping record";
            allOk = false;
            unreadIds.insert(id);
            continue;
        }

        const QByteArray desc = row.bytes("desc");
        if (!desc.isEmpty() && !SqlStreamRecordFormsReader::readDescription(desc, &info->desc))
            info->desc = descriptionFromVariantHash(SqlStreamBlobValues::toHash(desc));
        AbstractDownloadSourceInfo& s = info->source;
        s.url = urlFromText(row.text("url"));
        s.referer = row.text("referrer");
        s.cookies = QNetworkCookie::parseCookies(row.bytes("cookies"));
        s.postData = row.bytes("postData");
        s.webPageUrl = urlFromText(row.text("webPageUrl"));
        s.customData = SqlStreamBlobValues::toHash(row.bytes("customData"));
        s.flags = int(row.v("sourceFlags").toUInt());
        info->destination.type = row.int32("destinationType");
        info->destination.path = texts.shared(fromStoredPath(row.text("destinationPath")));
        const QByteArray mirrors = row.bytes("mirrors");
        if (!mirrors.isEmpty())
            info->mirrors = mirrorsFromVariant(SqlStreamBlobValues::toVariant(mirrors));
        info->title = row.text("title");
        info->creationTime = QDateTime::fromSecsSinceEpoch(row.v("creationTime").toLongLong());
        const qint64 finished = row.v("finishedTime").toLongLong();
        if (finished != 0)
            info->finishedTime = QDateTime::fromSecsSinceEpoch(finished);
        info->resumeData = SqlStreamBlobValues::toHash(row.bytes("resumeData"));
        info->lastError = errorFromVariantHash(SqlStreamBlobValues::toHash(row.bytes("lastResult")));
        qint64 errorTime = 0;
        if (SqlValueConversion::toInt64(row.v("lastResultTime"), &errorTime) && errorTime != 0)
            info->lastErrorTime = QDateTime::fromSecsSinceEpoch(errorTime);
        info->resumeSupport = row.int32("resumeSupport");
        const QByteArray files = row.bytes("files");
        if (!files.isEmpty() && !SqlStreamRecordFormsReader::readFiles(files, &info->files))
            info->files = filesFromVariantHashList(SqlStreamBlobValues::toHashList(files));
        // A title that is its file's name shares the file's text.
        if (info->files.size() == 1 && info->files.first().path == info->title)
            info->title = info->files.first().path;
        info->allFilesType = row.int32("allFilesType");
        SqlValueConversion::toInt32(row.v("priority"), &info->priority);
        info->tbu2c = row.v("tbu2c").toLongLong();
        const QVariant options = row.v("supportedOptions");
        bool optionsOk = false;
        const qint64 optionBits = options.toLongLong(&optionsOk);
        info->supportedOptions = optionsOk ? quint64(optionBits) : options.toULongLong();
        info->userAgent = texts.shared(row.text("userAgent"));
        SqlValueConversion::toInt32(row.v("webBrowser"), &info->webBrowser);
        info->preferredFileTitle = row.text("preferredFileTitle");
        info->preferredFileExt = texts.shared(row.text("preferredFileExt"));
        const QByteArray subtitles = row.bytes("subtitles");
        if (!subtitles.isEmpty())
            info->subtitles = subtitlesFromVariant(SqlStreamBlobValues::toVariant(subtitles));
        if (!SqlValueConversion::toInt32(row.v("launchableFileIndex"), &info->launchableFileIndex))
            info->launchableFileIndex = -1;
        info->existingFileReaction = row.int32("existingFileReaction");
        if (!SqlValueConversion::toInt64(row.v("downloadOrder"), &info->order))
            info->order = id;

        infos.insert(id, info);
        if (rewrite)
            rewriteIds << id;
    }
    result.query.finish();

    if (!rewriteIds.isEmpty()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: fixed some records, updating the table...";
        const bool transaction = rewriteIds.size() >= 2 && beginTransaction();
        for (qint64 id : rewriteIds)
            replaceRecord(columnValues(id, *infos.value(id)));
        if (transaction)
            endTransaction();
    }

    restoreChildLinks(infos, unreadIds, unknownRowLeftOut);
    dropMissingChildren(infos);
    if (ok)
        *ok = allOk;
    return infos;
}

void AbstractDownloadsSqlTable::restoreChildLinks(QHash<qint64, InfoPtr>& infos, const QSet<qint64>& unreadIds,
                                                  bool unknownRowLeftOut)
{
    QList<std::pair<qint64, qint64>> orphans; // child, missing parent
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const qint64 childId = it.key();
        const qint64 parentId = it.value()->parentDownloadId;
        if (parentId == -1)
            continue;
        const auto parent = infos.constFind(parentId);
        if (parent != infos.cend()) {
            QList<qint64>& children = parent.value()->childrenDownloadsIds;
            // A list that is not sorted would fool a bisection into adding the id twice.
            if (!children.contains(childId)) {
                OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: restoring child download #" << childId
                                << " in parent #" << parentId;
                children.append(childId);
                std::sort(children.begin(), children.end());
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

void AbstractDownloadsSqlTable::dropMissingChildren(QHash<qint64, InfoPtr>& infos)
{
    for (auto it = infos.begin(); it != infos.end(); ++it) {
        QList<qint64>& children = it.value()->childrenDownloadsIds;
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            if (infos.contains(children.at(i)))
                continue;
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: child " << children.at(i)
                            << " not found in parent " << it.key() << ". Removing it.";
            children.removeAt(i);
        }
    }
}
