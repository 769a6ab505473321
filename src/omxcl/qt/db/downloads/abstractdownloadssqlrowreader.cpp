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
    // hand over, few enough in flight to bound the copies held, and used
    // again: a fresh one's room is fresh pages, faulted in and cleared, and
    // given back to the system when freed, at a cost every thread shares.
    constexpr qsizetype batchRows = 256;
    const qsizetype mostGiven = 4 * qsizetype(threads);
    using Batch = SqlDownloadRowBatchDecoders::Batch;
    std::vector<std::unique_ptr<Batch>> spare;
    SqlDownloadRowBatchDecoders decoders(threads, mapper);
    const auto takeMade = [&](bool wait) {
        while (auto made = decoders.takeOldest(wait)) {
            for (LoadedRow& loaded : made->loaded)
                take(loaded);
            made->rows.clear();
            made->loaded.clear();
            spare.push_back(std::move(made));
            wait = false;
        }
    };
    const auto nextBatch = [&] {
        if (spare.empty())
            return std::make_unique<Batch>(rows.columnCount());
        std::unique_ptr<Batch> batch = std::move(spare.back());
        spare.pop_back();
        return batch;
    };
    std::unique_ptr<Batch> batch = nextBatch();
    bool more = true;
    while (more) {
        more = rows.nextInto(batch->rows);
        if (batch->rows.count() >= batchRows || (!more && batch->rows.count() > 0)) {
            decoders.give(std::move(batch));
            takeMade(decoders.given() >= mostGiven);
            batch = nextBatch();
        }
    }
    while (decoders.given() > 0)
        takeMade(true);
}
