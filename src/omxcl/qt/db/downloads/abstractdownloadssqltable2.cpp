/*
 * Stores two parts of a download's record, each as one blob, in a table with one row per id. On
 * the way in, a part's directory and file paths are mapped to their portable form and the part is
 * serialized through a variant; reading undoes the same steps in reverse order. Callers choose by
 * bit mask which parts a save writes, while a read fetches both.
 */
#include "qt/db/downloads/abstractdownloadssqltable2.h"

#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/misc/portablepathsmapper.h"

AbstractDownloadsSqlTable2::AbstractDownloadsSqlTable2(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QSharedPointer<const PortablePathsMapper> mapper)
    : SqlEasyTableManager<AbstractDownloadsSqlTable2>(std::move(database)), m_mapper(std::move(mapper))
{
}

QString AbstractDownloadsSqlTable2::sqlTableName()
{
    return QStringLiteral("downloads2");
}

SqlTableManager::Columns AbstractDownloadsSqlTable2::sqlTableColumns()
{
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("mp3"), QStringLiteral("BLOB"), false},
            {QStringLiteral("mp4"), QStringLiteral("BLOB"), false}};
}

QString AbstractDownloadsSqlTable2::mapped(const QString& path, bool toStored) const
{
    // Without a mapper, or for a path such as "./a/b", the text passes unchanged in both
    // directions, so what was stored unmapped also comes back unmapped.
    if (!m_mapper || path.startsWith(QLatin1String("./")))
        return path;
    return toStored ? m_mapper->mapToPortable(path) : m_mapper->mapFromPortable(path);
}

QByteArray AbstractDownloadsSqlTable2::partBlob(const AbstractDownloadPersistentInfo3::Part& part) const
{
    // Mapped on a copy: the caller's part keeps the paths it uses at run time.
    AbstractDownloadPersistentInfo3::Part stored = part;
    stored.dir = mapped(stored.dir, true);
    for (auto& f : stored.files)
        f.path = mapped(f.path, true);
    return SqlStreamBlobValues::fromVariant(stored.toVariant());
}

AbstractDownloadPersistentInfo3::Part AbstractDownloadsSqlTable2::partFromBlob(const QByteArray& blob) const
{
    auto part = AbstractDownloadPersistentInfo3::Part::fromVariant(SqlStreamBlobValues::toVariant(blob));
    part.dir = mapped(part.dir, false);
    for (auto& f : part.files)
        f.path = mapped(f.path, false);
    return part;
}

AbstractDownloadPersistentInfo3 AbstractDownloadsSqlTable2::read(qint64 id)
{
    AbstractDownloadPersistentInfo3 info;
    auto result = select(QStringLiteral("*"), QStringLiteral("id=:id"), {{QStringLiteral(":id"), id}});
    // A failed select and an absent row look the same to the caller: both give a default record.
    if (!result.ok || !result.query.next())
        return info;
    const QByteArray mp3 = result.query.value(result.record.indexOf(QStringLiteral("mp3"))).toByteArray();
    const QByteArray mp4 = result.query.value(result.record.indexOf(QStringLiteral("mp4"))).toByteArray();
    // A NULL column arrives as an empty array too; that part then stays as default constructed.
    if (!mp3.isEmpty())
        info.mp3 = partFromBlob(mp3);
    if (!mp4.isEmpty())
        info.mp4 = partFromBlob(mp4);
    return info;
}

bool AbstractDownloadsSqlTable2::save(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields)
{
    ColumnValues values{{QStringLiteral("id"), id}};
    if (fields & AbstractDownloadPersistentInfo3::Mp3Part)
        values.append({QStringLiteral("mp3"), partBlob(info.mp3)});
    if (fields & AbstractDownloadPersistentInfo3::Mp4Part)
        values.append({QStringLiteral("mp4"), partBlob(info.mp4)});
    // The id alone means no known bit was set: with fields 0 the size is 1 and false is returned
    // without a write, with Mp3Part it is 2.
    if (values.size() == 1)
        return false;
    return upsertRecords(values);
}

bool AbstractDownloadsSqlTable2::remove(const QList<qint64>& ids)
{
    return removeRecordsWithIds(QStringLiteral("id"), ids);
}
