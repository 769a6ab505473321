#include "qt/db/downloads/abstractdownloadssqlrowreader.h"

#include "qt/db/downloads/sqldownloadrowbatchdecoders.h"
#include "qt/db/downloads/sqldownloadrowdecoder.h"
#include "qt/db/downloads/sqlitestatementrows.h"

#include <memory>

void AbstractDownloadsSqlRowReader::readEach(SqliteStatementRows& rows,
                                             const QSharedPointer<const PortablePathsMapper>& mapper,
                                             const std::function<void(LoadedRow&)>& take, int threads)
{
    if (threads <= 0) {
        SqlDownloadRowDecoder decoder(mapper);
        while (rows.next()) {
            LoadedRow loaded = decoder.read(rows.current());
            take(loaded);
        }
        return;
    }
    // This thread steps the statement and copies the rows; the records are
    // made meanwhile on the others. Batches large enough to cost little to
    // hand over, and few enough in flight to bound the copies held.
    constexpr qsizetype batchRows = 256;
    const qsizetype mostGiven = 4 * qsizetype(threads);
    SqlDownloadRowBatchDecoders decoders(threads, mapper);
    const auto takeMade = [&](bool wait) {
        while (auto made = decoders.takeOldest(wait)) {
            for (LoadedRow& loaded : made->loaded)
                take(loaded);
            wait = false;
        }
    };
    auto batch = std::make_unique<SqlDownloadRowBatchDecoders::Batch>(rows.columnCount());
    bool more = true;
    while (more) {
        more = rows.nextInto(batch->rows);
        if (batch->rows.count() >= batchRows || (!more && batch->rows.count() > 0)) {
            decoders.give(std::move(batch));
            batch = std::make_unique<SqlDownloadRowBatchDecoders::Batch>(rows.columnCount());
            takeMade(decoders.given() >= mostGiven);
        }
    }
    while (decoders.given() > 0)
        takeMade(true);
}
