/*
 * Declares the serializer that plugs a SQL table into the base class's two protected hooks, one to
 * store a single module's state and one to fetch them all. The table type is only
 * forward-declared, so includers don't pull in the SQL headers.
 */
#pragma once

#include "inet/qt/download/abstractdownloadsmodulesstatesserializer.h"

#include <QSharedPointer>

class AbstractDownloadsModulesStatesSqlTable;
class AbstractSqlDatabaseManager;

// The module states in the table "downloadsModules" of the thread's connection.
class AbstractDownloadsModulesStatesSqlSerializer : public AbstractDownloadsModulesStatesSerializer
{
    Q_OBJECT
public:
    explicit AbstractDownloadsModulesStatesSqlSerializer(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                         QObject* parent = nullptr);
    ~AbstractDownloadsModulesStatesSqlSerializer() override;

protected:
    bool saveState(const QString& uid, const QByteArray& state) override;
    QHash<QString, QByteArray> loadAllStates() override;

private:
    QSharedPointer<AbstractDownloadsModulesStatesSqlTable> m_table;
};
