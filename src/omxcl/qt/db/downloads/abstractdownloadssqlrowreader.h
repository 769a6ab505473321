#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QList>
#include <QSharedPointer>
#include <functional>

class PortablePathsMapper;
class SqliteStatementRows;

// Turns the rows of the table "downloads" into records, in the order the query
// gives them, repairing what it can; the table decides what to keep.
class AbstractDownloadsSqlRowReader
{
public:
    enum class Outcome { Read, NoId, Unread };

    struct LoadedRow
    {
        qint64 id = 0;
        QSharedPointer<AbstractDownloadPersistentInfo> info; // set when read
        Outcome outcome = Outcome::Read;
        bool rewrite = false; // repaired: to be written back
    };

    AbstractDownloadsSqlRowReader() = delete;

    // Hands each row to `take` on the caller's thread, in the rows' order; the
    // rows' columns are addressed by the numbers of DownloadsSqlColumns. With
    // `threads` above 0 the records are made on that many threads of their
    // own while this one steps the statement; the records are the same.
    static void readEach(SqliteStatementRows& rows, const QSharedPointer<const PortablePathsMapper>& mapper,
                         const std::function<void(LoadedRow&)>& take, int threads = 0);
};
