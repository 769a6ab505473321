/*
 * Tests how download modules are found, started, used and stopped, from scanning a folder of
 * shared libraries up to fetching a URL into memory. Journal modules stand in for real ones: their
 * provider makes them, and each start, stop and reload adds a line to a shared string list that
 * the tests compare. Other tests run the real libraries against a local web server. The rigs, the
 * providers and the journal refer to one another by plain pointers, so each test declares first
 * what has to live longest and stops the modules before it returns.
 */
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "modulesrig.h"
#include "networkcorefixture.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "testdatabase.h"
#include "testlogcapture.h"
#include "update/qt/easywwwmemdownloader.h"
#include "wwwtestserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// With the environment variable unset the path starts at the root, as in
// "/libtestdownloadsalpha.so"; initTestCase() checks the "alpha" path so that such a setup is
// reported before any scan is tried.
QString testDownloadsLibraryPath(const QString& variant)
{
    return qEnvironmentVariable("VLT_TEST_MODULE_LIBRARIES") + "/libtestdownloads" + variant + ".so";
}

// A folder outside every library search path, with the given test libraries.
bool copyTestLibraries(const QString& folder, const QStringList& variants)
{
    for (const QString& variant : variants) {
        // QFile::copy() does not overwrite, so a variant listed twice makes this return false,
        // with the earlier copies left in the folder.
        if (!QFile::copy(testDownloadsLibraryPath(variant), QDir(folder).filePath("libtestdownloads" + variant + ".so")))
            return false;
    }
    return true;
}

// A module that writes what happens to it into a journal; it can fail its start.
class PackJournalModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    // No QObject parent is taken or passed on, so the module belongs to the unique_ptr that the
    // provider returns. The same bytes go into createdWith and m_state, and only m_state changes
    // later.
    PackJournalModule(const QString& uid, const QByteArray& state, QStringList* journal)
        : createdWith(state), m_uid(uid), m_state(state), m_journal(journal)
    {
    }
    QString uniqueId() override { return m_uid; }
    using AbstractDownloadModule::supportedSource;
    // The module takes no URL, so it plays no part in choosing who downloads; these tests only
    // need it to start, stop, reload and keep a state.
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
    QByteArray state() const override { return m_state; }
    // The new state is stored before the signal goes out, so a slot that calls state() at once
    // already reads the new bytes.
    void reportState(const QByteArray& state)
    {
        m_state = state;
        emit stateChanged();
    }
    void reload() override { *m_journal << "reload " + m_uid; }

    // The bytes given at creation, kept constant so that a test can tell what a new start handed
    // over even after reportState() has changed the current state.
    const QByteArray createdWith;
    // Read only in initializeSelfBefore(), so the provider can still set it after the constructor,
    // as long as that is before the start.
    bool failsStart = false;
    // Left default-constructed for a failure without an error of its own; runTimePacks() then
    // expects the engine to supply GenericError 1.
    AbstractError startError;

protected:
    // The journal line is written first, so a start that fails is recorded too. The finish is
    // reported in every case, inside the same call, and a stop never fails.
    void initializeSelfBefore(bool init) override
    {
        *m_journal << (init ? "start " : "stop ") + m_uid;
        // The failure has to be recorded before the finish is reported below, because the finish
        // is what lets the caller look at the result.
        if (init && failsStart)
            setInitFailed(true, startError, false);
        onInitializeSelfBeforeFinished(init);
    }

private:
    QString m_uid;
    QByteArray m_state;
    // Not owned: the list must outlive the module, since the stop writes to it. The tests declare
    // it before the providers and the rig.
    QStringList* m_journal;
};

// Offers journal modules; a uid starting with "failing" fails its start, one
// starting with "erring" fails with an error of its own.
class PackJournalProvider : public AbstractDownloadsModulesProvider
{
public:
    PackJournalProvider(QStringList uids, QStringList* journal) : m_uids(std::move(uids)), m_journal(journal) {}
    QList<QString> uniqueIds() const override { return m_uids; }
    // Gives a new module on each call, or null for a uid outside the list. The parent is ignored,
    // so the caller owns the result through the pointer alone.
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject*) const override
    {
        if (!m_uids.contains(uid))
            return nullptr;
        auto module = std::make_unique<PackJournalModule>(uid, state, m_journal);
        // "failing" and "erring" both fail the start; only "erring" also gets error 7 below. A uid
        // such as "good" matches neither prefix and starts normally.
        module->failsStart = uid.startsWith("failing") || uid.startsWith("erring");
        if (uid.startsWith("erring"))
            module->startError = AbstractError(7, "PackTestError", "packtest,1", "broken");
        made[uid] = module.get();
        return module;
    }
    // The latest module made for each uid; a restart replaces the entry. QPointer turns null when
    // the module is deleted, which lets a test watch for the deletion. It is mutable because
    // createModule() is const.
    mutable QHash<QString, QPointer<PackJournalModule>> made;

private:
    QStringList m_uids;
    QStringList* m_journal;
};

