/*
 * Runs the two providers that fetch update data by URL, one into a stream and one into a file,
 * against a local TLS server. initTestCase() must come first: it gets the server's certificate
 * accepted and leaves the download factory that the tests use. provide() blocks its thread while
 * the downloads live in the thread of the factory, so many tests call it on a worker and keep this
 * thread's events going. The tests cover replies and errors, aborts at different moments, which
 * files stay once a provider is gone, and reading progress from another thread.
 */
#include "inet/qt/download/abstractdownloadfactory.h"
#include "modulesrig.h"
#include "networkcorefixture.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "update/qt/downloaddatafilebyurlprovider.h"
#include "update/qt/downloaddataistreambyurlprovider.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>

namespace {

// provide() blocks its caller, so it runs on a worker while this thread
// (the factory's) keeps the downloads going.
bool provideOnWorker(DataProvider& provider, int timeoutMs = 20000)
{
    std::atomic<bool> done{false};
    // A plain bool is enough: it is written before done is set and read after the thread has been
    // joined.
    bool result = false;
    QThread* worker = QThread::create([&] {
        result = provider.provide();
        done = true;
    });
    worker->start();
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, timeoutMs);
    // The thread holds references to provider and the locals, so it is joined even after a
    // timeout, which still makes the result false.
    worker->wait();
    delete worker;
    return ended && result;
}

// The text for a null pointer keeps a missing stream apart from an empty one, which
// streamReplies() relies on.
std::string readAll(std::istream* s)
{
    return s ? std::string(std::istreambuf_iterator<char>(*s), {}) : std::string("<null>");
}

QUrl urlOf(const WwwTestServer& server, const QByteArray& path)
{
    return QUrl(QString::fromLatin1(server.url(path)));
}

} // namespace

