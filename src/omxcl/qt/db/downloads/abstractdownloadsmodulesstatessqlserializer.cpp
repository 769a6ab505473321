/*
 * Saves and loads the state blob of each module by passing both calls to a table object that it
 * creates in the constructor and shares with nobody. Writes hand the table's result back after
 * logging a failure. Loads return whatever the table could read, so a failed read looks like an
 * empty set.
 */
#include "qt/db/downloads/abstractdownloadsmodulesstatessqlserializer.h"

#include "qt/db/downloads/abstractdownloadsmodulesstatessqltable.h"
#include "qtapplogstream.h"

AbstractDownloadsModulesStatesSqlSerializer::AbstractDownloadsModulesStatesSqlSerializer(
    QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent)
    : AbstractDownloadsModulesStatesSerializer(parent),
      m_table(QSharedPointer<AbstractDownloadsModulesStatesSqlTable>::create(std::move(database)))
{
}

AbstractDownloadsModulesStatesSqlSerializer::~AbstractDownloadsModulesStatesSqlSerializer() = default;

bool AbstractDownloadsModulesStatesSqlSerializer::saveState(const QString& uid, const QByteArray& state)
{
    const bool saved = m_table->save(uid, state);
    if (!saved)
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_table->save(uid, state), abstractdownloadsmodulesstatessqlserializer,24";
    return saved;
}

QHash<QString, QByteArray> AbstractDownloadsModulesStatesSqlSerializer::loadAllStates()
{
    return m_table->readAll();
}
