/*
 * Reads the stored byte ranges of one download. The constructor makes the table if needed, so that
 * sections() can select from it on an older or empty database.
 */
#include "sectionsprovider.h"

#include <QSqlQuery>
#include <QVariant>

#include "dbprovider.h"

namespace {
const QString SectionsTable = QStringLiteral("sections");
}

SectionsProvider::SectionsProvider(DBProvider* provider) : m_provider(provider)
{
    // The key pairs download and offset: one download has at most one row per offset.
    m_provider
        ->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (downloadId INTEGER NOT NULL, offset INTEGER NOT "
                                     "NULL, length INTEGER NOT NULL, PRIMARY KEY (downloadId, offset))")
                          .arg(SectionsTable))
        .exec();
}

QList<HttpSection> SectionsProvider::sections(qint64 downloadId)
{
    QList<HttpSection> sections;
    QSqlQuery query =
        m_provider->createQuery(QStringLiteral("SELECT offset, length FROM %1 WHERE downloadId=:downloadId").arg(SectionsTable));
    // Bound by name, and before exec(), which takes the values bound so far.
    query.bindValue(QStringLiteral(":downloadId"), downloadId);
    if (!query.exec())
        return sections;
    while (query.next()) {
        HttpSection section;
        section.offset = query.value(0).toLongLong();
        section.length = query.value(1).toLongLong();
        sections.append(section);
    }
    return sections;
}
