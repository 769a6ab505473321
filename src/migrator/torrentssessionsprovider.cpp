/*
 * Reads the session state from the first row of its table; a failed select also gives an empty
 * array, like no rows.
 */
#include "torrentssessionsprovider.h"

QList<AppDbProviderColumn> TorrentsSessionsProvider::columns()
{
    return {{QStringLiteral("Id"), QStringLiteral("TEXT"), true}, {QStringLiteral("State"), QStringLiteral("BLOB"), false}};
}

QByteArray TorrentsSessionsProvider::loadState()
{
    AppDbSelectResult result = selectAll();
    if (!result.ok || !result.query.next())
        return QByteArray();
    return result.value(QStringLiteral("State")).toByteArray();
}
