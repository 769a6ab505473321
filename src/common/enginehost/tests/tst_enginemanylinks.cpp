// A thousand links handed to the real engine at once, each its own job as
// hand-overs and the browser make them, against a loopback server: every file
// lands, the bad links among them fail alone, every record reaches the
// database, and the engine's own counts of database writes and passes grow
// with the batch.
#include "appdataaccesshelper.h"
#include "commonappcorehelper.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsisautostartallowedmanager.h"
#include "inet/qt/download/services/abstractdownloadsnetworkusagemanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/sqldatabasemanager.h"

#include <QRandomGenerator>
#include <QRecursiveMutex>
#include <QTest>
#include <atomic>

namespace {

constexpr quint64 ManyLinksFinished =
    AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;

// A text head: random bytes that happen to read as a torrent would become one.
QByteArray manyLinksBody(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    data.replace(0, 5, "file\n");
    return data;
}

// The records as the next start reads them.
QHash<qint64, AbstractDownloadsSqlTable::InfoPtr> storedRecords(const QString& databasePath)
{
    auto db = QSharedPointer<SqlDatabaseManager>::create(databasePath, QStringLiteral("tst_enginemanylinks"),
                                                         QSharedPointer<QRecursiveMutex>::create());
    if (!db->openDatabase())
        return {};
    AbstractDownloadsSqlTable table(db, nullptr);
    return table.loadAll();
}

// The engine's counts, read in its thread.
struct EngineCounts
{
    quint64 writes = 0;
    quint64 commits = 0;
    quint64 rows = 0;
    quint64 blobs = 0;
    quint64 passes = 0;
    quint64 walked = 0;
    quint64 reads = 0;
    quint64 compared = 0;
    quint64 resortReads = 0;
    quint64 flagsDecisions = 0;
    quint64 trackerRunTimeChanges = 0;
    quint64 usageShareOuts = 0;
};

EngineCounts countsOf(AppEngineHost& host)
{
    EngineCounts counts;
    const auto& e = *host.dmCore()->m_downloadsModule;
    host.runInNetworkThread([&] {
        counts.writes = e.m_sqlSerializer->writesCount();
        counts.commits = e.m_sqlSerializer->commitsCount();
        counts.rows = e.m_sqlSerializer->rowsCount();
        counts.blobs = e.m_sqlSerializer->blobsMadeCount();
        counts.passes = e.m_autoStartManager->passesCount();
        counts.walked = e.m_autoStartManager->walkedEntriesCount();
        counts.reads = e.m_autoStartManager->pass().recordReadsCount();
        counts.compared = e.m_alreadyExistsChecker->comparisonsCount();
        counts.resortReads = e.m_sortedInfos->resortEntriesReadCount();
        counts.flagsDecisions = e.m_isAutoStartAllowedManager->flagsDecisionsCount();
        counts.trackerRunTimeChanges = e.m_downloadsTracker->runTimeChangesTaken();
        counts.usageShareOuts = quint64(e.m_networkUsageManager->passesCount());
    });
    return counts;
}

} // namespace

class TstEngineManyLinks : public QObject
{
    Q_OBJECT
private slots:
    void thousandLinksAtOnce();
    void thousandAddsShareTheirWrites();
};

