#pragma once

#include <QHash>
#include <QSharedPointer>
#include "qt/db/sqleasytablemanager.h"
#include "qt/misc/portablepathsmapper.h"

// A table of folders the user chose, by a key column and "path". Folders are
// stored portable when a mapper is given. T supplies, besides the table's
// name and columns, keyColumn() and keyFromColumn(QVariant, Key*), which
// refuses a value that is no key.
template <class T, class Key>
class PathByKeySqlTable : public SqlEasyTableManager<T>
{
public:
    using Paths = QHash<Key, QString>;

    PathByKeySqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                      QSharedPointer<const PortablePathsMapper> mapper)
        : SqlEasyTableManager<T>(std::move(database)), m_mapper(std::move(mapper))
    {
    }

    // Rows whose key does not convert or whose folder is NULL are skipped;
    // empty when the table cannot be read.
    Paths loadAll()
    {
        Paths paths;
        auto result = this->select(QStringLiteral("*"));
        if (!result.ok) {
            SqlTableManager::logTableError(OMX_SOURCE, result.query.lastError());
            return paths;
        }
        const int keyIndex = result.record.indexOf(T::keyColumn());
        const int pathIndex = result.record.indexOf(pathColumn());
        while (result.query.next()) {
            Key key;
            const QVariant path = result.query.value(pathIndex);
            if (!T::keyFromColumn(result.query.value(keyIndex), &key) || path.isNull())
                continue;
            paths.insert(key, m_mapper ? m_mapper->mapFromPortable(path.toString()) : path.toString());
        }
        return paths;
    }

    bool write(const Key& key, const QString& folder)
    {
        return this->replaceRecord(
            {{T::keyColumn(), key}, {pathColumn(), m_mapper ? m_mapper->mapToPortable(folder) : folder}});
    }

    static QString pathColumn() { return QStringLiteral("path"); }

private:
    QSharedPointer<const PortablePathsMapper> m_mapper;
};
