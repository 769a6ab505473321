#pragma once

#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/abstractdownloadssqlrowreader.h"
#include "qt/db/downloads/sqlrowvalues.h"
#include "qt/db/downloads/sqlsharedrowtexts.h"

#include <QDateTime>
#include <QSharedPointer>

class PortablePathsMapper;

// Makes the record of one row of the table "downloads", repairing what it
// can. Rows read one after the other share the texts they repeat; a decoder
// is used by one thread at a time.
class SqlDownloadRowDecoder
{
public:
    explicit SqlDownloadRowDecoder(QSharedPointer<const PortablePathsMapper> mapper);

    // The row's columns are addressed by the numbers of DownloadsSqlColumns.
    AbstractDownloadsSqlRowReader::LoadedRow read(const SqlRowValues::Row& row);

private:
    QString fromStoredPath(const QString& path) const;
    // The shared text of a column rows repeat; a stored path is mapped first.
    // A value stored as the row before stored it is not decoded again.
    QString sharedText(const SqlRowValues::Row& row, int column, bool storedPath = false);
    // Kept in UTC, shown in local time: a local time asks the C library for
    // the zone at every construction and comparison, which reads the zone
    // file each time, and one in a named zone costs an allocation.
    static QDateTime storedTime(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

    struct LastText
    {
        QByteArray stored;
        QString shared;
    };

    SqlSharedRowTexts m_texts;
    LastText m_lastTexts[DownloadsSqlColumns::Count];
    QSharedPointer<const PortablePathsMapper> m_mapper;
};