void TstEngineManyLinks::thousandLinksAtOnce()
{
    constexpr int goodCount = 1000;
    EngineHome home;
    WwwTestServer server;
    QHash<QByteArray, QByteArray> bodies;
    for (int i = 0; i < goodCount; ++i) {
        const QByteArray path = "/f" + QByteArray::number(i) + ".bin";
        bodies.insert(path, manyLinksBody(4096));
        server.serveFile(path, bodies.value(path));
    }
    server.route("/missing.bin", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.status = 404;
        response.body = "not here";
        return response;
    });
    // The query's answer is whole, and not to be kept (the start asks again); the transfer's
    // connection is cut.
    const QByteArray resetData = manyLinksBody(64 * 1024);
    auto resetRequests = QSharedPointer<int>::create(0);
    server.route("/reset.bin", [=](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, resetData, "\"v1\"");
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        if (++*resetRequests > 1) {
            response.cutAfter = 1000;
            response.headers.clear();
        }
        return response;
    });

    QList<QUrl> links;
    for (int i = 0; i < goodCount; ++i)
        links << QUrl(server.url("/f" + QByteArray::number(i) + ".bin"));
    // Among the others, not at the end.
    links.insert(10, QUrl(server.url("/missing.bin")));
    links.insert(500, QUrl(server.url("/reset.bin")));
    links.insert(700, QUrl("http://[::1"));

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    const QString databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    const EngineCounts before = countsOf(*host);

    constexpr qint64 firstJobId = 1000000;
    QList<qint64> added;
    QHash<qint64, AbstractError> refused;
    QObject context;
    connect(e.m_downloadsManager.data(), &AbstractDownloadsManager::added, &context, [&](const QList<qint64>& ids) {
        added << ids;
        const auto manager = e.m_downloadsManager;
        for (const qint64 id : ids)
            QMetaObject::invokeMethod(manager.data(), [manager, id] { manager->doDownloadCommand(id, AdcStart); });
    });
    connect(e.m_buildAndAdd.data(), &AbstractDownloadBuildAndAdd::failed, &context,
            [&](qint64 job, AbstractError error) { refused.insert(job, error); });
    host->runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna](qint64 job) { bna->add(job, false); });
        // Job ids far above the counter's, so that none meets a download's.
        qint64 jobId = firstJobId;
        for (const QUrl& url : std::as_const(links)) {
            AbstractNewDownloadsRequestJob job;
            job.id = jobId++;
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            info->source.url = url;
            job.request.downloads.append(info);
            bna->create(job);
        }
    });

    // Each link is a download or a refusal with its error.
    QTRY_COMPARE_WITH_TIMEOUT(refused.size() + added.size(), links.size(), 120000);
    const auto settled = [&] {
        int done = 0;
        for (const qint64 id : std::as_const(added)) {
            const AbstractDownloadPersistentInfo info = e.m_infosKeeper->info(id);
            done += (info.flags & ManyLinksFinished) == ManyLinksFinished || info.lastError->isError();
        }
        return done;
    };
    QTRY_COMPARE_WITH_TIMEOUT(settled(), int(added.size()), 240000);
    const EngineCounts after = countsOf(*host);

    // The malformed link and the 404 never become downloads: their builds
    // fail, each with its own error; the cut transfer is kept as failed.
    const qint64 firstJob = firstJobId;
    QCOMPARE(QSet<qint64>(refused.keyBegin(), refused.keyEnd()), (QSet<qint64>{firstJob + 10, firstJob + 700}));
    QCOMPARE(refused.value(firstJob + 10).code, 404);
    QVERIFY(refused.value(firstJob + 700).isError());
    int finished = 0;
    QHash<QString, AbstractError> failed;
    for (const qint64 id : std::as_const(added)) {
        const AbstractDownloadPersistentInfo info = e.m_infosKeeper->info(id);
        if (info.lastError->isError()) {
            failed.insert(info.source.url.path(), info.lastError);
            continue;
        }
        ++finished;
        QFile file(info.filePath(0, true));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), bodies.value(info.source.url.path().toUtf8()));
    }
    QCOMPARE(finished, goodCount);
    QCOMPARE(failed.keys(), QStringList{"/reset.bin"});

    // Per link at most three writes, each of any number of records (one per
    // step of each download came to five or six), and
    // passes over the queue coalesced to fewer than two per link: a write or
    // a pass per record change comes to several per link. A pass still walks
    // the queue below its bound, so the walks stay under one whole queue per
    // link; one per record change would pass that.
    const quint64 n = quint64(links.size());
    const quint64 writes = after.writes - before.writes;
    const quint64 commits = after.commits - before.commits;
    const quint64 rows = after.rows - before.rows;
    const quint64 blobs = after.blobs - before.blobs;
    const quint64 passes = after.passes - before.passes;
    const quint64 walked = after.walked - before.walked;
    const quint64 reads = after.reads - before.reads;
    const quint64 compared = after.compared - before.compared;
    const quint64 resortReads = after.resortReads - before.resortReads;
    const quint64 flagsDecisions = after.flagsDecisions - before.flagsDecisions;
    const quint64 trackerRunTimeChanges = after.trackerRunTimeChanges - before.trackerRunTimeChanges;
    const quint64 usageShareOuts = after.usageShareOuts - before.usageShareOuts;
    qInfo("%llu links: %llu writes in %llu commits, %llu rows with %llu blobs made, %llu passes, %llu queue entries "
          "walked, %llu records read, %llu compared, %llu entries read by re-sorts, %llu decided again at flag changes, "
          "%llu run-time changes taken by the tracker, %llu network usage share-outs",
          n, writes, commits, rows, blobs, passes, walked, reads, compared, resortReads, flagsDecisions,
          trackerRunTimeChanges, usageShareOuts);
    QVERIFY2(writes <= 3 * n, qPrintable(QString::number(writes)));
    // The writer thread takes what arrives within its window into one
    // transaction: the ends of downloads running side by side share commits.
    // A commit per write, as on the engine's thread, comes to one per write.
    // How many share depends on the machine's speed (about half here, 60 %
    // under ThreadSanitizer), so only fewer commits than writes is asked.
    QVERIFY2(commits < writes, qPrintable(QString("%1 of %2").arg(commits).arg(writes)));
    // A row takes the blobs its download's last row made for the parts it
    // still shares (or leaves empty): the files list for each of the three
    // rows after the add, the resume data once or twice, about one and a
    // half a row. Made anew for every row, the seven blobs came to seven.
    QVERIFY2(rows > 0 && blobs <= 2 * rows, qPrintable(QString("%1 for %2 rows").arg(blobs).arg(rows)));
    QVERIFY2(passes <= 2 * n, qPrintable(QString::number(passes)));
    QVERIFY2(walked <= n * n, qPrintable(QString::number(walked)));
    // The passes read a record again only where it changed: a few times per
    // link. Reading every entry walked, as each add below the queue moved
    // every place, comes to hundreds per link.
    QVERIFY2(reads <= 20 * n, qPrintable(QString::number(reads)));
    // A new link is compared with the records of its address alone; with
    // every record, half a million comparisons.
    QVERIFY2(compared <= 2 * n, qPrintable(QString::number(compared)));
    // The view's re-sorts look at the entries that changed: a few per link.
    // A look at every entry per re-sort comes to hundreds per link.
    QVERIFY2(resortReads <= 20 * n, qPrintable(QString::number(resortReads)));
    // The automatic start's answer is taken again where a bit it reads moved
    // or no checked answer was taken yet, twice a link; taken at every files
    // operation's start and end too, it came to six.
    QVERIFY2(flagsDecisions <= 3 * n, qPrintable(QString::number(flagsDecisions)));
    // The tracker takes the run-time changes of the bits it reads and of
    // the live state, four or five a link; every change, a files
    // operation's bit among them, came to eight or nine.
    QVERIFY2(trackerRunTimeChanges <= 6 * n, qPrintable(QString::number(trackerRunTimeChanges)));
    // The network usage share-out runs once per turn of changes, a few dozen
    // here; once per start and stop of a run it came to two a link.
    QVERIFY2(usageShareOuts <= n, qPrintable(QString::number(usageShareOuts)));
    QVERIFY(host->stopEngine());
    host.reset();

    // Nothing lost: every download's row, with its outcome.
    const auto stored = storedRecords(databasePath);
    int storedFinished = 0;
    for (const qint64 id : std::as_const(added)) {
        QVERIFY2(stored.contains(id), qPrintable(QString::number(id)));
        const AbstractDownloadPersistentInfo& record = *stored.value(id);
        const QString path = record.source.url.path();
        if (path == "/reset.bin")
            QVERIFY2(record.lastError->isError() && !(record.flags & AbstractDownloadPersistentInfo::FlagFinished),
                     qPrintable(path));
        else
            storedFinished += (record.flags & ManyLinksFinished) == ManyLinksFinished;
    }
    QCOMPARE(storedFinished, goodCount);
}

