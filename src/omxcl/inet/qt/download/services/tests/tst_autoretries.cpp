// Automatic retries over a real SQLite file, the real downloads manager and
// the real web module downloading from a loopback responder; the retry
// manager's clock is the test's.
#include "abstractdownloadsautoretrymanager.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "managerrig.h"
#include "qt/db/downloads/abstractdownloadsautoretriessqltable.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "servicestestmodules.h"
#include "serviceswebengine.h"
#include "wwwtestserver.h"

#include <QRandomGenerator>
#include <QRecursiveMutex>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Beyond what a query keeps of a whole answer, so that each try is a transfer of its own.
constexpr qint64 kRetriesSize = 96 * 1024;

// The same seed gives the same bytes, so a test can compare the arrived file with what was served.
QByteArray retriesPayload(quint32 seed)
{
    QByteArray data(kRetriesSize, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Fills whole 32-bit words: 98304 bytes make 24576 of them. A size that is not a multiple of 4
    // would leave the last bytes uninitialized.
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// Answers request n with the n-th status, then with the file: 0 sends the
// file, -N the file cut after N bytes.
void serveRetriesSequence(WwwTestServer& server, const QByteArray& path, const QByteArray& data, QList<int> statuses,
                          int* requests)
{
    // Data and statuses are copied into the handler, while the counter stays the caller's
    // variable, so a test can watch the requests come in.
    server.route(path, [data, statuses, requests](const WwwTestServer::Request& request) {
        const int n = (*requests)++;
        // Requests past the end of the list get 0, the whole file: with {503, 503} the third
        // request succeeds.
        const int status = statuses.value(n, 0);
        WwwTestServer::Response r;
        if (status > 0) {
            r.status = status;
            r.body = "no";
            return r;
        }
        // The entity tag is the same in all file answers, so successive tries see one unchanged
        // file.
        r = WwwTestServer::fileResponse(request, data, "\"r1\"");
        if (status < 0)
            r.cutAfter = -status;
        return r;
    });
}

// The engine core with the allowance (which sets the "may start apart from
// its error" bit) and the retry manager over one database file.
struct RetriesEngine : ServicesWebEngineParts
{
    // Opens the database but builds no manager yet, which leaves room to store records and table
    // rows before start().
    explicit RetriesEngine(const QString& folder)
        : folder(folder),
          tools(QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}))),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr))
    {
        // Qt knows database connections by name, and adding a second one under a used name
        // replaces the first; the counter gives each engine its own, retries1, retries2 and so on.
        static int connections = 0;
        db = QSharedPointer<SqlDatabaseManager>::create(folder + "/db.sqlite",
                                                        QStringLiteral("retries%1").arg(++connections),
                                                        QSharedPointer<QRecursiveMutex>::create());
        db->openDatabase();
    }
    ~RetriesEngine()
    {
        // Users go before what they use: the retry manager holds the topmost logics, which hold
        // the manager, which holds the pack.
        retries.reset();
        topmost.reset();
        allowance.reset();
        manager.reset();
        pack.reset();
        // Carries out pending deleteLater() calls now, while the database is still open, instead
        // of leaving them to an event loop that may not run again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db->closeDatabase();
    }
    // Puts the record into the serializer alone, so it has to be called before start(), which
    // builds the manager on that serializer.
    void store(qint64 id, const QByteArray& url)
    {
        serializer->stored.insert(id, webRecord(QUrl(QString::fromLatin1(url)), folder));
    }
    // Builds from the bottom up, as each later part takes earlier ones: the manager, the flags
    // tracker for the allowance, the topmost logics over the manager, and the retry manager over
    // those.
    void start()
    {
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, nullptr, nullptr, locks, nullptr,
                                                                  nullptr, nullptr);
        manager->runTimeInfosUpdater()->setTicksByHand(true);
        for (qint64 id : infos->ids())
            runTime->changeFlags(id, 0x2, BfumAdd, false);
        flags2 = QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
        allowance = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(infos, runTime, locks, flags2,
                                                                                 storages, nullptr);
        topmost = QSharedPointer<AbstractDownloadsTopmostLogics>::create(infos, manager, nullptr, nullptr);
        QObject::connect(pack.data(), &AbstractDownloadsPack::downloadRunning, pack.data(),
                         [this](qint64, bool running) { starts += running ? 1 : 0; });
        newRetryManager();
    }
    // Also stands in for a restart: the old manager is released before the new one is made, so
    // that two do not work on the same stored series. The new one still has to be enabled by the
    // test.
    void newRetryManager()
    {
        retries.reset();
        retries = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(db, topmost, infos, runTime);
        // The clock reads the member at each call, so moving now forward takes effect at the next
        // pass. The passes themselves run in real time, 20 ms apart.
        retries->setClock([this] { return now; });
        retries->setPassIntervalMs(20);
    }
    // A scheduled record alone is not enough: the failed try must also have left the running
    // downloads, or the next step could overlap with it.
    bool waitsScheduled(qint64 id) const { return retries->autoRetryRecord(id).scheduled && !isRunning(id); }
    // Measured on the test's clock, so the result does not shrink while a test waits in real time.
    qint64 waitSeconds(qint64 id) const { return now.secsTo(retries->autoRetryRecord(id).retryTime); }

    QString folder;
    // A fixed start that moves when a test adds seconds to it.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2;
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> allowance;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmost;
    QSharedPointer<AbstractDownloadsAutoRetryManager> retries;
    int starts = 0;
};