// Sends the command and runs the event loop until the download reports that it no longer runs, for
// at most 20 seconds. True means it ended, not that it succeeded, so callers check the error
// themselves.
bool runModulesDownload(AbstractDownload* d, AbstractDownloadCommand command)
{
    bool ended = false;
    // Connected before the command, so an end reported inside doCommand() is not missed. The flag
    // latches: a later running(true) does not clear it.
    auto c = QObject::connect(d, &AbstractDownload::running, [&](bool running) { ended = ended || !running; });
    d->doCommand(command);
    const bool done = QTest::qWaitFor([&] { return ended; }, 20000);
    // The lambda refers to a local variable, so it must not stay connected to a download that
    // outlives this call.
    QObject::disconnect(c);
    return done;
}

// Keeps the lines that contain the part and cuts off whatever stands before it, so that a log
// prefix does not matter. For the part "load error: ", the line "x.so: load error: bad" becomes
// "load error: bad".
QStringList linesWith(const QStringList& lines, const QString& part)
{
    QStringList result;
    for (const QString& line : lines) {
        if (line.contains(part))
            result << line.mid(line.indexOf(part));
    }
    return result;
}

// Both the filter for the loader's log lines and the start of each expected line, so the texts can
// be compared whole.
const char* const kLoaderTag = "[AbstractDownloadsModulesInSharedLibsCollection]: ";

} // namespace

// The modules over the real web module's library and a network core.
struct WebModulesRig
{
    // A null provider gives an empty collection instead of a list holding null, so the rig can
    // still be built and the test then fails on its own check of loader.provider.
    static QSharedPointer<PackFakeCollection> collectionOf(AbstractDownloadsModulesProvider* provider)
    {
        auto collection = QSharedPointer<PackFakeCollection>::create();
        if (provider)
            collection->list = {provider};
        return collection;
    }

