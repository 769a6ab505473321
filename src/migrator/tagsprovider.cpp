/*
 * Loads the tags table into a hash by id. The constructor makes the table, so that load() can
 * select from it.
 */
#include "tagsprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"

namespace {
const QString TagsTable = QStringLiteral("tags");
}

TagsProvider::TagsProvider(DBProvider* provider) : m_provider(provider)
{
    m_provider
        ->createQuery(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, title TEXT, color INTEGER)").arg(TagsTable))
        .exec();
}

QHash<qint32, TagInfo> TagsProvider::load()
{
    QHash<qint32, TagInfo> tags;
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(TagsTable));
    if (!query.exec())
        return tags;
    const QSqlRecord record = query.record();
    // Captures the query by reference, so each call reads the row next() has just reached. A
    // missing column gives a null value: 0 or empty text.
    const auto column = [&](const char* name) {
        const int index = record.indexOf(QLatin1String(name));
        return index < 0 ? QVariant() : query.value(index);
    };
    while (query.next()) {
        TagInfo tag;
        // The signed 64-bit step keeps colors beyond int range: -16777216 becomes 0xFF000000,
        // black.
        tag.id = column("id").toInt();
        tag.title = column("title").toString();
        // QRgb's alpha byte is ignored: always opaque.
        tag.color = QColor(QRgb(quint32(column("color").toLongLong())));
        tags.insert(tag.id, tag);
    }
    return tags;
}
