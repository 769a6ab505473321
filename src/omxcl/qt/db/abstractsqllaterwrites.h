#pragma once

#include "qtapplogstream.h"

#include <QSharedPointer>
#include <QSqlError>
#include <functional>

// Where a thread that must keep answering hands its writes: they run in
// another thread on its connection, and one that meets another connection's
// lock runs again later, before the writes handed over after it. The handing
// thread never waits for the database.
class AbstractSqlLaterWrites
{
public:
    // Returns the error of the statement that failed, none when all went.
    using Job = std::function<QSqlError()>;

    virtual ~AbstractSqlLaterWrites() = default;
    virtual void writeLater(Job job) = 0;

    // The table's writes through `writes`, or at once in the calling thread
    // without any. The table is kept until they ran.
    template <class Table>
    static void write(AbstractSqlLaterWrites* writes, const QSharedPointer<Table>& table,
                      std::function<bool(Table&)> statements)
    {
        if (!writes) {
            if (!statements(*table))
                OMX_LOG_DEFAULT << "[AbstractSqlLaterWrites]: WARNING: a write failed: " << table->lastError().text();
            return;
        }
        writes->writeLater([table, statements = std::move(statements)] {
            return statements(*table) ? QSqlError() : table->lastError();
        });
    }
};
