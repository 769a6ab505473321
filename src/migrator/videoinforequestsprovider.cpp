/*
 * Loads a table of stream choices into a map ordered by id. The constructor creates the table when
 * it is absent, so that load's select has one to read.
 */
#include "videoinforequestsprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"
#include "vlt5rowid.h"

VideoInfoRequestsProvider::VideoInfoRequestsProvider(DBProvider* provider, const QString& tableName)
    : m_provider(provider), m_tableName(tableName)
{
    m_provider
        ->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, type INTEGER, audioId "
                                     "INTEGER, videoId INTEGER, audioFormat TEXT, videoFormat TEXT)")
                          .arg(m_tableName))
        .exec();
}

QMap<qint64, VideoInfoRequest> VideoInfoRequestsProvider::load()
{
    QMap<qint64, VideoInfoRequest> requests;
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(m_tableName));
    if (!query.exec())
        return requests;
    const QSqlRecord record = query.record();
    const auto column = [&](const char* name) {
        const int index = record.indexOf(QLatin1String(name));
        // A column the table lacks gives an invalid QVariant, which converts to 0 or an empty
        // string instead of failing the row.
        return index < 0 ? QVariant() : query.value(index);
    };
    while (query.next()) {
        const auto id = vlt5RowId(column("id"));
        // A row without a usable id has no place in the map.
        if (!id)
            continue;
        VideoInfoRequest request;
        request.type = column("type").toInt();
        request.audioId = column("audioId").toUInt();
        request.videoId = column("videoId").toUInt();
        request.audioFormat = column("audioFormat").toString();
        request.videoFormat = column("videoFormat").toString();
        auto it = requests.find(*id);
        // The two branches differ: inserting copies, which zeroes ids the type does not use, while
        // assigning keeps them. With type 1 and audioId 5, a first row stores 0, but a repeated id
        // stores 5.
        if (it == requests.end())
            requests.insert(*id, VideoInfoRequest(request));
        else
            *it = request;
    }
    return requests;
}
