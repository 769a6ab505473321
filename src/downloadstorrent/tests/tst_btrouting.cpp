/*
 * Builds web downloads with AbstractFinalDownloadBuilder from bodies that a local test server
 * sends as application/octet-stream, and checks which of two modules, web or torrent, the result
 * belongs to. Each pass sets up a new RtRig, which puts both modules in one keeper, starts the
 * torrent module, and runs the event loop inside build() until the builder reports an outcome.
 * Both tests repeat their body with the query's minimal mode off and on. One also counts the
 * requests the server saw; the other runs the download and compares the file on disk.
 */
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "testmodulelibrary.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <libtorrent/create_torrent.hpp>

namespace {

using RtDownloadPtr = QSharedPointer<AbstractDownload>;
using RtAccPtr = QSharedPointer<CreatingDownloadAccompanyingInfo>;

AbstractDownloadsModulesProvider* rtProvider(const QString& name)
{
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    // The cast is unchecked, so the Entry signature has to match what the library exports.
    const auto entry = reinterpret_cast<Entry>(testModuleLibrary(name).resolve("downloadsModuleEntry"));
    // Null when the symbol can't be resolved; RtRig then stops early and leaves its torrent member
    // null, which the tests check first.
    return entry ? entry(53) : nullptr;
}

// Polls with the event loop running, so signals and network replies keep arriving between checks.
// The condition is evaluated once more at the end, so it must have no side effects; false means
// the time ran out.
template <class F>
bool rtWaitFor(F condition, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return condition();
}

// A real one-file torrent of a few random bytes.
QByteArray rtTorrent()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("payload.bin"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes(40000, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->generate());
    file.write(bytes);
    // Closing flushes the buffered bytes: add_files takes the size from the disk and
    // set_piece_hashes reads the content back.
    file.close();
    lt::file_storage fs;
    lt::add_files(fs, file.fileName().toStdString());
    // 40000 bytes in 16 KiB pieces make three pieces: 16384, 16384 and a last one of 7232.
    lt::create_torrent ct(fs, 16 * 1024, lt::create_torrent::v1_only);
    // Takes the folder that holds the file, since the storage names the file relative to it.
    lt::set_piece_hashes(ct, dir.path().toStdString());
    std::vector<char> out;
    lt::bencode(std::back_inserter(out), ct.generate());
    return QByteArray(out.data(), qsizetype(out.size()));
}

// The engine's routing of a finished web query: the builder over the web and
// torrent module libraries, in one keeper, the torrent session kept on loopback.
struct RtRig
{
    RtRig()
    {
        for (const QString& name : {QStringLiteral("downloadsweb"), QStringLiteral("downloadstorrent")}) {
            AbstractDownloadsModulesProvider* provider = rtProvider(name);
            if (!provider)
                return;
            keeper->addModule(QSharedPointer<AbstractDownloadModule>(provider->createModule(name, {}, nullptr).release()));
        }
        keeper->onFinishedAddingModules();
        torrent = keeper->module("downloadstorrent");
        // Set before initialize(true), so the module already has them when it starts.
        for (const char* name : {"btEnableDht", "btEnableLsd", "btEnablePortForwarding", "btEnablePex", "btEnableUtp"})
            torrent->setCustomOption(name, false);
        torrent->setCustomOption("btSessionPort", 0);
        torrent->setDownloadsFactory(factory);
        torrent->initialize(true);
        rtWaitFor([this] { return !torrent->isInitializeRunning(); });
    }
    ~RtRig()
    {
        // Runs before the members are destroyed, so the module shuts down while keeper, tools and
        // factory still exist.
        if (torrent)
            torrent->initialize(false);
    }

    // The outcome of building a web download of the URL; null when it failed.
    RtDownloadPtr build(const QByteArray& url, const QString& folder)
    {
        // deleteLater leaves the deletion to the event loop, so dropping the last reference never
        // destroys the object in the middle of one of its own signals.
        RtDownloadPtr d(tools->createDownload(++lastId, "downloadsweb", nullptr).release(), &QObject::deleteLater);
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(QString::fromLatin1(url));
        info.uuid = QUuid::createUuid();
        info.destination = {DdtFolder, folder, {}};
        d->setInfo(info);
        // Both spies exist before build() is called; a signal emitted during the call itself would
        // otherwise be lost.
        QSignalSpy finished(&builder, &AbstractFinalDownloadBuilder::finished);
        QSignalSpy failed(&builder, &AbstractFinalDownloadBuilder::failed);
        builder.build(d, RtAccPtr::create());
        if (!rtWaitFor([&] { return finished.size() + failed.size() > 0; }))
            return {};
        // The finished download may belong to another module than d, so callers must judge this
        // one.
        return finished.isEmpty() ? RtDownloadPtr() : finished.first().at(0).value<RtDownloadPtr>();
    }

    qint64 lastId = 100;
    // Declaration order matters from here on: tools is made from keeper, factory and builder from
    // tools. The constructor body fills the keeper only afterwards, through the shared pointer.
    QSharedPointer<AbstractDownloadsModulesKeeper> keeper = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    QSharedPointer<AbstractDownloadsModulesTools> tools = QSharedPointer<AbstractDownloadsModulesTools>::create(keeper);
    QSharedPointer<DownloadsSimpleFactory> factory =
        QSharedPointer<DownloadsSimpleFactory>::create(tools, QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1000));
    QSharedPointer<AbstractDownloadModule> torrent;
    AbstractFinalDownloadBuilder builder{tools, nullptr, nullptr, nullptr};
};

} // namespace