// A thousand jobs added as they are handed over, each on its own: their
// records reach the database in a few shared transactions, each written
// before its add is announced, and the trackers take them in as few passes.
void TstEngineManyLinks::thousandAddsShareTheirWrites()
{
    constexpr int count = 1000;
    EngineHome home;
    WwwTestServer server;
    const QByteArray body = manyLinksBody(4096);
    for (int i = 0; i < count; ++i)
        server.serveFile("/a" + QByteArray::number(i) + ".bin", body);
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    const QString databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;

    std::atomic<int> trackerPasses{0};
    std::atomic<int> unwrittenWhenAnnounced{0};
    QList<qint64> added;
    QObject context;
    const auto serializer = e.m_sqlSerializer;
    connect(e.m_downloadsTracker.data(), &AbstractDownloadsTracker::totalDownloadsCountChanged, &context,
            [&] { ++trackerPasses; }, Qt::DirectConnection);
    // In the engine's thread, as the announcement is made.
    connect(e.m_downloadsManager.data(), &AbstractDownloadsManager::added, &context,
            [&, serializer](const QList<qint64>& ids) {
                const QSet<qint64> pending = serializer->pendingIds();
                for (const qint64 id : ids)
                    unwrittenWhenAnnounced += pending.contains(id);
            },
            Qt::DirectConnection);
    connect(e.m_downloadsManager.data(), &AbstractDownloadsManager::added, &context,
            [&](const QList<qint64>& ids) { added << ids; });
    const EngineCounts before = countsOf(*host);
    const int passesBefore = trackerPasses;
    host->runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        for (int i = 0; i < count; ++i) {
            AbstractNewDownloadsRequestJob job;
            job.id = 2000000 + i;
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            info->source.url = QUrl(server.url("/a" + QByteArray::number(i) + ".bin"));
            job.request.downloads.append(info);
            bna->create(job);
            // Kept stopped: the writes counted are the adds'.
            bna->add(job.id, true);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), count, 120000);
    const EngineCounts after = countsOf(*host);
    const quint64 writes = after.writes - before.writes;
    const int passes = trackerPasses - passesBefore;
    qInfo("%d adds: %llu writes, %d tracker passes, %llu automatic start passes, %llu records read", count, writes,
          passes, after.passes - before.passes, after.reads - before.reads);
    QCOMPARE(unwrittenWhenAnnounced.load(), 0);
    // One write or pass per add, or per few adds, comes to hundreds.
    QVERIFY2(writes <= count / 20, qPrintable(QString::number(writes)));
    QVERIFY2(passes <= count / 20, qPrintable(QString::number(passes)));
    QVERIFY2(after.passes - before.passes <= quint64(count / 20), qPrintable(QString::number(after.passes)));
    QVERIFY(host->stopEngine());
    host.reset();
    const auto stored = storedRecords(databasePath);
    for (const qint64 id : std::as_const(added))
        QVERIFY2(stored.contains(id), qPrintable(QString::number(id)));
}

QTEST_MAIN(TstEngineManyLinks)
#include "tst_enginemanylinks.moc"