// A file that cannot be opened gives an empty array, which makes a comparison with the payload
// fail.
QByteArray retriesFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test that downloads has its own folder, responder and engine, so no series carries over to
// another. Such a test alternates between moving engine.now and letting the event loop run until
// the expected state shows up.
class TestAutoRetries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Lets these pointers travel as arguments of queued signals, which need their types
        // registered.
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    void delaysOfOneSeries()
    {
        // For a count c below 30 the delay is (c + 1) squared, held at 60 seconds: count 6 gives
        // 49, while count 7 would give 64 and gives 60.
        const QList<qint64> expected{1, 4, 9, 16, 25, 36, 49, 60};
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(c), expected[c]);
        QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(29), 60);
        // From count 30 the delay grows by hours, c - 29 of them, so 36 gives 7 hours; from 37 it
        // grows by days, c - 36 of them, so 43 gives 7 days.
        QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(30), 3600);
        QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(36), 7 * 3600);
        QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(37), 86400);
        QCOMPARE(AbstractDownloadsAutoRetryManager::retryDelaySeconds(43), 7 * 86400);
    }

    // The verdict depends on category and code together: HttpError appears with both outcomes, and
    // so does QtNetworkError.
    void builtInRule_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("503") << "HttpError" << 503 << true;
        QTest::newRow("408") << "HttpError" << 408 << true;
        QTest::newRow("404") << "HttpError" << 404 << false;
        QTest::newRow("host not found") << "QtNetworkError" << 3 << true;
        QTest::newRow("authentication") << "QtNetworkError" << 204 << false;
        QTest::newRow("ssl handshake") << "QtNetworkError" << 6 << false;
        QTest::newRow("libcurl") << "libcurl" << 18 << false;
        // Code 0 means no error, so it is refused even in a category that has retryable codes.
        QTest::newRow("no error") << "HttpError" << 0 << false;
    }
    void builtInRule()
    {
        QFETCH(QString, category);
        QFETCH(int, code);
        QFETCH(bool, allowed);
        QCOMPARE(AbstractDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(
                     AbstractError(code, category.toStdString(), "test")),
                 allowed);
    }

    // 503, 503, then the file: tries after 1 s and 4 s of the manager's
    // clock, and the file arrives whole.
    void serviceUnavailableIsRetriedUntilItWorks()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = retriesPayload(1);
        int requests = 0;
        serveRetriesSequence(server, "/r/a.bin", data, {503, 503}, &requests);
        RetriesEngine engine(folder.path());
        engine.store(1, server.url("/r/a.bin"));
        engine.start();
        engine.retries->enable(true);
        // Watches from before the start, so that the first failure's entry into the list is
        // counted.
        QSignalSpy ids(engine.retries.data(), &AbstractDownloadsAutoRetryManager::downloadsIdsToAutoRetryChanged);
        engine.topmost->startDownload(1, true, false, false, false);

        QTRY_VERIFY_WITH_TIMEOUT(engine.waitsScheduled(1), 20000);
        // No retry has been made yet, so the count is 0 and the delay (0 + 1) squared.
        QCOMPARE(engine.waitSeconds(1), 1);
        QCOMPARE(ids.size(), 1);
        // The clock stands: passes run but nothing is due.
        QTest::qWait(150);
        // The wait of 150 ms spans several passes of 20 ms, enough for an early retry to show.
        QCOMPARE(requests, 1);
        engine.now = engine.now.addSecs(1);
        // Both conditions are needed: the first failure's schedule still stands until a pass picks
        // it up, so waitsScheduled alone could hold before the second try.
        QTRY_VERIFY_WITH_TIMEOUT(requests == 2 && engine.waitsScheduled(1), 20000);
        QCOMPARE(engine.retries->autoRetryRecord(1).retryCount, 1);
        QCOMPARE(engine.waitSeconds(1), 4);
        // Three of the four seconds pass, so the retry is still not due; the one second added
        // further down makes it due.
        engine.now = engine.now.addSecs(3);
        QTest::qWait(150);
        QCOMPARE(requests, 2);
        engine.now = engine.now.addSecs(1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.recordOf(1).isFinished(), 20000);
        // Waited for separately, because the record may say finished before the download has left
        // the running ones.
        QTRY_VERIFY(!engine.isRunning(1));
        QCOMPARE(retriesFileBytes(engine.recordOf(1).filePath(0, true)), data);
        // A finished download leaves its series.
        QTRY_VERIFY(engine.retries->downloadsIdsToAutoRetry().isEmpty());
        // Reads the table itself, to show that the row is gone from the database and not just from
        // the manager's list.
        AbstractDownloadsAutoRetriesSqlTable table(engine.db);
        QVERIFY(table.readAll().isEmpty());
    }

    // A failure after more than 3072 new bytes starts the series over.
    void progressStartsTheSeriesOver()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = retriesPayload(2);
        int requests = 0;
        // The first try gets 503. After it comes one whole answer, then one cut after 16384 bytes,
        // well over the 3072 that count as progress; later requests get the whole file.
        serveRetriesSequence(server, "/r/b.bin", data, {503, 0, -16384}, &requests);
        RetriesEngine engine(folder.path());
        engine.store(1, server.url("/r/b.bin"));
        engine.start();
        engine.retries->enable(true);
        engine.topmost->startDownload(1, true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(engine.waitsScheduled(1), 20000);
        engine.now = engine.now.addSecs(1);
        // The byte count tells this failure from the first one, whose schedule also satisfies
        // waitsScheduled until the retry begins.
        QTRY_VERIFY_WITH_TIMEOUT(engine.waitsScheduled(1) && engine.recordOf(1).bytesDownloaded(false) > 3072, 20000);
        // Had the series gone on, the count would be 1 and the delay 4 seconds.
        QCOMPARE(engine.retries->autoRetryRecord(1).retryCount, 0);
        QCOMPARE(engine.waitSeconds(1), 1);
        engine.now = engine.now.addSecs(1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.recordOf(1).isFinished(), 20000);
        QCOMPARE(retriesFileBytes(engine.recordOf(1).filePath(0, true)), data);
    }

    void notFoundOnlyOnceTheUserAllowsIt()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        int requests = 0;
        serveRetriesSequence(server, "/r/c.bin", retriesPayload(3), {404, 404}, &requests);
        RetriesEngine engine(folder.path());
        engine.store(1, server.url("/r/c.bin"));
        engine.start();
        engine.retries->enable(true);
        QSignalSpy allowed(engine.retries.data(), &AbstractDownloadsAutoRetryManager::userDefinedAllowedErrorsChanged);
        engine.topmost->startDownload(1, true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(requests == 1 && !engine.isRunning(1) && engine.recordOf(1).lastError->code == 404,
                                 20000);
        // Gives several passes the time to schedule something before the list is checked to be
        // empty.
        QTest::qWait(100);
        QVERIFY(engine.retries->downloadsIdsToAutoRetry().isEmpty());

        // Kinds that name no error change nothing.
        engine.retries->allowError({QString(), 404}, true);
        engine.retries->allowError({QStringLiteral("HttpError"), 0}, true);
        QCOMPARE(allowed.size(), 0);
        engine.retries->allowError({QStringLiteral("HttpError"), 404}, true);
        engine.retries->allowError({QStringLiteral("HttpError"), 404}, true);
        // Allowing the same kind a second time changes nothing, so the two calls give one signal.
        QCOMPARE(allowed.size(), 1);
        // Started by hand, so that a new 404 arrives after its kind was allowed; that failure
        // opens a series with the first delay.
        engine.topmost->startDownload(1, true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(requests == 2 && engine.waitsScheduled(1), 20000);
        QCOMPARE(engine.waitSeconds(1), 1);
        // The kind is stored: a new manager knows it.
        engine.newRetryManager();
        QVERIFY(engine.retries->userDefinedAllowedErrors().contains({QStringLiteral("HttpError"), 404}));
    }

    // A waiting series outlives its manager; the next one tries it on its
    // first pass once enabled.
    void waitingSeriesSurvivesARestart()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = retriesPayload(4);
        int requests = 0;
        serveRetriesSequence(server, "/r/d.bin", data, {503}, &requests);
        RetriesEngine engine(folder.path());
        engine.store(1, server.url("/r/d.bin"));
        engine.start();
        engine.retries->enable(true);
        engine.topmost->startDownload(1, true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(engine.waitsScheduled(1), 20000);
        // Kept to compare the whole state after the restart, not just the id.
        const DownloadAutoRetryState before = engine.retries->autoRetryRecord(1);

        engine.newRetryManager();
        QCOMPARE(engine.retries->downloadsIdsToAutoRetry(), QList<qint64>{1});
        QCOMPARE(engine.retries->autoRetryRecord(1), before);
        // The retry was due after 1 second, so it is now long overdue; still no request may come,
        // as the new manager has not been enabled.
        engine.now = engine.now.addSecs(3600);
        QTest::qWait(100);
        QCOMPARE(requests, 1);
        engine.retries->enable(true);
        QTRY_VERIFY_WITH_TIMEOUT(engine.recordOf(1).isFinished(), 20000);
        // Not an exact count, because one try may take more than one request.
        QVERIFY(requests > 1);
        QCOMPARE(retriesFileBytes(engine.recordOf(1).filePath(0, true)), data);
    }

    // Rows a damaged table holds: a negative count or an unreadable time is
    // a new series. A count of 44 ends the series at
    // the next failure.
    void storedRowsAndTheLastTry()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        int requests = 0;
        serveRetriesSequence(server, "/r/e.bin", retriesPayload(5), {503, 503}, &requests);
        RetriesEngine engine(folder.path());
        {
            // The rows have to be there before start(), which creates the retry manager that loads
            // them.
            AbstractDownloadsAutoRetriesSqlTable table(engine.db);
            QVERIFY(table.save(1, {false, 44, engine.now, 0}));
            // Plain SQL writes what save() has no way to express, such as text in place of a time.
            QSqlQuery q(engine.db->database());
            QVERIFY(q.exec("INSERT INTO downloadsAutoRetries VALUES (7, 1, -2, 1800000000, 0)"));
            QVERIFY(q.exec("INSERT INTO downloadsAutoRetries VALUES (8, 1, 3, 'soon', 0)"));
        }
        engine.store(1, server.url("/r/e.bin"));
        engine.start();
        QList<qint64> loaded = engine.retries->downloadsIdsToAutoRetry();
        // Sorted because the order of the loaded ids is not part of what is checked.
        std::sort(loaded.begin(), loaded.end());
        QCOMPARE(loaded, QList<qint64>({1, 7, 8}));
        // The damaged rows keep their ids in the list, but their state falls back to the default
        // one.
        QCOMPARE(engine.retries->autoRetryRecord(7), DownloadAutoRetryState());
        QCOMPARE(engine.retries->autoRetryRecord(8), DownloadAutoRetryState());
        // A count of 44 is valid and kept as it is; 43 is the highest count whose delay is checked
        // in delaysOfOneSeries.
        QCOMPARE(engine.retries->autoRetryRecord(1).retryCount, 44);

        // Disabled, the 45th failure still ends the series.
        QSignalSpy ids(engine.retries.data(), &AbstractDownloadsAutoRetryManager::downloadsIdsToAutoRetryChanged);
        engine.topmost->startDownload(1, true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(requests == 1 && !engine.isRunning(1), 20000);
        // The one change is the removal of download 1, made although this manager was not enabled.
        QTRY_COMPARE(ids.size(), 1);
        QVERIFY(!engine.retries->downloadsIdsToAutoRetry().contains(1));
        // Downloads 7 and 8 have no record: the first pass drops them.
        engine.retries->enable(true);
        QTRY_VERIFY(engine.retries->downloadsIdsToAutoRetry().isEmpty());
        // Downloads 7 and 8 leave in a single change, which brings the total to 2.
        QCOMPARE(ids.size(), 2);
        QTest::qWait(100);
        // The second 503 of the list stays unused: no retry follows the end of the series.
        QCOMPARE(requests, 1);
        QVERIFY(AbstractDownloadsAutoRetriesSqlTable(engine.db).readAll().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, which gives them the event loop they wait in without
// needing a display.
QTEST_GUILESS_MAIN(TestAutoRetries)
#include "tst_autoretries.moc"