    // The order of these members matters: each is built from the ones above it, and destruction
    // runs the other way, so the rig goes before the library loader, the network core and the
    // folder it uses.
    QTemporaryDir dir;
    NetworkCoreFixture core{dir.path()};
    EntryLoader loader{qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so"};
    ModulesRig rig{collectionOf(loader.provider), &core};
};

// Qt Test runs the private slots as test functions, initTestCase() before the others. Most tests
// build their own rig and folder, so they do not depend on one another's order.
class TestDownloadsModules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<AbstractError>();
        // When initTestCase() fails, Qt Test skips the remaining functions, so a missing set of
        // test libraries shows up once with its path instead of as many unrelated failures.
        QVERIFY2(QFile::exists(testDownloadsLibraryPath("alpha")), qPrintable(testDownloadsLibraryPath("alpha")));
    }

    // Checks which files in a folder are tried, what the log says about each one, and in which
    // order the providers come back.
    void loaderScansOneFolderByAbsolutePath()
    {
        {
            // An empty folder: the two first lines and nothing else.
            QTemporaryDir empty;
            TestLogCapture emptyLog;
            QVERIFY(AbstractDownloadsModulesInSharedLibsCollection(empty.path()).providers().isEmpty());
            QCOMPARE(linesWith(emptyLog.lines(), kLoaderTag).size(), 2);
        }
        QTemporaryDir dir;
        QVERIFY(copyTestLibraries(dir.path(), {"alpha", "beta", "noentry", "nullentry"}));
        // Named like a library but holding plain text: the scan must pick it up by name, fail to
        // load it and carry on.
        QFile text(dir.filePath("libdownloadstext.so"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a library\n") > 0);
        text.close();
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // Copied under a name of its own, so that a scan which went down into subfolders would
        // show this name in the log.
        QVERIFY(QFile::copy(testDownloadsLibraryPath("alpha"), dir.filePath("sub/libtestdownloadssub.so")));
        // The name contains both "downloads" and ".so" but does not end in ".so", so it must not
        // be tried.
        QVERIFY(QFile::copy(testDownloadsLibraryPath("alpha"), dir.filePath("alpha-downloads.so.txt")));

        TestLogCapture log;
        AbstractDownloadsModulesInSharedLibsCollection collection(dir.path());
        const QList<AbstractDownloadsModulesProvider*> providers = collection.providers();
        const QStringList lines = linesWith(log.lines(), kLoaderTag);
        const QString tag = kLoaderTag;
        QCOMPARE(lines.value(0), tag + "searching built-in modules...");
        QCOMPARE(lines.value(1), tag + "target folder: " + dir.path());
        // Two libraries offer "testdup"; both providers are listed, in the order met.
        QCOMPARE(providers.size(), 2);
        QVERIFY(lines.contains(tag + "libtestdownloadsalpha.so: YES"));
        QVERIFY(lines.contains(tag + "libtestdownloadsbeta.so: YES"));
        QVERIFY(lines.contains(tag + "libtestdownloadsnoentry.so: NO"));
        QVERIFY(lines.contains(tag + "libtestdownloadsnullentry.so: NO"));
        QVERIFY(lines.contains(tag + "libdownloadstext.so: NO"));
        // Only the text file fails to load. The "noentry" and "nullentry" libraries load well and
        // get their NO for offering no usable entry, so a NO alone does not mean a load error.
        QCOMPARE(linesWith(lines, "load error: ").size(), 1);
        QVERIFY(!linesWith(lines, "libdownloadstext.so: load error: ").isEmpty());
        QVERIFY(!log.text().contains("libtestdownloadssub.so"));
        QVERIFY(!log.text().contains("alpha-downloads.so.txt"));
        // Two opening lines, five verdicts and one load error make 8, so a line about any other
        // file would break the count.
        QCOMPARE(lines.size(), 2 + 5 + 1);

        // The order of the YES lines is the order of the list.
        const int alphaAt = lines.indexOf(tag + "libtestdownloadsalpha.so: YES");
        const int betaAt = lines.indexOf(tag + "libtestdownloadsbeta.so: YES");
        // Both modules answer to the same uid, so only the source description, which carries the
        // variant's name, tells which library made this one.
        auto firstModule = providers.first()->createModule("testdup", QByteArray(), nullptr);
        QVERIFY(firstModule);
        // The expected variant is worked out from the log, because the test does not assume in
        // which order the two files are met.
        QCOMPARE(firstModule->sourceDescription(QUrl()), QString(alphaAt < betaAt ? "alpha" : "beta"));

        // A second call must give the very same provider pointers, so callers may ask again
        // without getting a second set.
        QCOMPARE(collection.providers(), providers);
    }

    // Checks that loading ahead really maps the libraries, and that a scan after it gives the same
    // verdicts as one without it.
    void loadAheadLoadsTheFolderBeforeTheScan()
    {
        QTemporaryDir dir;
        QVERIFY(copyTestLibraries(dir.path(), {"alpha", "beta", "noentry"}));
        QFile text(dir.filePath("libdownloadstext.so"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a library\n") > 0);
        text.close();
        {
            // Never scanned: the libraries are loaded all the same once the collection has waited for them.
            AbstractDownloadsModulesInSharedLibsCollection ahead(dir.path());
            // The closing brace matters: destroying the collection is what waits for the loading,
            // so the mappings can be read right after it.
            ahead.loadAhead();
        }
        // Linux lists the files mapped into the process here. The full path is searched for,
        // because other tests load libraries of the same names from other folders.
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* name : {"libtestdownloadsalpha.so", "libtestdownloadsbeta.so", "libtestdownloadsnoentry.so"})
            QVERIFY2(mapped.contains(dir.filePath(name).toUtf8()), name);

        // A scan right after the start of the loading tells what a scan alone tells.
        TestLogCapture log;
        AbstractDownloadsModulesInSharedLibsCollection collection(dir.path());
        collection.loadAhead();
        // Asked for with no wait in between, so the scan itself has to cope with loading that may
        // still be going on.
        QCOMPARE(collection.providers().size(), 2);
        const QStringList lines = linesWith(log.lines(), kLoaderTag);
        const QString tag = kLoaderTag;
        for (const char* line : {"libtestdownloadsalpha.so: YES", "libtestdownloadsbeta.so: YES",
                                 "libtestdownloadsnoentry.so: NO", "libdownloadstext.so: NO"})
            QVERIFY2(lines.contains(tag + line), line);
        QVERIFY(!linesWith(lines, "libdownloadstext.so: load error: ").isEmpty());
        // Two opening lines, four verdicts and one load error make 7: loading ahead must add no
        // lines of its own and must not report the load error twice.
        QCOMPARE(lines.size(), 2 + 4 + 1);
    }

    // When two libraries offer one uid, the engine must keep the module of the provider listed
    // first and drop the other.
    void startKeepsTheUidOfTheLibraryListedFirst()
    {
        QTemporaryDir dir;
        QVERIFY(copyTestLibraries(dir.path(), {"alpha", "beta"}));
        auto collection = QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(dir.path());
        // Read from the same collection object that the rig gets next, so both see one list in one
        // order.
        const QString first = collection->providers().first()->createModule("testdup", {}, nullptr)->sourceDescription({});
        ModulesRig rig(collection);
        QVERIFY(rig.initialize(true));
        QCOMPARE(rig.modules.keeper()->modulesUids(), QStringList{"testdup"});
        QCOMPARE(rig.modules.keeper()->module("testdup")->sourceDescription({}), first);
        QVERIFY(rig.initialize(false));
    }

    // Runs the whole engine over the real libraries: the scan, the start, both factories, and the
    // links to the authentication and TLS managers.
    void startOverTheProgramFolder()
    {
        QTemporaryDir dir;
        NetworkCoreFixture core(dir.path());
        // The capture has to exist before the start, since the lines checked below are written
        // during it.
        TestLogCapture log;
        ModulesRig rig(QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(
                           qEnvironmentVariable("VLT_BIN_DIR")),
                       &core);
        QVERIFY(rig.initialize(true));
        const QStringList lines = log.lines();
        QVERIFY(!linesWith(lines, QString(kLoaderTag) + "libdownloadsweb.so: YES").isEmpty());
        const QStringList uids = rig.modules.keeper()->modulesUids();
        // Only these six are required, so further modules in the program folder do not fail the
        // test.
        for (const QString& uid : {"downloadsweb", "downloadslocal", "downloadsprobe", "downloadsgroup",
                                   "downloadspieces", "downloadstorrent"})
            QVERIFY2(uids.contains(uid), qPrintable(uid));
        // The logged count must match the uids the keeper holds. If no such line was logged,
        // value(0) gives an empty string and the comparison fails cleanly.
        QCOMPARE(linesWith(lines, "[AbstractDownloadsModules]: loaded modules pack (").value(0),
                 QString("[AbstractDownloadsModules]: loaded modules pack (): count: %1").arg(uids.size()));
        for (const char* step : {"initializeSelfBefore(1) started", "initializeSelfBefore(1) finished",
                                 "initializeSelfAfter(1) started", "initializeSelfAfter(1) finished"})
            QVERIFY2(!linesWith(lines, QString("[AbstractDownloadsModules]: ") + step).isEmpty(), step);

        // The web factory: a "downloadsweb" download with the counter's next id.
        WwwTestServer server;
        server.serveFile("/file", QByteArray("web body ").repeated(100));
        auto download = rig.modules.downloadFactory()->create();
        QVERIFY(download);
        QCOMPARE(download->id(), 100);
        // The counter holds the next free id: the first download took 100 and left 101, which the
        // other factory hands out further down.
        QCOMPARE(rig.counter->load(), 101);
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(QString::fromLatin1(server.url("/file")));
        QVERIFY(download->setInfo(info));
        // The info passed in named no module, so this uid was filled in by the choice made from
        // the URL.
        QCOMPARE(download->info().moduleUid, QString("downloadsweb"));
        QVERIFY(runModulesDownload(download.get(), AdcStart));
        QVERIFY2(!download->info().hasError(), download->info().lastError->description.c_str());
        // No file was named as the destination, so the 900 bytes (9 times 100) are expected in
        // memory.
        QCOMPARE(download->info().destination.data, QByteArray("web body ").repeated(100));
        // The engine's factory draws from the same counter.
        QCOMPARE(rig.modules.simpleFactory()->createDownload(true, info, nullptr, {}, -1, nullptr)->id(), 101);

        // A 401 reaches the authentication manager through the tools' wiring alone.
        server.route("/locked", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 401;
            r.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
            return r;
        });
        // The spy watches the core's own manager; the test never connects the download to it, so a
        // signal here proves the wiring.
        QSignalSpy credentials(core.auth.data(), &QtNetworkAuthManager::authenticationRequired);
        auto locked = rig.modules.downloadFactory()->create();
        info.source.url = QUrl(QString::fromLatin1(server.url("/locked")));
        QVERIFY(locked->setInfo(info));
        QVERIFY(runModulesDownload(locked.get(), AdcStart));
        // One request for credentials and no more: nothing in the test answers it, and the
        // download ends with the 401 as its error.
        QCOMPARE(credentials.size(), 1);
        QCOMPARE(credentials.at(0).at(0).value<QtNetworkAuthScope>().realm, QString("vault"));
        QCOMPARE(locked->lastError().code, 401);

        // Self-signed HTTPS reaches the TLS-errors manager the same way.
        WwwTestServer tls(true);
        tls.serveFile("/s", "secure");
        QSignalSpy unknownHosts(core.sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        auto secure = rig.modules.downloadFactory()->create();
        info.source.url = QUrl(QString::fromLatin1(tls.url("/s")));
        QVERIFY(secure->setInfo(info));
        QVERIFY(runModulesDownload(secure.get(), AdcStart));
        QCOMPARE(unknownHosts.size(), 1);
        // The reported host carries the key of the server's certificate in DER form, so the two
        // are compared byte for byte.
        QCOMPARE(unknownHosts.at(0).at(0).value<QtSslHost>().key.key, tls.certificate().publicKey().toDer());
        QCOMPARE(secure->lastError().code, 6);

        // The downloads are released while the modules that made them are still running; the stop
        // comes after.
        download.reset();
        locked.reset();
        secure.reset();
        QVERIFY(rig.initialize(false));
        // After a stop these accessors return null, so a pointer from them has to be fetched again
        // after each start.
        QVERIFY(!rig.modules.keeper() && !rig.modules.tools() && !rig.modules.downloadFactory());
    }

    // Covers the size limit, server errors, a URL nobody takes and a call from another thread.
    void memoryDownloaderOverTheWebModule()
    {
        WebModulesRig web;
        QVERIFY(web.loader.provider);
        ModulesRig& rig = web.rig;
        QVERIFY(rig.initialize(true));
        EasyWwwMemDownloader* downloader = rig.modules.easyWwwMemDownloader().data();
        QVERIFY(downloader);

        WwwTestServer server;
        const QByteArray body = QByteArray("0123456789").repeated(50);
        server.serveFile("/m", body);
        QSignalSpy finished(downloader, &EasyWwwMemDownloader::finished);
        // The spy is cleared before the call because finished can be emitted inside download().
        // wait() only sees later signals, so the second check catches one that has already come.
        auto fetch = [&](const QByteArray& path, qint64 limit) {
            AbstractDownloadSourceInfo source;
            source.url = QUrl(QString::fromLatin1(server.url(path)));
            finished.clear();
            downloader->download(source, limit);
            return finished.wait(20000) || !finished.isEmpty();
        };
        struct Case
        {
            const char* path;
            qint64 limit;
            QByteArray data;
            int code;
        };
        // The body has 500 bytes and the limit is inclusive: 500 lets it through, 499 ends with
        // code 10 and no data. A limit of -1 means none. A missing page gives 404 with or without
        // a limit.
        const QList<Case> cases{{"/m", -1, body, 0},
                                {"/m", body.size(), body, 0},
                                {"/m", body.size() - 1, {}, 10},
                                {"/missing", 1000, {}, 404},
                                {"/missing", -1, {}, 404}};
        for (const Case& c : cases) {
            // The server's list keeps growing over all the cases, so each one counts only its own
            // requests as a difference.
            const qsizetype before = server.requests().size();
            QVERIFY2(fetch(c.path, c.limit), c.path);
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(1).toByteArray(), c.data);
            const auto error = finished.at(0).at(2).value<AbstractError>();
            QCOMPARE(error.code, c.code);
            if (c.code == 10)
                QCOMPARE(error.source, std::string("easywwwmemdownloader,92"));
            // Without a limit there is no information query first.
            if (c.limit == -1 && c.code == 0)
                QCOMPARE(server.requests().size() - before, 1);
        }

        // Nothing takes the URL: the factory's error.
        AbstractDownloadSourceInfo magnet;
        // The rig holds the web module alone, and that does not take magnet links.
        magnet.url = QUrl("magnet:?xt=urn:btih:00");
        finished.clear();
        downloader->download(magnet);
        // Checked without waiting: when no download can be made, the signal must come before
        // download() returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(2).value<AbstractError>().code, 6);
        // The source comes back with the result, so a listener can tell which of its requests has
        // ended.
        QCOMPARE(finished.at(0).at(0).value<AbstractDownloadSourceInfo>().url, magnet.url);

        // From another thread the fetch runs in the downloader's.
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QString::fromLatin1(server.url("/m")));
        finished.clear();
        QThread* caller = QThread::create([&] { downloader->download(source, -1); });
        caller->start();
        // This blocks the test's thread, so download() has to return without that thread's event
        // loop. The fetch itself gets its turn in finished.wait() below. The wait also keeps the
        // captured source alive for as long as the caller uses it.
        QVERIFY(caller->wait(5000));
        delete caller;
        QVERIFY(finished.wait(20000) || !finished.isEmpty());
        QCOMPARE(finished.at(0).at(1).toByteArray(), body);
        QVERIFY(rig.initialize(false));
    }

    // The limit holds for what arrives: from the server, or from the query's own answer, which the
    // web module keeps for the start only as the query received it (the bytes checked, never more).
    void memoryLimitHoldsForWhatArrives_data()
    {
        // Qt Test calls this function first and then runs the test once per row, where QFETCH
        // reads the column by this name.
        QTest::addColumn<bool>("keptByTheQuery");
        QTest::newRow("the start asks the server") << false;
        QTest::newRow("the start answered from the query") << true;
    }
    void memoryLimitHoldsForWhatArrives()
    {
        QFETCH(bool, keptByTheQuery);
        WebModulesRig web;
        QVERIFY(web.loader.provider);
        ModulesRig& rig = web.rig;
        QVERIFY(rig.initialize(true));
        EasyWwwMemDownloader* downloader = rig.modules.easyWwwMemDownloader().data();

        // The query is told 100 bytes; a transfer that asks again is streamed 10 MB without a length.
        WwwTestServer server;
        int asked = 0;
        server.route("/liar", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            // The counter goes up after the comparison: the first request sees 0 and gets the
            // small answer, and any later one gets the large one.
            if (asked++ == 0) {
                r.body = QByteArray(100, 'a');
                // The only difference between the two rows: "no-store" forbids keeping the query's
                // answer, so the start has to ask the server again.
                if (!keptByTheQuery)
                    r.headers = {{"Cache-Control", "no-store"}};
                return r;
            }
            r.body = QByteArray(10 * 1024 * 1024, 'b');
            // Without a length the size cannot be refused from the headers; only counting the
            // bytes as they arrive can enforce the limit.
            r.sendContentLength = false;
            // 10 MiB is 640 portions of 16 KiB; at the 1.6 MB/s named below they take about 6.4
            // seconds, so a fetch that ends within five was cut short.
            r.rate = 16 * 1024;
            return r;
        });
        QSignalSpy finished(downloader, &EasyWwwMemDownloader::finished);
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QString::fromLatin1(server.url("/liar")));
        QElapsedTimer clock;
        clock.start();
        // The limit lies between the two answers: the 100 bytes of the query pass it, the 10 MiB
        // of the transfer do not.
        downloader->download(source, 1000);
        QVERIFY(finished.wait(20000) || !finished.isEmpty());
        QCOMPARE(finished.size(), 1);
        if (keptByTheQuery) {
            QCOMPARE(finished.at(0).at(1).toByteArray(), QByteArray(100, 'a'));
            QCOMPARE(finished.at(0).at(2).value<AbstractError>().code, 0);
            // A single request shows that the start used the answer the query already had, not a
            // second one of the same content.
            QCOMPARE(asked, 1);
            QVERIFY(rig.initialize(false));
            return;
        }
        // The bytes that came before the cut are not handed over; an error always comes with empty
        // data here.
        QVERIFY(finished.at(0).at(1).toByteArray().isEmpty());
        const auto error = finished.at(0).at(2).value<AbstractError>();
        QCOMPARE(error.code, 10);
        QCOMPARE(error.source, std::string("easywwwmemdownloader,92"));
        // Two requests prove that the query was passed and that the error came from the transfer
        // itself.
        QCOMPARE(asked, 2);
        // At 1.6 MB/s the whole body would take over six seconds.
        QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()));
        QVERIFY(rig.initialize(false));
    }

    // Stopping the modules must end a running fetch with an error, so that a listener is not left
    // waiting, even when someone still holds the downloader.
    void memoryFetchInFlightEndsWhenTheModulesStop()
    {
        WebModulesRig web;
        QVERIFY(web.loader.provider);
        ModulesRig& rig = web.rig;
        QVERIFY(rig.initialize(true));
        // Held past the stop, as the window's update modules hold it.
        const QSharedPointer<EasyWwwMemDownloader> downloader = rig.modules.easyWwwMemDownloader();
        QVERIFY(downloader);

        WwwTestServer server;
        server.route("/slow", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            // 4 MiB at the slowed rate takes over two seconds, which leaves time to stop the
            // modules in the middle of the transfer.
            r.body = QByteArray(4 * 1024 * 1024, 's');
            r.rate = 16 * 1024;
            return r;
        });
        QSignalSpy finished(downloader.data(), &EasyWwwMemDownloader::finished);
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QString::fromLatin1(server.url("/slow")));
        downloader->download(source, -1);
        // Waits until the request has reached the server; stopping earlier would test a fetch that
        // had not really begun.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 10000);
        QVERIFY(finished.isEmpty());

        QVERIFY(rig.initialize(false));
        // Nothing is waited for after the stop: the signal must have come during it, and exactly
        // once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<AbstractDownloadSourceInfo>().url, source.url);
        QVERIFY(finished.at(0).at(1).toByteArray().isEmpty());
        const auto error = finished.at(0).at(2).value<AbstractError>();
        QCOMPARE(error.code, 2);
        QCOMPARE(error.source, std::string("easywwwmemdownloader,stopped"));
        // Nothing of the fetch is left for the last reference's thread to delete.
        QVERIFY(downloader->findChildren<AbstractDownload*>().isEmpty());
    }

    void memoryDownloaderRefusedRecordIsAnError()
    {
        // The factory makes nothing and leaves the error as it was.
        class RefusingFactory : public AbstractDownloadsSimpleFactory
        {
        public:
            // Returns null without touching the error it is given, so a caller relying on that
            // argument alone would report a failure with no error in it.
            std::unique_ptr<AbstractDownload> createDownload(bool, const AbstractDownloadPersistentInfo&,
                                                             AbstractError*, const QString&, qint64,
                                                             QObject*) override
            {
                return nullptr;
            }
            bool isModuleAvailable(const QString&) override { return true; }
        };
        // Built straight on the factory, with no rig, network core or database, because no
        // download ever comes into being.
        EasyWwwMemDownloader downloader(QSharedPointer<RefusingFactory>::create());
        QSignalSpy finished(&downloader, &EasyWwwMemDownloader::finished);
        AbstractDownloadSourceInfo source;
        source.url = QUrl("http://127.0.0.1:1/x");
        downloader.download(source, -1);
        // The refusal must be reported before download() returns, as nothing is left that could
        // report it later.
        QCOMPARE(finished.size(), 1);
        const auto error = finished.at(0).at(2).value<AbstractError>();
        QCOMPARE(error.code, 6);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(error.source, std::string("easywwwmemdownloader,52"));
        QVERIFY(finished.at(0).at(1).toByteArray().isEmpty());
    }

    // Follows packs of modules added while the engine runs: refused, loaded, reloaded, unloaded,
    // failed, and still loaded at the stop.
    void runTimePacks()
    {
        QStringList journal;
        PackJournalProvider builtIn({"base"}, &journal);
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {&builtIn};
        ModulesRig rig(collection);
        QSignalSpy loaded(&rig.modules, &AbstractDownloadsModules::loadModulesPackFinished);
        QSignalSpy unloaded(&rig.modules, &AbstractDownloadsModules::unloadModulesPackFinished);
        // It offers "base" as well, the uid of the built-in module, to show that a pack cannot
        // take over a uid already held.
        PackJournalProvider plugin({"p1", "p2", "base"}, &journal);

        // During the start a pack is refused.
        rig.modules.initialize(true);
        // The start goes on after initialize() returns. The engine is called directly here because
        // the rig's own initialize() comes back only when the start is done.
        QVERIFY(rig.modules.isInitializeRunning());
        rig.modules.addModulesPack("early", {&plugin});
        QVERIFY(QTest::qWaitFor([&] { return !rig.modules.isInitializeRunning(); }, 10000));
        QVERIFY(!rig.modules.hasModulesPack("early"));
        // A refused pack gets no finished signal at all, so code that adds packs must not count on
        // one. The empty list below shows that no module was even created.
        QVERIFY(loaded.isEmpty());
        QVERIFY(plugin.made.isEmpty());
        QVERIFY(rig.modules.hasModulesPack(AbstractDownloadsModules::BuiltInPackName));
        // The address is kept to check later that adding and unloading the pack leave this very
        // module in place.
        AbstractDownloadModule* base = rig.modules.keeper()->module("base").data();
        QVERIFY(base);

        // Refused names: nothing at all happens.
        rig.modules.addModulesPack("", {&plugin});
        rig.modules.addModulesPack(AbstractDownloadsModules::BuiltInPackName, {&plugin});
        QVERIFY(plugin.made.isEmpty());
        QVERIFY(loaded.isEmpty());

        rig.modules.addModulesPack("plugin", {&plugin});
        QVERIFY(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
        QCOMPARE(loaded.at(0).at(0).toString(), QString("plugin"));
        QCOMPARE(loaded.at(0).at(1).value<AbstractError>().code, 0);
        QVERIFY(rig.modules.keeper()->containsModule("p1") && rig.modules.keeper()->containsModule("p2"));
        // The held module keeps its uid.
        QCOMPARE(rig.modules.keeper()->module("base").data(), base);
        QStringList packUids = rig.modules.modulesPackUids("plugin");
        packUids.sort();
        // "base" is listed although the keeper holds the built-in one: the pack keeps its own
        // module of that uid.
        QCOMPARE(packUids, QStringList({"base", "p1", "p2"}));
        // A name already in use is ignored, so the count of signals stays at 1.
        rig.modules.addModulesPack("plugin", {&plugin});
        QCOMPARE(loaded.size(), 1);

        journal.clear();
        rig.modules.reloadModulesPack("plugin");
        // Sorted because the order within a pack is not part of what is tested. The three lines
        // include the pack's own "base".
        journal.sort();
        QCOMPARE(journal, QStringList({"reload base", "reload p1", "reload p2"}));
        rig.modules.reloadModulesPack("unknown");

        // Unloading: out of the main keeper before the signal, stopped after it.
        journal.clear();
        QStringList stoppedBeforeSignal;
        QStringList uidsStillHeld;
        connect(&rig.modules, &AbstractDownloadsModules::aboutToUnloadModules, this, [&](const QStringList& uids) {
            // A copy of the journal as it stands when the signal arrives; a "stop" line in it
            // would mean that modules were stopped before the listeners heard of it.
            stoppedBeforeSignal = journal;
            for (const QString& uid : uids) {
                if (rig.modules.keeper()->containsModule(uid))
                    uidsStillHeld << uid;
            }
        });
        QSignalSpy about(&rig.modules, &AbstractDownloadsModules::aboutToUnloadModules);
        rig.modules.unloadModulesPack("plugin");
        QCOMPARE(about.size(), 1);
        QStringList aboutUids = about.at(0).at(0).toStringList();
        aboutUids.sort();
        // "base" is missing because the engine's module of that uid stays. The pack's own copy is
        // stopped all the same, so three stops are expected below against two uids here.
        QCOMPARE(aboutUids, QStringList({"p1", "p2"}));
        QVERIFY(stoppedBeforeSignal.isEmpty());
        QVERIFY(uidsStillHeld.isEmpty());
        // Busy: a second unload and a reload do nothing.
        rig.modules.unloadModulesPack("plugin");
        rig.modules.reloadModulesPack("plugin");
        QCOMPARE(about.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !unloaded.isEmpty(); }, 10000));
        QCOMPARE(unloaded.at(0).at(0).toString(), QString("plugin"));
        // The journal was cleared before the unload, so a "reload" line could only come from the
        // refused call above.
        QVERIFY(!journal.filter("reload").size());
        QCOMPARE(journal.filter("stop").size(), 3);
        QVERIFY(!rig.modules.hasModulesPack("plugin"));
        QVERIFY(!rig.modules.keeper()->containsModule("p1"));
        // The built-in module of the shared uid is still the engine's.
        QCOMPARE(rig.modules.keeper()->module("base").data(), base);
        rig.modules.unloadModulesPack("plugin");
        rig.modules.unloadModulesPack(AbstractDownloadsModules::BuiltInPackName);
        // Neither a pack that is gone nor the built-in one can be unloaded, so the signal count
        // does not move.
        QCOMPARE(about.size(), 1);
        // The modules may be deleted some time after the unloaded signal, so the test waits for
        // the tracked pointer to turn null.
        QVERIFY(QTest::qWaitFor([&] { return plugin.made.value("p1").isNull(); }, 5000));

        // Failing packs: the error, or GenericError 1 of this module; nothing added.
        PackJournalProvider failing({"good", "failing"}, &journal);
        PackJournalProvider erring({"erring"}, &journal);
        // The earlier signal is dropped, so that the size of 2 below counts just the two failing
        // packs.
        loaded.clear();
        rig.modules.addModulesPack("failing", {&failing});
        rig.modules.addModulesPack("erring", {&erring});
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() == 2; }, 10000));
        // Keyed by pack name, because the two packs load side by side and may finish in either
        // order.
        QHash<QString, AbstractError> errors;
        for (const auto& args : loaded)
            errors.insert(args.at(0).toString(), args.at(1).value<AbstractError>());
        QCOMPARE(errors["failing"].code, 1);
        QCOMPARE(errors["failing"].category, std::string("GenericError"));
        QVERIFY(QString::fromStdString(errors["failing"].source).contains("abstractdownloadsmodules.cpp,"));
        // The module's own error comes through unchanged: code 7, not the general 1 used when a
        // module gives none.
        QCOMPARE(errors["erring"].code, 7);
        QCOMPARE(errors["erring"].description, std::string("broken"));
        // "good" starts without trouble and is still left out: one failing module turns down its
        // whole pack.
        for (const QString& uid : {"good", "failing", "erring"})
            QVERIFY(!rig.modules.keeper()->containsModule(uid));
        QVERIFY(!rig.modules.hasModulesPack("failing") && !rig.modules.hasModulesPack("erring"));

        // A pack still loaded at the stop stops with the module.
        PackJournalProvider late({"late"}, &journal);
        rig.modules.addModulesPack("late", {&late});
        QVERIFY(QTest::qWaitFor([&] { return rig.modules.keeper()->containsModule("late"); }, 10000));
        journal.clear();
        QVERIFY(rig.initialize(false));
        // Compared without sorting: the pack added at run time must stop before the built-in
        // modules.
        QCOMPARE(journal, QStringList({"stop late", "stop base"}));
        // Still the one signal from "plugin": the engine's stop does not announce an unload for
        // the packs it takes down.
        QCOMPARE(unloaded.size(), 1);
        rig.modules.addModulesPack("afterStop", {&late});
        QVERIFY(!rig.modules.hasModulesPack("afterStop"));
    }

    // Follows a module's state from its report to the database, on the timer and at the stop, and
    // back into the module at the next start.
    void moduleStatesOnSqlite()
    {
        QStringList journal;
        PackJournalProvider provider({"stateful"}, &journal);
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {&provider};
        ModulesRig rig(collection);
        QVERIFY(rig.initialize(true));
        QCOMPARE(collection->scans, 1);
        auto* timer = rig.modules.findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), AbstractDownloadsModules::StatesSaveIntervalMs);
        QCOMPARE(timer->interval(), 60000);

        provider.made["stateful"]->reportState("first");
        // A report alone writes nothing; the row appears only when the timer fires or the modules
        // stop.
        QCOMPARE(rig.database.rowCount("downloadsModules"), 0);
        // Fires the signal by hand instead of waiting 60 seconds. It goes through the meta-object
        // because timeout is a private signal that code outside QTimer cannot emit.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(rig.database.scalar("SELECT state FROM downloadsModules WHERE moduleUid='stateful'").toByteArray(),
                 QByteArray("first"));

        // Again at the stop, before the modules stop.
        provider.made["stateful"]->reportState("second");
        // Loaded just before the stop, to show below that a pack added at run time does not return
        // with the next start.
        PackJournalProvider plugin({"runtime"}, &journal);
        rig.modules.addModulesPack("plugin", {&plugin});
        QVERIFY(QTest::qWaitFor([&] { return rig.modules.hasModulesPack("plugin") &&
                                             rig.modules.keeper()->containsModule("runtime"); }, 10000));
        QVERIFY(rig.initialize(false));
        QCOMPARE(rig.database.scalar("SELECT state FROM downloadsModules WHERE moduleUid='stateful'").toByteArray(),
                 QByteArray("second"));

        // A new start reads the states and scans again; run-time packs stay away.
        QVERIFY(rig.initialize(true));
        // Each start scans the collection once: 1 after the first, 2 now.
        QCOMPARE(collection->scans, 2);
        // The provider's entry now points to the module made by the second start, so this is what
        // the database gave back.
        QCOMPARE(provider.made["stateful"]->createdWith, QByteArray("second"));
        QVERIFY(!rig.modules.hasModulesPack("plugin"));
        QVERIFY(!rig.modules.keeper()->containsModule("runtime"));
        QVERIFY(rig.initialize(false));

        // A state the module cannot read reaches it as stored.
        QVERIFY(rig.database.exec("UPDATE downloadsModules SET state=x'00ff' WHERE moduleUid='stateful'"));
        QVERIFY(rig.initialize(true));
        // The length is given because the first byte is zero; without it the expected value would
        // end up empty.
        QCOMPARE(provider.made["stateful"]->createdWith, QByteArray("\x00\xff", 2));
        QVERIFY(rig.initialize(false));
    }

    // Runs twice: here it writes a state, then in a new process it reads it back.
    void moduleStatesInANewProcess()
    {
        // Decides the role: unset means the first process, which writes the state and starts the
        // second; set means the second, which only reads.
        const QString path = qEnvironmentVariable("VLT_MODULES_STATES_DB");
        QStringList journal;
        PackJournalProvider provider({"stateful"}, &journal);
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {&provider};
        if (!path.isEmpty()) {
            auto db = QSharedPointer<SqlDatabaseManager>::create(path, "child", QSharedPointer<QRecursiveMutex>::create());
            db->openDatabase();
            ModulesRig rig(collection, nullptr, db);
            QVERIFY(rig.initialize(true));
            QCOMPARE(provider.made["stateful"]->createdWith, QByteArray("from the first process"));
            QVERIFY(rig.initialize(false));
            // Without this return the second process would start a third, and so on.
            return;
        }
        QTemporaryDir dir;
        const QString file = dir.filePath("db.sqlite");
        {
            auto db = QSharedPointer<SqlDatabaseManager>::create(file, "parent", QSharedPointer<QRecursiveMutex>::create());
            db->openDatabase();
            ModulesRig rig(collection, nullptr, db);
            QVERIFY(rig.initialize(true));
            // Far too early for the timer, so it is the stop on the next line that writes this
            // state.
            provider.made["stateful"]->reportState("from the first process");
            QVERIFY(rig.initialize(false));
            // Closed before the second process opens the same file, so that what it reads comes
            // from disk.
            db->closeDatabase();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLT_MODULES_STATES_DB", file);
        child.setProcessEnvironment(env);
        // Runs this same program again; the function name limits it to this one test.
        child.start(QCoreApplication::applicationFilePath(),
                    {"tst_downloadsmodules", "moduleStatesInANewProcess"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        QVERIFY2(child.exitCode() == 0, output.constData());
        // The exit code counts failures and would also be 0 if nothing had run, so the PASS line
        // is needed to prove that the test was executed.
        QVERIFY(output.contains("PASS   : TestDownloadsModules::moduleStatesInANewProcess"));
    }
};

// Supplies a main() with a QCoreApplication: the event loop that the waits above need, but no
// display.
QTEST_GUILESS_MAIN(TestDownloadsModules)
#include "tst_downloadsmodules.moc"