class TestUpdateDataProviders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<AbstractError>();
        web = std::make_unique<EntryLoader>(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
        QVERIFY(web->provider);
        QVERIFY(dir.isValid());
        core = std::make_unique<NetworkCoreFixture>(dir.path());
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {web->provider};
        rig = std::make_unique<ModulesRig>(collection, core.get());
        QVERIFY(rig->initialize(true));
        factory = rig->modules.downloadFactory();
        QVERIFY(factory);
        server = std::make_unique<WwwTestServer>(true);

        // The fake's certificate is accepted as a user accepts it: its host
        // becomes a known TLS host of the network core.
        server->serveFile("/probe", "p");
        QSignalSpy unknown(core->sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        DownloadDataIstreamByUrlProvider probe(factory, [this] { return urlOf(*server, "/probe"); }, {"t"}, {});
        // In the provider's own thread: it runs the events itself.
        QVERIFY(!probe.provide());
        QCOMPARE(unknown.size(), 1);
        core->hosts->addHost(unknown.at(0).at(0).value<QtSslHost>());
        // The same provider is asked again: a failed provide() does not prevent a later good one,
        // and the known host now lets it through.
        QVERIFY(probe.provide());
        QCOMPARE(readAll(probe.stream()), std::string("p"));
    }

    // The factory is released before the rig is shut down, and the rig goes before the core it was
    // built on.
    void cleanupTestCase()
    {
        factory.reset();
        if (rig)
            QVERIFY(rig->initialize(false));
        rig.reset();
    }

    // An empty body counts as success and gives a stream with nothing in it; only the 404 ends
    // without a stream and with an error text. The posted body has to reach the server in every
    // case, the 404 included.
    void streamReplies()
    {
        server->serveFile("/reply", "{\"version\":\"9\"}");
        server->route("/empty", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
        struct Case
        {
            QByteArray path;
            bool ok;
            std::string data;
        };
        for (const Case& c : QList<Case>{{"/reply", true, "{\"version\":\"9\"}"}, {"/empty", true, ""},
                                         {"/missing", false, "<null>"}}) {
            const QByteArray post = "q=1";
            DownloadDataIstreamByUrlProvider provider(factory, [&] { return urlOf(*server, c.path); },
                                                      {"QtAppModuleUpdateManagerCustomizer"}, [&] { return post; });
            QCOMPARE(provideOnWorker(provider), c.ok);
            QCOMPARE(readAll(provider.stream()), c.data);
            QCOMPARE(provider.errorText().empty(), c.ok);
            if (!c.ok)
                QVERIFY2(QString::fromStdString(provider.errorText()).contains("404"), provider.errorText().c_str());
            QCOMPARE(server->requests().last().path, c.path);
            QCOMPARE(server->requests().last().body, post);
        }
    }

    void abortingAStreamEndsAtOnceWithOneStop()
    {
        // 4 MiB at 1024 bytes a second take 4096 seconds, over an hour, so an end within the
        // limits below can only come from the abort.
        server->serveFile("/slow", QByteArray(4 * 1024 * 1024, 's'), 1024);
        DownloadDataIstreamByUrlProvider provider(factory, [this] { return urlOf(*server, "/slow"); }, {"t"}, {});
        QSignalSpy aborts(&provider, &DownloadDataIstreamByUrlProvider::abortRequested);
        std::atomic<int> result{-1};
        QThread* worker = QThread::create([&] { result = provider.provide() ? 1 : 0; });
        const qsizetype before = server->requests().size();
        worker->start();
        // Waits until the server has seen the request, so the abort meets a download that is under
        // way.
        QVERIFY(QTest::qWaitFor([&] { return server->requests().size() > before; }, 10000));
        // From another thread, twice: one stop reaches the download.
        QThread* other = QThread::create([&] {
            provider.progress()->abort();
            provider.abort();
        });
        other->start();
        other->wait();
        delete other;
        QVERIFY(QTest::qWaitFor([&] { return result.load() != -1; }, 2000));
        worker->wait();
        delete worker;
        QCOMPARE(result.load(), 0);
        // Both abort calls have returned by now, as their thread was joined, yet they add up to
        // one signal.
        QCOMPARE(aborts.size(), 1);
        QCOMPARE(provider.stream(), nullptr);
    }

    // What stays on disk is checked after the closing brace of a scope, since it is the provider's
    // end that keeps or removes a file.
    void fileDownloadsAndWhatStays()
    {
        const QByteArray body = QByteArray("installer").repeated(1000);
        server->serveFile("/setup.bin", body);
        QTemporaryDir folder;
        QString kept;
        {
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/setup.bin"), {"t"}, folder.path(), {});
            // 0 stands for a size that is not known yet; it becomes 9 * 1000 = 9000 once the file
            // is there.
            QCOMPARE(provider.progress()->maximum(), quint64(0));
            QVERIFY(provideOnWorker(provider));
            kept = QString::fromStdString(provider.filePath());
            QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
            QFile f(kept);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), body);
            QCOMPARE(provider.progress()->maximum(), quint64(body.size()));
            QCOMPARE(provider.progress()->value(), quint64(body.size()));
            QVERIFY(provider.errorText().empty());
        }
        QVERIFY2(QFile::exists(kept), "a complete file stays for the installer");

        // A file of an earlier run stays only beside a complete download of this run.
        server->serveFile("/setup-next.bin", body);
        {
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/setup-next.bin"), {"t"}, folder.path(), {});
            provider.setPresetPath(kept);
            QVERIFY(provideOnWorker(provider));
            // kept is still on disk, so the new download has to take another path instead of
            // overwriting it.
            QVERIFY(provider.filePath() != kept.toStdString());
        }
        QVERIFY(QFile::exists(kept));
        {
            // provide() is not called here, so the address is never asked for. The provider only
            // holds the preset file and takes it along when it goes.
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/missing"), {"t"}, folder.path(), {});
            provider.setPresetPath(kept);
            QCOMPARE(provider.filePath(), kept.toStdString());
        }
        QVERIFY2(!QFile::exists(kept), "a restored update left uninstalled is not offered again");

        // A 404 answers false with its text.
        {
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/missing"), {"t"}, folder.path(), {});
            QVERIFY(!provideOnWorker(provider));
            QVERIFY2(QString::fromStdString(provider.errorText()).contains("404"), provider.errorText().c_str());
        }
        // The server's name for the file stays inside the folder.
        server->route("/evil", [body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            // Two steps up would leave the temporary folder if the name were used as it stands.
            r.headers = {{"Content-Disposition", "attachment; filename=\"../../escaped.bin\""}};
            r.body = body;
            return r;
        });
        {
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/evil"), {"t"}, folder.path(), {});
            QVERIFY(provideOnWorker(provider));
            const QString path = QFileInfo(QString::fromStdString(provider.filePath())).absoluteFilePath();
            // The added slash matters: without it a neighbouring folder whose name merely begins
            // with the same text would pass.
            QVERIFY2(path.startsWith(QFileInfo(folder.path()).absoluteFilePath() + "/"), qPrintable(path));
        }
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath("../../escaped.bin")));
    }

    void abortedAndUnsizedFilesAreRemoved()
    {
        // No length: the size stays -1 until the end, so there is no maximum.
        server->route("/unsized", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = QByteArray(4 * 1024 * 1024, 'u');
            r.sendContentLength = false;
            r.rate = 1024;
            return r;
        });
        QTemporaryDir folder;
        QString partial;
        {
            DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/unsized"), {"t"}, folder.path(), {});
            OperationProgress* progress = provider.progress();
            std::atomic<int> result{-1};
            QThread* worker = QThread::create([&] { result = provider.provide() ? 1 : 0; });
            worker->start();
            // A value above zero shows that bytes have arrived, so there is a partial file for the
            // abort to leave behind.
            QVERIFY(QTest::qWaitFor([&] { return progress->value() > 0; }, 10000));
            QCOMPARE(progress->maximum(), quint64(0));
            QVERIFY(progress->abort());
            QVERIFY(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
            worker->wait();
            delete worker;
            QCOMPARE(result.load(), 0);
            // The same object, frozen at its last values.
            QCOMPARE(provider.progress(), progress);
            QCOMPARE(progress->maximum(), quint64(0));
            // Copied out because the check for removal comes after the provider is gone; until
            // then the partial file still exists.
            partial = QString::fromStdString(provider.filePath());
            QVERIFY(!partial.isEmpty());
            QVERIFY(QFile::exists(partial));
        }
        QVERIFY2(!QFile::exists(partial), qPrintable(partial));
    }

    // An abort before the download runs (before provide(), or as it begins on
    // another thread) ends it: the slow file would take an hour. At an exit
    // the abort comes from the owner about to wait for the providing thread.
    void abortBeforeTheDownloadRunsEndsIt_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("beforeProvide");
        QTest::newRow("file, aborted before provide()") << false << true;
        QTest::newRow("file, aborted as provide() began") << false << false;
        QTest::newRow("stream, aborted before provide()") << true << true;
        QTest::newRow("stream, aborted as provide() began") << true << false;
    }
    // Both kinds of provider go through the same steps here by way of DataProvider. The aborted
    // provide() must fail and the next one must work, which shows that the early abort is used up
    // by the first.
    void abortBeforeTheDownloadRunsEndsIt()
    {
        QFETCH(bool, stream);
        QFETCH(bool, beforeProvide);
        server->serveFile("/hour", QByteArray(4 * 1024 * 1024, 'h'), 1024);
        server->serveFile("/quick", "q");
        QTemporaryDir folder;
        std::unique_ptr<DataProvider> provider;
        if (stream)
            provider = std::make_unique<DownloadDataIstreamByUrlProvider>(
                factory, [this] { return urlOf(*server, "/hour"); }, QStringList{"t"}, nullptr);
        else
            provider = std::make_unique<DownloadDataFileByUrlProvider>(factory, urlOf(*server, "/hour"),
                                                                       QStringList{"t"}, folder.path(), QString());
        const qsizetype before = server->requests().size();
        if (beforeProvide)
            QVERIFY(provider->progress()->abort());
        std::atomic<int> result{-1};
        QThread* worker = QThread::create([&] { result = provider->provide() ? 1 : 0; });
        worker->start();
        // Nothing waits between start and abort, so the abort may land before provide() or inside
        // it, and both must end it.
        if (!beforeProvide)
            QVERIFY(provider->progress()->abort());
        const bool ended = QTest::qWaitFor([&] { return result.load() != -1; }, 10000);
        if (!ended) // a running download stops: the thread must end before its object goes
            provider->progress()->abort();
        // Waits with events running, because a running download is stopped in this thread; a bare
        // wait() would hold those events back.
        QTest::qWaitFor([&] { return result.load() != -1; }, 10000);
        worker->wait();
        delete worker;
        // Judged only after the join, so a failure here cannot destroy the provider under a
        // running thread.
        QVERIFY2(ended, "the aborted provide() went on with its download");
        QCOMPARE(result.load(), 0);
        if (beforeProvide)
            QCOMPARE(server->requests().size(), before);
        // Kept for that one provide only.
        auto* byUrl = dynamic_cast<DataByUrlLocator*>(provider.get());
        QVERIFY(byUrl);
        byUrl->setUrl(urlOf(*server, "/quick").toString().toStdString());
        QVERIFY2(provideOnWorker(*provider), provider->errorText().c_str());
    }

    void progressReadFromAnotherThreadAsDownloadsEnd()
    {
        // 256 KiB at 64 KiB a second keep each round going for about four seconds, so the reader
        // has time to see values in between.
        server->serveFile("/p", QByteArray(256 * 1024, 'p'), 64 * 1024);
        QTemporaryDir folder;
        DownloadDataFileByUrlProvider provider(factory, urlOf(*server, "/p"), {"t"}, folder.path(), {});
        std::atomic<bool> stop{false};
        // Holds the highest value read so far, or quint64(-1) once a value was above a known
        // maximum.
        std::atomic<quint64> seen{0};
        QThread* reader = QThread::create([&] {
            while (!stop) {
                OperationProgress* p = provider.progress();
                const quint64 v = p->value();
                // A maximum of 0 means that the size is unknown, so any value is allowed then.
                if (v > p->maximum() && p->maximum() != 0)
                    seen = quint64(-1);
                else if (seen != quint64(-1))
                    seen = qMax(seen.load(), v);
                (void)provider.errorText();
                (void)provider.filePath();
            }
        });
        reader->start();
        // A failed check returns early: the reader must not outlive the provider.
        auto stopReader = qScopeGuard([&] {
            stop = true;
            reader->wait();
            delete reader;
        });
        // Here no Qt event crosses threads, so the thread sanitizer, which
        // cannot see inside Qt, judges our code alone.
        for (int round = 0; round < 4; ++round)
            QVERIFY2(provider.provide(), provider.errorText().c_str());
        // A loaded machine may not have run the reader yet, or stopped it
        // between two rounds: it reads on until it has seen the last round's end.
        QTest::qWaitFor([&] { return seen.load() == quint64(256 * 1024) || seen.load() == quint64(-1); }, 10000);
        // The thread is joined by hand from here, so that seen is final when compared; the guard
        // has to be off or it would delete reader a second time.
        stopReader.dismiss();
        stop = true;
        reader->wait();
        delete reader;
        QCOMPARE(seen.load(), quint64(256 * 1024));
    }

private:
    // server is declared last and so destroyed first, while dir, whose path the core was given,
    // goes last.
    QTemporaryDir dir;
    std::unique_ptr<EntryLoader> web;
    std::unique_ptr<NetworkCoreFixture> core;
    std::unique_ptr<ModulesRig> rig;
    QSharedPointer<AbstractDownloadFactory> factory;
    std::unique_ptr<WwwTestServer> server;
};

QTEST_MAIN(TestUpdateDataProviders)
#include "tst_updatedataproviders.moc"
