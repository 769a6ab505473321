/*
 * Reads the folder history table into a list, in whatever order the query returns it. The
 * constructor has to run first, since it makes the table that foldersHistory() selects from.
 */
#include "foldershistoryprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"

namespace {
const QString HistoryTable = QStringLiteral("folders_history");
}

FoldersHistoryProvider::FoldersHistoryProvider(DBProvider* provider) : m_provider(provider)
{
    // On a database without the table this lets the select give no rows instead of failing.
    m_provider
        ->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (folder TEXT UNIQUE NOT NULL, creationDate INTEGER "
                                     "NOT NULL)")
                          .arg(HistoryTable))
        .exec();
}

QList<FolderHistoryItem> FoldersHistoryProvider::foldersHistory()
{
    QList<FolderHistoryItem> items;
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(HistoryTable));
    if (!query.exec())
        return items;
    const QSqlRecord record = query.record();
    // indexOf() gives -1 for a column the table lacks; such a field then reads as empty or 0.
    const int folderColumn = record.indexOf(QStringLiteral("folder"));
    const int dateColumn = record.indexOf(QStringLiteral("creationDate"));
    while (query.next()) {
        FolderHistoryItem item;
        item.folder = folderColumn < 0 ? QString() : query.value(folderColumn).toString();
        item.creationDate = dateColumn < 0 ? 0 : query.value(dateColumn).toLongLong();
        items.append(item);
    }
    return items;
}