class TestBtRouting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The spies store signal arguments as QVariant, from which build() takes the pointer back,
        // so the types are registered before any test runs.
        qRegisterMetaType<RtDownloadPtr>();
        qRegisterMetaType<RtAccPtr>();
    }

    void octetStreamBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("module");
        const QByteArray torrent = rtTorrent();
        QByteArray noise(3000, '\0');
        for (char& c : noise)
            c = char(QRandomGenerator::global()->generate());
        // A random first byte could be 'd', the start of a bencoded dictionary; 'x' rules that out
        // and holds this row to a single request.
        noise[0] = 'x';
        // Ten bytes of content fit in one 16384-byte piece, hence a single 20-byte hash. Its value
        // matches no data, as the row needs only parsing.
        const QByteArray info = "d6:lengthi10e4:name5:a.bin12:piece lengthi16384e6:pieces20:" + QByteArray(20, 'h') + "e";
        QTest::newRow("real torrent") << torrent << "downloadstorrent";
        QTest::newRow("hand-written torrent") << "d4:info" + info + "e" << "downloadstorrent";
        QTest::newRow("random bytes") << noise << "downloadsweb";
        QTest::newRow("html page") << QByteArray("<!doctype html><html><body>hello</body></html>") << "downloadsweb";
        QTest::newRow("bencoded list") << "l4:info" + info + "e" << "downloadsweb";
        QTest::newRow("dict without info") << QByteArray("d8:announce13:http://x/anno4:name1:ae") << "downloadsweb";
        QTest::newRow("info not a dict") << QByteArray("d4:infoi5ee") << "downloadsweb";
        // Valid bencoding, but the info dictionary sits one level too deep, inside a list.
        QTest::newRow("info a list") << "d4:infol" + info + "ee" << "downloadsweb";
        QTest::newRow("truncated torrent") << torrent.left(torrent.size() / 2) << "downloadsweb";
        // All strings are complete; only the two closing 'e's, of info and of the outer
        // dictionary, are missing.
        QTest::newRow("dict, info last but cut") << "d4:info" + info.chopped(1) << "downloadsweb";
    }
    // Served as application/octet-stream: the torrent module takes only what parses as a torrent.
    void octetStreamBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, module);
        WwwTestServer server;
        server.route("/get", [body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"Content-Type", "application/octet-stream"}};
            r.body = body;
            return r;
        });
        for (const bool minimal : {false, true}) {
            RtRig rig;
            QVERIFY(rig.torrent);
            rig.builder.setQueryMinimalMode(minimal);
            QTemporaryDir dir;
            // The server outlives both passes and its list keeps growing, so only the difference
            // belongs to this build.
            const qsizetype before = server.requests().size();
            const RtDownloadPtr d = rig.build(server.url("/get"), dir.path());
            QVERIFY(d);
            QVERIFY2(d->info().moduleUid == module, qPrintable(QString("minimal %1: %2").arg(minimal).arg(d->info().moduleUid)));
            QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
            // Either way the files are known once the build ends.
            QCOMPARE(d->info().files.isEmpty(), false);
            // The query's first bytes refuse what cannot begin a torrent: only what may be
            // one is fetched by the torrent module, which takes the query's whole answer
            // where the web module kept it and asks the server again where not.
            const bool mayBeTorrent = body.size() > 1 && body.at(0) == 'd' && body.at(1) >= '1' && body.at(1) <= '9';
            const qsizetype requests = server.requests().size() - before;
            // "d4:infoi5ee" may cost one or two requests, while "l4:info..." and the html page
            // must cost exactly one.
            QVERIFY2(requests == 1 || (mayBeTorrent && requests == 2), qPrintable(QString::number(requests)));
        }
    }

    // What looks bencoded but is no torrent stays the file it is, and is fetched whole.
    void plainDownloadOfSuchABodyCompletes()
    {
        // Begins like a dictionary with the key "announce", but 'a' can't start a bencoded value,
        // so parsing breaks after 11 of the 5012 bytes.
        const QByteArray body = "d8:announce" + QByteArray(5000, 'a') + "e";
        WwwTestServer server;
        server.route("/data.bin", [&body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"Content-Type", "application/octet-stream"}};
            r.body = body;
            return r;
        });
        for (const bool minimal : {false, true}) {
            RtRig rig;
            QVERIFY(rig.torrent);
            rig.builder.setQueryMinimalMode(minimal);
            QTemporaryDir dir;
            const RtDownloadPtr d = rig.build(server.url("/data.bin"), dir.path());
            QVERIFY(d);
            QCOMPARE(d->info().moduleUid, QString("downloadsweb"));
            bool ended = false;
            // Connected before the start command so that a quick end isn't missed; the flag stays
            // set once running(false) has come.
            connect(d.data(), &AbstractDownload::running, this, [&ended](bool running) { ended = ended || !running; });
            d->doCommand(AdcStart);
            QVERIFY(rtWaitFor([&] { return ended; }));
            QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
            // The end of running alone doesn't tell a completed download from a stopped one.
            QVERIFY(d->info().isFinished());
            QCOMPARE(d->info().files.size(), 1);
            QFile file(QDir(dir.path()).filePath(d->info().files.first().path));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(file.readAll(), body);
        }
    }
};

// No GUI is needed, but the core application is: qWait and deleteLater depend on its event loop.
QTEST_GUILESS_MAIN(TestBtRouting)
#include "tst_btrouting.moc"
