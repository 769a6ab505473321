/*
 * Runs the torrent module against a tracker, a seeder and a web server on loopback, and feeds its
 * parser and import helper hand-made input. On the usual path BtTestContent writes files and
 * builds their torrent, BtTestSeeder serves them, the tracker names the seeder's port, and a
 * BtDownload made by btNewDownload fetches them into a temporary folder, where they are compared
 * with the originals. Waiting is done by btWaitFor and btRun, which keep the event loop turning.
 * The umask, the flush counters and the file size limit belong to the whole process, so the tests
 * share them.
 */
#include "abstractdownloadmoduleentry.h"
#include "btdownload.h"
#include "btdownloadsmodule.h"
#include "bttestseeder.h"
#include "downloadstorrentexportedutils.h"
#include "fs/qt/qtfileflushes.h"
#include "fs/qt/qtuserfilemode.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "qtltsession.h"
#include "qtlttorrentfileparser.h"
#include "testlogcapture.h"
#include "wwwdownload.h"
#include "wwwtestserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLibrary>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include "inet/qt/download/shortbloburlsmanager.h"
#include <QtEndian>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// 16 KiB is also libtorrent's block size, so in these torrents one received block is a whole
// piece.
constexpr int kPieceSize = 16 * 1024;

// The same seed gives the same bytes, so a test can build the expected content again instead of
// keeping it. One draw is spent per byte, which makes a shorter result the beginning of a longer
// one with the same seed.
QByteArray btRandomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(gen.generate() & 0xff);
    return data;
}

// A file that cannot be opened gives an empty array, while an empty file gives the 32 bytes of
// SHA-256 over nothing. A missing empty file therefore never compares equal to one that is there.
QByteArray btFileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// QVERIFY returns from this helper only: the test is marked as failed, but its caller goes on to
// the next statement. The data is flushed when `f` closes at the end of the scope.
void btWriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Polls about every 10 ms and runs the event loop in between, which delivers the signals and
// queued calls the conditions depend on. The condition may have side effects: it is called once
// per round and once more for the result.
template <class F>
bool btWaitFor(F condition, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    // Asked again after the loop, so a condition that comes true in the very last wait still
    // counts as met.
    return condition();
}

// Runs one command to its end and tells whether it ended in time, not whether it succeeded: a
// download that stops with an error returns true as well, so callers look at lastError()
// afterwards. On a timeout the download is left running.
bool btRun(AbstractDownload& d, AbstractDownloadCommand cmd, int timeoutMs = 30000)
{
    bool ended = false;
    // Connected before the command is given, since a run may end inside doCommand. `ended` latches
    // on the first running(false), so a later running(true) does not hide it.
    auto c = QObject::connect(&d, &AbstractDownload::running, [&](bool running) { ended = ended || !running; });
    d.doCommand(cmd);
    const bool ok = btWaitFor([&] { return ended; }, timeoutMs);
    // The lambda refers to the local `ended`, and the download outlives this call. Left connected,
    // the next signal would write into a dead stack frame.
    QObject::disconnect(c);
    return ok;
}

// A bencoded string and the small pieces of hand-made torrents.
QByteArray bstr(const QByteArray& s)
{
    return QByteArray::number(s.size()) + ':' + s;
}

// `infoBody` goes in as it is, without a check, so a test can put a wrong type or a broken
// dictionary where the info belongs.
QByteArray handTorrent(const QByteArray& infoBody)
{
    return "d8:announce" + bstr("http://127.0.0.1:1/announce") + "4:info" + infoBody + "e";
}

// A v1 torrent has a 20-byte SHA-1 for each piece. These are filler and match no data, so such
// torrents serve for parsing and not for a transfer.
QByteArray pieceHashes(int count)
{
    return bstr(QByteArray(20 * count, 'x'));
}

// A multi-file info dictionary of the given (path list, length) files.
QByteArray multiFileInfo(const QByteArray& name, const QList<QPair<QList<QByteArray>, qint64>>& files,
                         const QByteArray& extra = {})
{
    QByteArray list = "l";
    qint64 total = 0;
    for (const auto& [path, length] : files) {
        QByteArray p = "l";
        for (const QByteArray& c : path)
            p += bstr(c);
        p += "e";
        list += "d6:lengthi" + QByteArray::number(length) + "e4:path" + p + extra + "e";
        // A negative length is still written into the dictionary but counts as 0 here, so it
        // cannot push the piece count below what the other files need.
        total += qMax<qint64>(length, 0);
    }
    list += "e";
    // Rounded up, and at least one: 100 bytes give (100 + 16383) / 16384 = 1 piece, 16385 bytes
    // give 2, and a total of 0 still gives 1. The number of hashes then fits the sizes, and a
    // refusal has to come from the fault the test put in.
    const int pieces = int(qMax<qint64>(1, (total + kPieceSize - 1) / kPieceSize));
    return "d5:files" + list + "4:name" + bstr(name) + "12:piece lengthi" + QByteArray::number(kPieceSize) +
           "e6:pieces" + pieceHashes(pieces) + "e";
}

// Torrent content: a sub-folder, sizes off the piece size, an empty file.
struct BtTestContent
{
    // Holds the originals that a seeder reads while it uploads. The folder is deleted with this
    // object, so the content has to live longer than the session serving it.
    QTemporaryDir source;
    QMap<QString, QByteArray> files;
    QByteArray torrent;
    QString hash;

    // `smallFiles` more under "content/many", a few KiB each.
    BtTestContent(qint64 bigSize, const QByteArray& announce, quint32 seed = 1, int smallFiles = 0)
    {
        // Each file has a seed of its own, counted up from `seed`, so data written to the wrong
        // file shows up in the comparison. With the three fixed files the total is bigSize +
        // 49275, as the second one is 3 * 16384 + 123 bytes.
        files.insert("content/a.bin", btRandomBytes(bigSize, seed));
        files.insert("content/sub/b.bin", btRandomBytes(kPieceSize * 3 + 123, seed + 1));
        files.insert("content/sub/empty.txt", QByteArray());
        for (int i = 0; i < smallFiles; ++i)
            files.insert(QStringLiteral("content/many/f%1.bin").arg(i), btRandomBytes(3000 + i, seed + 2 + i));
        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            btWriteFile(source.filePath(it.key()), it.value());
        lt::file_storage fs;
        // Adding the folder itself makes "content" the root of the torrent's paths. For that
        // reason the hashing below, and later the seeder, are given its parent folder as the place
        // of the files.
        lt::add_files(fs, source.filePath("content").toStdString());
        lt::create_torrent ct(fs, kPieceSize, lt::create_torrent::v1_only);
        if (!announce.isEmpty())
            ct.add_tracker(announce.toStdString());
        // Reads the files back from the disk, so they must have been written by now. The hashes
        // have to be set before generate(), which puts them into the info dictionary.
        lt::set_piece_hashes(ct, source.path().toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        torrent = QByteArray(buf.data(), qsizetype(buf.size()));
        // The finished bytes are parsed again to get the info hash, so `hash` is what a reader of
        // this torrent computes: 20 bytes, written as 40 hex digits.
        lt::torrent_info ti(lt::span<const char>(torrent.constData(), torrent.size()), lt::from_span);
        hash = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(ti.info_hashes().v1.data()), 20).toHex());
    }
    qint64 size() const
    {
        qint64 n = 0;
        for (const QByteArray& d : files)
            n += d.size();
        return n;
    }
    // Checks every expected file under its final name, so one that still carries the partial
    // suffix counts as missing. Additional files in the folder are not noticed.
    bool sameFilesIn(const QString& folder) const
    {
        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            if (btFileHash(folder + "/" + it.key()) != QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256))
                return false;
        return true;
    }
};


// A loopback tracker that names one seeder of the content, and the torrent
// in "x.torrent" of a folder of its own.
struct BtSeededTorrent
{
    // The order of the members matters. The tracker comes before the content, whose torrent embeds
    // the tracker's address, and the seeder comes after the content, so that its session is gone
    // before the source folder is deleted.
    WwwTestServer tracker;
    QList<int> peers;
    BtTestContent content;
    BtTestSeeder seeder;
    lt::torrent_handle seeding;
    QTemporaryDir dir;

    BtSeededTorrent(qint64 bigSize, quint32 seed, int uploadLimit = 0, int smallFiles = 0)
        : content(bigSize, tracker.url("/announce"), seed, smallFiles)
    {
        // The tracker gets the address of the list, and the seeder's port is added afterwards.
        // `peers` must therefore stay where it is while announces are answered.
        tracker.serveTracker("/announce", &peers);
        peers << seeder.port();
        seeding = seeder.seed(content.torrent, content.source.path(), uploadLimit);
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
    }
    QUrl file() const { return QUrl::fromLocalFile(dir.filePath("x.torrent")); }
};

// Makes real web downloads for the module's hidden fetches.
class BtTestFactory : public AbstractDownloadsSimpleFactory
{
public:
    // Stands in for the application's factory: the torrent module asks it for a web download when
    // a torrent's bytes must come from the web. Other module names get a null pointer and, if the
    // caller wants one, an error.
    std::unique_ptr<AbstractDownload> createDownload(bool, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        if (moduleUid != QLatin1String("downloadsweb")) {
            if (error)
                *error = genericError(6, "tst_btdownload");
            return nullptr;
        }
        auto d = std::make_unique<WwwDownload>(id, parent);
        d->setInfo(info);
        return d;
    }
    bool isModuleAvailable(const QString& uid) override { return uid == QLatin1String("downloadsweb"); }
};

// The engine's network services as the module sees them: only the proxy matters.
class BtTestChief : public AbstractNetworkAccessChief
{
public:
    // Handed out for every query, whatever its address. A test that replaces the list has to emit
    // proxySettingsChanged() as well, since assigning it tells nobody.
    QList<QNetworkProxy> proxyList;

    QSharedPointer<QNetworkAccessManager> acquireNetworkAccessManager(const QUrl&) override { return {}; }
    void releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>&, const QUrl&) override {}
    AbstractNetworkConsumerSettings networkSettings() override { return {}; }
    NetworkUsageSettings networkUsageSettings() override { return {}; }
    void setNetworkUsageSettings(const NetworkUsageSettings&) override {}
    QNetworkProxy proxy() override { return {}; }
    void setProxy(const QNetworkProxy&) override {}
    void setProxyFactory(QSharedPointer<QtNetworkProxyFactory>) override {}
    QSharedPointer<QtNetworkProxyFactory> proxyFactory() override { return {}; }
    QList<QNetworkProxy> proxies(const QNetworkProxyQuery&, bool) override { return proxyList; }
    AbstractNetworkConsumersStats* consumersStats() override { return nullptr; }
    QSharedPointer<QAbstractNetworkCache> cache() override { return {}; }
    void setCache(QSharedPointer<QAbstractNetworkCache>) override {}
    void setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper>) override {}
};

// The module with every option that could reach beyond the machine off.
std::unique_ptr<BtDownloadsModule> btLocalModule(const QSharedPointer<AbstractNetworkAccessChief>& nac = {},
                                                 const QByteArray& state = {})
{
    // `state` is what an earlier module returned from state(). It goes in through the constructor,
    // before any option is set, so the options below win over it.
    auto module = std::make_unique<BtDownloadsModule>(state);
    if (nac)
        module->setNac(nac);
    for (const char* name : {"btEnableDht", "btEnableLsd", "btEnablePortForwarding", "btEnablePex"})
        module->setCustomOption(name, false);
    // With 0 no fixed port is asked for, so modules and test runs do not compete for one. A test
    // that needs the real number reads it from "btListenPort" once the session runs.
    module->setCustomOption("btSessionPort", 0);
    module->setCustomOption("btEnableUtp", false);
    QSignalSpy started(module.get(), &QtAbstractModule::initializeRunning);
    module->initialize(true);
    // Initialization can go on after initialize() has returned, so the module is handed over only
    // when it reports the end. The wait's result is not passed on: after 30 seconds the module is
    // returned as it is.
    btWaitFor([&] { return !module->isInitializeRunning(); });
    return module;
}

// Makes a download that is ready for doCommand. Without extra flags it goes on seeding once it is
// complete; the tests that need it to end by itself pass 0x10000.
std::unique_ptr<BtDownload> btNewDownload(BtDownloadsModule& module, const QUrl& url, const QString& folder,
                                          quint64 extraFlags = 0)
{
    // The cast is unchecked and relies on this module creating nothing but BtDownload objects. The
    // id is 1 for every download, also when a test has two of them in one module.
    std::unique_ptr<BtDownload> d(static_cast<BtDownload*>(module.createDownload(1, nullptr).release()));
    AbstractDownloadPersistentInfo info;
    info.source.url = url;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | extraFlags;
    d->setInfo(info);
    AbstractDownloadSettings settings;
    // Unfinished files carry this suffix: content/a.bin is content/a.bin.vltdownload until it gets
    // its final name. Tests that look for partial files spell it out and must follow a change
    // here.
    settings.partialDownloadFileSuffix = "vltdownload";
    d->setSettings(settings);
    return d;
}

// Hidden and system entries are listed too, so a stray dot file or a dangling link left by a
// refused torrent cannot go unseen. The paths begin with `folder` as it was given.
QStringList btAllEntries(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

// Qt Test calls the private slots one after the other, and a slot with a _data partner once per
// row. Each test builds its own module, servers and folders, so it can be run alone. Objects on
// the stack go in reverse order, which is why folders and servers are mostly declared before the
// module and the downloads using them.
class TestBtDownload : public QObject
{
    Q_OBJECT
private slots:
    void moduleLoadsThroughItsEntry()
    {
        // Loads the built library the way the application does, by file name and exported symbol,
        // so VLT_BIN_DIR must name the folder it lies in. The other tests use the classes
        // directly.
        QLibrary library(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadstorrent.so");
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        using Entry = AbstractDownloadModuleEntry* (*)(int);
        auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
        QVERIFY(entry);
        // The entry takes exactly one interface number: the neighbours 52 and 54 give null, and 53
        // gives the provider. Asking twice gives the same object, so a caller must not take it for
        // its own copy.
        QVERIFY(!entry(52));
        QVERIFY(!entry(54));
        AbstractDownloadsModulesProvider* provider = entry(53);
        QVERIFY(provider);
        QCOMPARE(static_cast<AbstractDownloadsModulesProvider*>(entry(53)), provider);
        QCOMPARE(provider->uniqueIds(), QList<QString>{"downloadstorrent"});
        QObject parent;
        QVERIFY(!provider->createModule("downloadsweb", QByteArray(), &parent));
        // A state that does not parse is ignored.
        auto module = provider->createModule("downloadstorrent", QByteArray("\x01garbage"), &parent);
        QVERIFY(module);
        QCOMPARE(module->uniqueId(), QStringLiteral("downloadstorrent"));
        QVERIFY(module->thirdPartyLibsInfos().value(0).displayName.contains("libtorrent"));
    }

    void supportedSources_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("supported");
        // Both magnet forms that pass spell the same 160 bits of a v1 info hash: 40 hex digits of
        // 4 bits, or 32 base32 characters of 5 bits.
        QTest::newRow("magnet v1") << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x" << true;
        QTest::newRow("magnet base32")
            << "magnet:?xt=urn:btih:MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U" << true;
        QTest::newRow("magnet no xt") << "magnet:?dn=name&tr=http://t/announce" << false;
        QTest::newRow("magnet bad xt") << "magnet:?xt=urn:btih:nothex" << false;
        QTest::newRow("magnet other urn") << "magnet:?xt=urn:sha1:0123456789abcdef0123456789abcdef01234567" << false;
        QTest::newRow("file torrent") << "file:///tmp/a b.torrent" << true;
        QTest::newRow("file upper case") << "file:///tmp/A.TORRENT" << true;
        QTest::newRow("file other") << "file:///tmp/a.txt" << false;
        // A web address is refused here even though it ends in .torrent. Such links come in
        // through a web download that has been queried first, as
        // takesOverWebDownloadsOfTorrentFiles shows.
        QTest::newRow("web torrent") << "http://h/a.torrent" << false;
        // This module has no blob store, so there is nothing to look the address up in.
        QTest::newRow("blob") << "blob:abc" << false;
    }
    void supportedSources()
    {
        QFETCH(QString, url);
        QFETCH(bool, supported);
        // Never initialized: judging a source needs neither a session nor the network.
        BtDownloadsModule module;
        QCOMPARE(module.supportedSource(QUrl(url)), supported);
        // The description is the second half of the contract: it is empty exactly when the source
        // is not supported, so a caller may use either to decide.
        QCOMPARE(module.sourceDescription(QUrl(url)).isEmpty(), !supported);
    }

    void badTorrentsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A sound info dictionary with one file of 100 bytes, from which a row can be broken in a
        // single place.
        const QByteArray one = multiFileInfo("t", {{{"a.bin"}, 100}});
        QTest::newRow("garbage") << QByteArray("not bencode at all");
        QTest::newRow("truncated") << handTorrent(one).left(40);
        // "d8:announce" takes 11 bytes and the announce string with its length prefix 30, so a cut
        // at 40 leaves that string one byte short of the 27 it promises.
        QTest::newRow("integer top") << QByteArray("i42e");
        QTest::newRow("list top") << QByteArray("l4:infoe");
        QTest::newRow("no info") << QByteArray("d8:announce3:abce");
        QTest::newRow("info not dict") << handTorrent("i1e");
        // Every list is closed again, so the bencoding itself is balanced. The parser has to come
        // back with an error instead of using up the stack on 5000 levels.
        QTest::newRow("deep nesting") << QByteArray(5000, 'l') + QByteArray(5000, 'e');
        // Has a length, a name and a piece length, but no "pieces" key.
        QTest::newRow("no pieces") << handTorrent("d6:lengthi100e4:name1:t12:piece lengthi16384ee");
        QTest::newRow("piece length 0")
            << handTorrent("d6:lengthi100e4:name1:t12:piece lengthi0e6:pieces" + pieceHashes(1) + "e");
        // multiFileInfo counts the -5 as 0 and still writes one piece hash, which leaves the
        // length as the thing that is wrong.
        QTest::newRow("negative length") << handTorrent(multiFileInfo("t", {{{"a.bin"}, -5}}));
        QTest::newRow("dot dot") << handTorrent(multiFileInfo("t", {{{"..", "evil"}, 100}}));
        QTest::newRow("dot") << handTorrent(multiFileInfo("t", {{{".", "x"}, 100}}));
        QTest::newRow("empty component") << handTorrent(multiFileInfo("t", {{{"", "x"}, 100}}));
        QTest::newRow("absolute") << handTorrent(multiFileInfo("t", {{{"/etc", "x"}, 100}}));
        QTest::newRow("slash inside") << handTorrent(multiFileInfo("t", {{{"a/../../x"}, 100}}));
        QTest::newRow("name dot dot") << handTorrent(multiFileInfo("..", {{{"x"}, 100}}));
        // A single-file torrent, where "name" is the file's own path and not a folder above it.
        // The check on names has to cover this form as well as the path lists.
        QTest::newRow("absolute name")
            << handTorrent("d6:lengthi100e4:name" + bstr("/tmp/evil") + "12:piece lengthi16384e6:pieces" +
                           pieceHashes(1) + "e");
        // The extra keys go into both file entries, so "link" and "x" are each declared a symbolic
        // link to ../../etc. Followed, such a link would lead out of the download folder although
        // the file's own path is harmless.
        QTest::newRow("symlink out")
            << handTorrent(multiFileInfo("t", {{{"link"}, 0}, {{"x"}, 100}},
                                         "4:attr1:l12:symlink pathl2:..2:..3:etce"));
        // The comment string alone is 11 * 1024 * 1024 = 11534336 bytes long, all of it inside the
        // info dictionary.
        QTest::newRow("too large") << handTorrent("d4:name1:t7:comment" + bstr(QByteArray(11 * 1024 * 1024, 'c')) +
                                                  "e");
    }
    // Feeds the same bytes to the parser alone and then to a whole download, which must both give
    // error 2. Someone who adds a check to the parser gets the second half for free by adding a
    // row.
    void badTorrentsAreRefused()
    {
        QFETCH(QByteArray, data);
        QtLtParsedTorrent parsed;
        AbstractError error;
        QVERIFY(!QtLtTorrentFileParser::parse(data, parsed, &error));
        QCOMPARE(error.category, std::string("QtLtSessionError"));
        QCOMPARE(error.code, 2);

        // The same through a download: nothing written, nothing left in the session.
        QTemporaryDir dir;
        btWriteFile(dir.filePath("in/bad.torrent"), data);
        auto module = btLocalModule();
        // Query and start must fail alike, which means that the torrent is judged before a folder
        // is made or a torrent is added. Each command gets a new download, so the second does not
        // see the first one's error.
        for (AbstractDownloadCommand cmd : {AdcQueryInfo, AdcStart}) {
            auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("in/bad.torrent")), dir.filePath("out"));
            QSignalSpy running(d.get(), &AbstractDownload::running);
            QVERIFY(btRun(*d, cmd));
            QCOMPARE(running.last().at(0).toBool(), false);
            QCOMPARE(d->lastError().category, std::string("QtLtSessionError"));
            QCOMPARE(d->lastError().code, 2);
            QVERIFY(d->info().files.isEmpty());
        }
        QCOMPARE(module->session()->torrentsCount(), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));
        // The complete listing is compared, so a leftover under any name would show, and not just
        // one in "out".
        QCOMPARE(btAllEntries(dir.path()), QStringList{dir.filePath("in")} << dir.filePath("in/bad.torrent"));
    }

    void namesAreSanitisedAndKeptApart()
    {
        // If the question mark were simply replaced by an underscore, the first two files would
        // both be top/a_b.txt and one would overwrite the other. The set below has three members
        // only if they were kept apart.
        const QByteArray t = handTorrent(multiFileInfo("top", {{{"a?b.txt"}, 10}, {{"a_b.txt"}, 10}, {{"c.txt"}, 5}}));
        QtLtParsedTorrent parsed;
        AbstractError error;
        QVERIFY2(QtLtTorrentFileParser::parse(t, parsed, &error), error.description.c_str());
        QCOMPARE(parsed.paths.size(), 3);
        QCOMPARE(QSet<QString>(parsed.paths.begin(), parsed.paths.end()).size(), 3);
        for (const QString& p : parsed.paths)
            QVERIFY2(p.startsWith("top/") && !p.contains('?'), qPrintable(p));
    }

    void importerHelperFillsRecords()
    {
        BtTestContent content(kPieceSize * 5 + 7, "http://127.0.0.1:1/announce");
        AbstractDownloadPersistentInfo base;
        base.moduleUid = "downloadstorrent";
        // Fields that are already in a record must survive the helper. The flags are compared
        // under this mask further down, so the helper may add bits but must not drop these.
        base.flags = 0x1050;
        base.resumeSupport = 1;
        base.createdBy = 3;
        base.title = "Kept title";

        // From the torrent file.
        AbstractDownloadPersistentInfo a = base;
        AbstractError error;
        QVERIFY(DownloadsTorrentExportedUtils::adjustBtDownloadInfo(a, QString(), content.torrent, QByteArray(), &error));
        QCOMPARE(a.files.size(), 3);
        QCOMPARE(a.files.at(0).path, QStringLiteral("content/a.bin"));
        QCOMPARE(a.files.at(0).size, kPieceSize * 5 + 7);
        QCOMPARE(a.rarelySet->guid, (AbstractDownloadGuid{1, 1, content.hash}));
        QCOMPARE(a.title, QStringLiteral("Kept title"));
        QCOMPARE(a.createdBy, 3);
        QVERIFY((a.flags & 0x1050) == 0x1050);
        QCOMPARE(a.resumeData.value("btTorrent").toByteArray(), content.torrent);

        // From resume data alone: the info dictionary inside it, priorities and pieces.
        lt::add_torrent_params atp;
        atp.ti = std::make_shared<lt::torrent_info>(
            lt::span<const char>(content.torrent.constData(), content.torrent.size()), lt::from_span);
        atp.info_hashes = atp.ti->info_hashes();
        atp.save_path = "/tmp";
        // One bit per piece, with only the first set. The helper has to turn this into downloaded
        // bytes per file, as no data is on the disk to look at.
        atp.have_pieces.resize(atp.ti->num_pieces(), false);
        atp.have_pieces.set_bit(lt::piece_index_t(0));
        // One entry per file in the torrent's order, a.bin, b.bin and empty.txt. They must come
        // out as 0, 10 and 20 on the record's own scale, with 0 for a file that is not wanted.
        atp.file_priorities = {lt::download_priority_t(0), lt::default_priority, lt::top_priority};
        const std::vector<char> buf = lt::write_resume_data_buf(atp);
        const QByteArray resume(buf.data(), qsizetype(buf.size()));
        AbstractDownloadPersistentInfo b = base;
        QVERIFY(DownloadsTorrentExportedUtils::adjustBtDownloadInfo(b, QString(), QByteArray(), resume, &error));
        QCOMPARE(b.files.size(), 3);
        QCOMPARE(b.rarelySet->guid.guid, content.hash);
        QCOMPARE(b.resumeData.value("btResume").toByteArray(), resume);
        // The one piece that is there lies in content/a.bin, whose priority is 0. Called with
        // false, the sum still counts it: 16384 bytes.
        QCOMPARE(b.bytesDownloaded(false), qint64(kPieceSize));
        QList<int> priorities;
        for (const auto& f : b.files)
            priorities << f.priority;
        QCOMPARE(priorities, (QList<int>{0, 10, 20}));

        // From a magnet link: guid, title and the link as the source.
        const QString magnet = "magnet:?xt=urn:btih:" + content.hash + "&dn=Named";
        AbstractDownloadPersistentInfo c = base;
        // The title is emptied because a title already in the record wins over the torrent's name,
        // as the first case shows. Only then can the link's "dn" value fill it.
        c.title.clear();
        QVERIFY(DownloadsTorrentExportedUtils::adjustBtDownloadInfo(c, magnet, QByteArray(), QByteArray(), &error));
        QCOMPARE(c.rarelySet->guid, (AbstractDownloadGuid{1, 1, content.hash}));
        QCOMPARE(c.title, QStringLiteral("Named"));
        QCOMPARE(c.source.url, QUrl(magnet));
        QCOMPARE(c.resumeData.value("btMagnet").toString(), magnet);

        // Nothing that parses.
        AbstractDownloadPersistentInfo d = base;
        AbstractError bad;
        // All three sources are given and none of them parses: a link without "xt", and two
        // strings that are no bencoding. The call fails as a whole and leaves the title as it was.
        QVERIFY(!DownloadsTorrentExportedUtils::adjustBtDownloadInfo(d, "magnet:?dn=x", "garbage", "junk", &bad));
        QCOMPARE(bad.category, std::string("QtLtSessionError"));
        QCOMPARE(bad.code, 2);
        QCOMPARE(d.title, QStringLiteral("Kept title"));
    }

    void downloadsByFileAndByMagnet()
    {
        WwwTestServer tracker;
        QList<int> peers;
        // The route is set before the torrent exists because the torrent contains the tracker's
        // address, and the seeder's port joins the list later.
        tracker.serveTracker("/announce", &peers);
        BtTestContent content(kPieceSize * 20 + 1000, tracker.url("/announce"));
        BtTestSeeder seeder;
        peers << seeder.port();
        seeder.seed(content.torrent, content.source.path());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
        auto module = btLocalModule();
        // As vlt runs: its own files private, the user's umask kept for downloads.
        ::umask(022);
        // Called after the umask is set, so that the 022 is there to be kept. The files are
        // expected as 0666 without 022, which is 0644, and the folders as 0777 without 022, which
        // is 0755. The umask stays changed for the tests that follow.
        QtUserFileMode::restrictProcess();

        // By .torrent file; seeding off, so it stops by itself when complete.
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("byfile"),
                               0x10000);

        QVERIFY(btRun(*d, AdcQueryInfo));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QCOMPARE(d->info().files.size(), 3);
        QCOMPARE(d->info().rarelySet->guid, (AbstractDownloadGuid{1, 1, content.hash}));
        QCOMPARE(d->info().moduleUid, QStringLiteral("downloadstorrent"));
        // A query reads the torrent but must leave the destination alone: the user may still
        // choose another folder or drop the download.
        QVERIFY(!QFileInfo::exists(dir.filePath("byfile")));
        bool sawPartial = false;
        // Watched during the run, because tmpPath is emptied when a file gets its final name and
        // the finished record no longer shows that it was ever partial.
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            const auto& f = d->info().files.at(0);
            sawPartial = sawPartial || (f.tmpPath == f.path + ".vltdownload" && !f.isComplete());
        });
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QVERIFY(sawPartial);
        QVERIFY(d->info().isFinished());
        QVERIFY(d->info().finishedTime.isValid());
        QVERIFY(content.sameFilesIn(dir.filePath("byfile")));
        for (const auto& f : d->info().files) {
            // An empty tmpPath says that the file lies under its final name, and the stat call
            // below then proves that it really does.
            QVERIFY(f.tmpPath.isEmpty());
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(dir.filePath("byfile/" + f.path)).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0644));
        }
        struct stat folder {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("byfile/content")).constData(), &folder), 0);
        QCOMPARE(folder.st_mode & 07777, mode_t(0755));
        QVERIFY(!QFileInfo::exists(dir.filePath("byfile/content/a.bin.vltdownload")));
        // The record keeps the torrent's exact bytes, so a later run does not need the .torrent
        // file any more.
        QCOMPARE(d->info().resumeData.value("btTorrent").toByteArray(), content.torrent);
        QVERIFY(!d->info().resumeData.value("btResume").toByteArray().isEmpty());
        // 20 * 16384 + 1000 for a.bin, 49275 for b.bin and 0 for the empty file make 377955 bytes.
        QCOMPARE(d->info().bytesDownloaded(true), content.size());

        // By magnet link with the seeder as known peer: the query fills the files.
        const QString magnet =
            QStringLiteral("magnet:?xt=urn:btih:%1&dn=content&x.pe=127.0.0.1:%2").arg(content.hash).arg(seeder.port());
        // The link names no tracker, and the module runs without DHT and local discovery, so the
        // x.pe address is the only way to find the seeder.
        auto m = btNewDownload(*module, QUrl(magnet), dir.filePath("bymagnet"), 0x10000);
        QVERIFY(btRun(*m, AdcQueryInfo));
        QVERIFY2(!m->lastError().isError(), m->lastError().description.c_str());
        QCOMPARE(m->info().files.size(), 3);
        QCOMPARE(m->info().title, QStringLiteral("content"));
        // Only checked for being there: a peer hands out just the info dictionary, so the bytes
        // cannot be expected to equal the original file with its announce address.
        QVERIFY(!m->info().resumeData.value("btTorrent").toByteArray().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("bymagnet")));
        // The query's empty files went with its own scratch folder.
        QVERIFY(!QFileInfo::exists(QDir::temp().filePath("content")));
        QCOMPARE(QDir::temp().entryList({"vlt-magnet-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY(btRun(*m, AdcStart));
        QVERIFY2(!m->lastError().isError(), m->lastError().description.c_str());
        QVERIFY(content.sameFilesIn(dir.filePath("bymagnet")));
        // Both downloads have ended with seeding off, and a download that ends takes its torrent
        // out of the session.
        QCOMPARE(module->session()->torrentsCount(), 0);
    }

    // The record says finished only once the files are on the disk, in the
    // order a power cut needs: libtorrent's cache, the files' data, their
    // final names, their folders. Many files share one flush of their file system.
    void finishedRecordWaitsForTheDisk_data()
    {
        QTest::addColumn<int>("smallFiles");
        QTest::addColumn<quint64>("dataFlushes");
        QTest::addColumn<quint64>("fileSystemFlushes");
        // out, out/content, out/content/sub (and out/content/many).
        QTest::addColumn<quint64>("folderFlushes");
        // The empty file has no data to flush.
        QTest::newRow("few files: each one's data") << 0 << quint64(2) << quint64(0) << quint64(3);
        // Ten small files beside a.bin and b.bin make twelve files with data, enough for one flush
        // of the whole file system to replace the single ones. The folder content/many is the
        // fourth to be flushed.
        QTest::newRow("many files: one syncfs") << 10 << quint64(0) << quint64(1) << quint64(4);
    }

    void finishedRecordWaitsForTheDisk()
    {
        QFETCH(int, smallFiles);
        QFETCH(quint64, dataFlushes);
        QFETCH(quint64, fileSystemFlushes);
        QFETCH(quint64, folderFlushes);
        BtSeededTorrent seeded(kPieceSize * 20 + 1000, 21, 0, smallFiles);
        const QTemporaryDir& dir = seeded.dir;
        // Declared before the download that uses it, and started before setWritersThread, since
        // the flushes queued there need a running event loop.
        QThread writers;
        writers.start();
        auto module = btLocalModule();
        TestLogCapture log;

        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"), 0x10000);
        d->setWritersThread(&writers);
        // The counters run for the whole process and are never reset here, so only differences
        // against this snapshot mean anything.
        const QtFileFlushes::Counts before = QtFileFlushes::counts();
        const auto since = [&before] {
            const QtFileFlushes::Counts now = QtFileFlushes::counts();
            return QtFileFlushes::Counts{now.data - before.data, now.folders - before.folders,
                                         now.fileSystems - before.fileSystems};
        };
        bool sawPartial = false;
        // Each snapshot is taken once, at the first change that shows the state. Later changes
        // would already include flushes that come after it, and an order could no longer be
        // proved.
        std::optional<QtFileFlushes::Counts> atFirstRename;
        std::optional<QtFileFlushes::Counts> atFinished;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            bool renamed = false;
            for (const auto& f : d->info().files) {
                sawPartial = sawPartial || !f.tmpPath.isEmpty();
                // Before the run tmpPath is empty too, so a rename counts only after a partial
                // name has been seen. Files of size 0 are left out because they have no data whose
                // flush they could wait for.
                renamed = renamed || (sawPartial && f.size > 0 && f.isComplete() && f.tmpPath.isEmpty());
            }
            if (renamed && !atFirstRename)
                atFirstRename = since();
            if (d->info().isFinished() && !atFinished)
                atFinished = since();
        });
        QVERIFY(btRun(*d, AdcStart));
        // A QThread must have finished before its object is destroyed. wait() also lets the pass
        // that is running come to its end before the counters are read again.
        writers.quit();
        writers.wait();
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QVERIFY(d->info().isFinished());
        QVERIFY(seeded.content.sameFilesIn(dir.filePath("out")));

        // Renamed once the data is on the disk, before any folder's flush.
        QVERIFY(sawPartial && atFirstRename);
        // At this moment the data must be on the disk and no folder flushed yet. A new name made
        // durable before the data could leave a file that looks complete and is not, after a power
        // cut.
        QCOMPARE(atFirstRename->data, dataFlushes);
        QCOMPARE(atFirstRename->fileSystems, fileSystemFlushes);
        QCOMPARE(atFirstRename->folders, quint64(0));
        // Finished once every folder is flushed too; one pass, nothing again.
        QVERIFY(atFinished);
        QCOMPARE(atFinished->data, dataFlushes);
        QCOMPARE(atFinished->fileSystems, fileSystemFlushes);
        QCOMPARE(atFinished->folders, folderFlushes);
        // Read after the run has ended and the thread is gone: the numbers still equal one pass,
        // so saving the finished record did not start a second one.
        QCOMPARE(since().data, dataFlushes);
        QCOMPARE(since().folders, folderFlushes);

        const QStringList lines = log.lines();
        // Gives the index of the first matching line, or -1. In the check below only the first
        // index is tested against 0, because each later one must be greater than the one before
        // and so cannot be -1.
        const auto lineOf = [&](const QString& part) {
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains(part))
                    return i;
            return qsizetype(-1);
        };
        const qsizetype cache = lineOf("]: cache flushed");
        const qsizetype batch = lineOf("[QtFileFlushBatch]: ");
        const qsizetype data = lineOf("]: data flushed");
        const qsizetype folders = lineOf("]: folders flushed");
        const qsizetype complete = lineOf("]: complete");
        QVERIFY2(cache >= 0 && batch > cache && data > batch && folders > data && complete > folders,
                 qPrintable(lines.join('\n')));
    }

    // The flushes wait in the writers thread, never in the download's: while
    // that thread is held, the download's goes on and its record waits.
    void flushesWaitInTheWritersThread()
    {
        BtSeededTorrent seeded(kPieceSize * 20 + 1000, 23);
        QThread writers;
        writers.start();
        // Starts with no permits, so the acquire queued below blocks its thread until the test
        // releases it.
        QSemaphore release;
        const auto holder = std::make_unique<QObject>();
        // A queued call runs in the thread its context object lives in. Moving the holder there is
        // what makes the blocking lambda stop the writers thread and not this one.
        holder->moveToThread(&writers);
        auto module = btLocalModule();
        TestLogCapture log;
        auto d = btNewDownload(*module, seeded.file(), seeded.dir.filePath("out"), 0x10000);
        d->setWritersThread(&writers);
        // Also when a check fails: a held thread cannot end.
        const auto unhold = qScopeGuard([&] {
            release.release();
            writers.quit();
            writers.wait();
        });
        bool held = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            // Starts as false while the file list is empty, since a loop over no files would
            // otherwise call the download complete.
            bool complete = !d->info().files.isEmpty();
            for (const auto& f : d->info().files)
                complete = complete && f.isComplete();
            // exchange() lets this happen once. A second acquire would find no permit after the
            // release further down and hold the thread again, and the download could not finish.
            if (complete && !std::exchange(held, true))
                QMetaObject::invokeMethod(holder.get(), [&release] { release.acquire(); }, Qt::QueuedConnection);
        });
        const QtFileFlushes::Counts before = QtFileFlushes::counts();
        // Given directly and not through btRun, which would wait for an end that cannot come while
        // the thread is held.
        d->doCommand(AdcStart);
        QVERIFY(btWaitFor([&] { return log.text().contains("]: cache flushed"); }));
        // A flush queued in this thread, and the batch pass it would queue, run before these.
        bool drained = false;
        QMetaObject::invokeMethod(this, [&] {
            QMetaObject::invokeMethod(this, [&] { drained = true; }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        QVERIFY(btWaitFor([&] { return drained; }));
        // No data flush was counted although this thread has worked off its queue, so the flush
        // waits in the held thread. The download is still running and unfinished, which shows that
        // its record waits too.
        QCOMPARE(QtFileFlushes::counts().data, before.data);
        QVERIFY(!d->info().isFinished());
        QVERIFY(d->isRunning());

        release.release();
        QVERIFY(btWaitFor([&] { return !d->isRunning(); }));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QVERIFY(d->info().isFinished());
        // One flush each for a.bin and sub/b.bin; the empty file has nothing to flush.
        QCOMPARE(QtFileFlushes::counts().data - before.data, quint64(2));
    }

    // A file that is not on the disk when its data is flushed (gone under
    // the download) is an error: the record stays unfinished, the names partial.
    void failedFlushLeavesTheRecordUnfinished()
    {
        BtSeededTorrent seeded(kPieceSize * 20 + 1000, 22);
        const QTemporaryDir& dir = seeded.dir;
        auto module = btLocalModule();
        TestLogCapture log;
        auto d = btNewDownload(*module, seeded.file(), dir.filePath("out"), 0x10000);
        // The partial name, because at the moment of removal the file must not have got its final
        // one yet.
        const QString gone = dir.filePath("out/content/sub/b.bin.vltdownload");
        // Every piece is written once the files say complete; the flush comes later.
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            for (const auto& f : d->info().files)
                if (f.path == "content/sub/b.bin" && f.isComplete() && QFile::exists(gone))
                    QFile::remove(gone);
        });
        // A run that ends with an error also ends, so true is expected here. The three checks that
        // follow tell the failure apart from a success.
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY(!QFile::exists(gone));
        QVERIFY(d->lastError().isError());
        QCOMPARE(d->lastError().category, std::string("QtFileError"));
        QVERIFY(!d->info().isFinished());
        // One missing file holds back the names of all: a.bin keeps its suffix as well, although
        // its own data is there. The empty file is exempt, having no data to wait for.
        for (const auto& f : d->info().files)
            QVERIFY2(f.size == 0 || !f.tmpPath.isEmpty(), qPrintable(f.path));
        QVERIFY(QFile::exists(dir.filePath("out/content/a.bin.vltdownload")));
        QVERIFY2(!log.text().contains("]: complete"), qPrintable(log.text()));
    }

    // A module that runs no torrent has no session (no threads, no listening
    // port, no announces); the first torrent starts it, and a run that starts
    // none hands back the state it was given.
    void sessionStartsWithTheFirstTorrent()
    {
        // Needs 3 * 16384 + 10 + 49275 bytes, about 96 KiB, so the real download in the middle of
        // this test is short.
        BtSeededTorrent seeded(kPieceSize * 3 + 10, 5);
        auto module = btLocalModule();
        QVERIFY(!module->session()->isStarted());
        QVERIFY(module->getCustomInfo("btListenPort").isNull());

        auto d = btNewDownload(*module, seeded.file(), seeded.dir.filePath("out"), 0x10000);
        // A .torrent file on the disk can be parsed without a session, so a query must not start
        // one.
        QVERIFY(btRun(*d, AdcQueryInfo));
        QVERIFY(!module->session()->isStarted());
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QVERIFY(seeded.content.sameFilesIn(seeded.dir.filePath("out")));
        QVERIFY(module->session()->isStarted());
        // The session opens its port in a thread of its own, so the number may come a little after
        // isStarted() turns true.
        QVERIFY(btWaitFor([&] { return module->getCustomInfo("btListenPort").toInt() > 0; }));
        // The download goes before the module is shut down, and the state is read after the
        // shutdown has ended, when the session has had its chance to save into it.
        d.reset();
        module->initialize(false);
        QVERIFY(btWaitFor([&] { return !module->isInitializeRunning(); }));
        const QByteArray saved = module->state();
        QVERIFY(saved.size() > 1);

        auto again = btLocalModule({}, saved);
        QVERIFY(!again->session()->isStarted());
        // The bytes must be the same before and after this module's shutdown. Were an empty state
        // returned because no session ran, every run without a torrent would lose what the earlier
        // ones had saved.
        QCOMPARE(again->state(), saved);
        again->initialize(false);
        QVERIFY(btWaitFor([&] { return !again->isInitializeRunning(); }));
        QCOMPARE(again->state(), saved);
    }

    // A remote user interface uploads its .torrent file: the store's entry is
    // the source, by type or by name, and its bytes end in the record.
    void blobSourcesAreReadFromTheStore()
    {
        BtTestContent content(kPieceSize * 2 + 10, "http://127.0.0.1:9/announce");
        auto store = QSharedPointer<ShortBlobUrlsManager>::create();
        auto module = btLocalModule();
        module->setShortBlobUrlsManager(store);
        // Three entries with the same bytes, told apart by what describes them: the first has only
        // the torrent type, the second only the name, in upper case, and the third neither. The
        // content itself is not looked at when a source is judged.
        const QString typed = store->makeBlobUrl("", content.torrent, "application/x-bittorrent");
        const QString named = store->makeBlobUrl("a b.TORRENT", content.torrent, "application/octet-stream");
        const QString other = store->makeBlobUrl("a.bin", content.torrent, "application/octet-stream");
        const struct
        {
            QString url;
            bool supported;
        } table[] = {{typed, true}, {named, true}, {other, false}, {"blob:a.torrent/1/999", false}};
        // The last row ends in .torrent but names no entry in the store. The name alone is not
        // enough; the entry has to exist.
        for (const auto& row : table)
            QVERIFY2(module->supportedSource(QUrl(row.url)) == row.supported, qPrintable(row.url));

        QTemporaryDir dir;
        auto d = btNewDownload(*module, QUrl(named), dir.filePath("byblob"), 0x10000);
        QVERIFY(btRun(*d, AdcQueryInfo));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QCOMPARE(d->info().files.size(), 3);
        QCOMPARE(d->info().source.url, QUrl(named));
        // The bytes are copied into the record during the query, so the download can go on after
        // the store has dropped its entry.
        QCOMPARE(d->info().resumeData.value("btTorrent").toByteArray(), content.torrent);
        // The entry stays: the record holds the bytes from now on.
        ShortBlobUrlsManager::Entry entry;
        QVERIFY(store->entry(named, entry));

        auto missing = btNewDownload(*module, QUrl("blob:gone.torrent/1/999"), dir.filePath("gone"), 0x10000);
        QVERIFY(!btRun(*missing, AdcQueryInfo) || missing->lastError().isError());
        // Code 4 stands here for a source whose bytes are not to be had, unlike the 2 of bytes
        // that are no torrent.
        QCOMPARE(missing->lastError().code, 4);
        QCOMPARE(QString::fromStdString(missing->lastError().category), "QtLtSessionError");
    }

    void stopsAndResumesFromItsRecord()
    {
        // The content is 1638405 + 49275 = 1687680 bytes. At 400 KiB/s it takes about four
        // seconds, which leaves time to stop the download in the middle.
        BtSeededTorrent seeded(kPieceSize * 100 + 5, 7, 400 * 1024);
        const BtTestContent& content = seeded.content;
        lt::torrent_handle& seeding = seeded.seeding;
        const QTemporaryDir& dir = seeded.dir;
        auto module = btLocalModule();

        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"), 0x10000);
        QSignalSpy running(d.get(), &AbstractDownload::running);
        d->doCommand(AdcStart);
        QVERIFY(btWaitFor([&] { return d->info().bytesDownloaded(true) > content.size() / 5; }));
        // Makes sure that the stop below hits an unfinished download. If the whole content had
        // come already, the resume would prove nothing.
        QVERIFY(d->info().bytesDownloaded(true) < content.size());
        QVERIFY(btRun(*d, AdcStop));
        QCOMPARE(running.last().at(0).toBool(), false);
        // A stop by command is reported as an error of its own, so a stopped download can be told
        // from one that ended by itself.
        QCOMPARE(d->lastError().category, std::string("GenericError"));
        QCOMPARE(d->lastError().code, 4);
        QVERIFY(!d->info().resumeData.value("btResume").toByteArray().isEmpty());
        QVERIFY(!d->info().isFinished());
        // Links under /proc/self/fd show resolved paths, so the folder must be in canonical form
        // to match. The slash at the end keeps a neighbour whose name merely begins with "out"
        // from matching.
        const QString root = QDir(dir.filePath("out")).canonicalPath() + "/";
        // After the stop no descriptor may point into the folder, or the user could not freely
        // move or delete the files, and a file deleted would keep its space.
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
            QVERIFY2(!fd.symLinkTarget().startsWith(root), qPrintable(fd.symLinkTarget()));

        // As after a restart: a new object from the stored key/value form.
        seeding.set_upload_limit(0);
        // Goes through the form that is stored, so a field that toVariantHash or its counterpart
        // loses would break the resume here.
        const AbstractDownloadPersistentInfo stored = persistentInfoFromVariantHash(toVariantHash(d->info()));
        d.reset();
        std::unique_ptr<BtDownload> again(static_cast<BtDownload*>(module->createDownload(1, nullptr).release()));
        QVERIFY(again->setInfo(stored));
        // The suffix must be that of the first run, as the partial files are on the disk under it.
        again->setSettings(AbstractDownloadSettings{"vltdownload", false, DefrRename});
        QVERIFY(btRun(*again, AdcStart));
        QVERIFY2(!again->lastError().isError(), again->lastError().description.c_str());
        QVERIFY(again->info().isFinished());
        QVERIFY(content.sameFilesIn(dir.filePath("out")));
        // Counts what the seeder sent in both runs together. With 8 pieces of slack the bound is
        // 1687680 + 131072 = 1818752 bytes; fetching the first fifth a second time would add
        // 337536 and exceed it.
        const qint64 uploaded = seeding.status().total_payload_upload;
        QVERIFY2(uploaded <= content.size() + 8 * kPieceSize, qPrintable(QString::number(uploaded)));
    }

    void seedsWhenAskedAndStopsWhenNot()
    {
        WwwTestServer tracker;
        QList<int> peers;
        tracker.serveTracker("/announce", &peers);
        BtTestContent content(kPieceSize * 10 + 3, tracker.url("/announce"), 11);
        BtTestSeeder seeder;
        peers << seeder.port();
        lt::torrent_handle first = seeder.seed(content.torrent, content.source.path());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
        auto module = btLocalModule();
        // No 0x10000 this time, so there is a task left after the last byte, and the download is
        // finished and still running at once.
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"));
        QVERIFY(d->info().hasPostFinishedTasks());
        d->doCommand(AdcStart);
        QVERIFY(btWaitFor([&] { return d->info().isFinished(); }));
        QVERIFY(d->isRunning());
        QVERIFY(!module->getCustomInfo("btListenPort").isNull());
        const int listenPort = module->getCustomInfo("btListenPort").toInt();
        QVERIFY(listenPort > 0);

        // The first seeder leaves; a third session fetches from the module only,
        // slowly enough to see the upload task.
        NetworkUsageSettings usage;
        // The content has 163843 + 49275 = 213118 bytes, so at 80 KiB/s the upload lasts about 2.6
        // seconds. Unlimited, it could be over between two looks at currentTasks().
        usage.maxUploadSpeed = 80 * 1024;
        d->setNetworkUsageSettings(usage);
        // With the only other source gone, a complete copy in the third session can have come from
        // nowhere but the module.
        seeder.session->remove_torrent(first);
        QTemporaryDir thirdDir; // outlives the session that writes into it
        BtTestSeeder third;
        lt::settings_pack tcpOnly;
        // The module runs with uTP switched off, so this session is told to dial by TCP alone
        // instead of trying a protocol that nobody answers.
        tcpOnly.set_bool(lt::settings_pack::enable_outgoing_utp, false);
        third.session->apply_settings(tcpOnly);
        lt::add_torrent_params atp;
        atp.ti = std::make_shared<lt::torrent_info>(
            lt::span<const char>(content.torrent.constData(), content.torrent.size()), lt::from_span);
        atp.save_path = thirdDir.path().toStdString();
        atp.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        atp.trackers.clear();
        // Dials the module's port directly. The connection is then an incoming one for the module,
        // which shows that its listening port works.
        atp.peers.push_back({boost::asio::ip::make_address("127.0.0.1"), quint16(listenPort)});
        lt::torrent_handle h = third.session->add_torrent(std::move(atp));
        bool sawUpload = false;
        QVERIFY(btWaitFor([&] {
            // The task is gone once the upload ends, so it has to be caught while waiting. Bit 2
            // of currentTasks() is the upload.
            sawUpload = sawUpload || (d->currentTasks() & 2);
            return h.status().is_seeding;
        }));
        QVERIFY(content.sameFilesIn(thirdDir.path()));
        // The uploaded bytes reach the record with a delay, later than the third session knows
        // that it is complete, so the counter is waited for and not read once.
        QVERIFY(btWaitFor([&] { return d->info().tbu2c >= content.size(); }));
        QVERIFY(sawUpload);
        QVERIFY(d->isRunning());

        // Disabling post-finished tasks stops it without error.
        AbstractDownloadPersistentInfo change = d->info();
        change.flags = 0x10000;
        // BfumAdd adds the given bits to the flags the record has and leaves the others as they
        // are. The change must take effect on a running download.
        QVERIFY(d->updateInfoFields(change, AbstractDownloadPersistentInfo::Flags, BfumAdd));
        QVERIFY(btWaitFor([&] { return !d->isRunning(); }));
        // Unlike AdcStop, which leaves an error behind, this is an ordinary end.
        QVERIFY(!d->lastError().isError());
    }

    void takesOverWebDownloadsOfTorrentFiles()
    {
        WwwTestServer web;
        BtTestContent content(kPieceSize * 2, "http://127.0.0.1:1/announce", 3);
        // The lambda holds `content` by reference, so the content must live while the server
        // answers.
        web.route("/t/file.torrent", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-bittorrent")));
            r.body = content.torrent;
            return r;
        });
        web.route("/page.html", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            r.body = "<html><body>not a torrent</body></html>";
            return r;
        });
        auto factory = QSharedPointer<BtTestFactory>::create();
        auto module = btLocalModule();
        // Without a factory the module has no means to make the web download that fetches the
        // torrent's bytes.
        module->setDownloadsFactory(factory);

        // The number is the expected error code, with 0 for success: 3 for a page the server does
        // not have, and 2 for one that arrives but is no torrent.
        const QList<QPair<QByteArray, int>> cases = {{"/t/file.torrent", 0}, {"/t/missing.torrent", 3},
                                                    {"/page.html", 2}};
        for (const auto& [path, code] : cases) {
            auto source = QSharedPointer<WwwDownload>::create(1);
            AbstractDownloadPersistentInfo rec;
            rec.source.url = QUrl(QString::fromLatin1(web.url(path)));
            source->setInfo(rec);
            // The web download only has to end. For the missing page it ends with an error, and
            // the torrent download set up from it must still report a failure of its own.
            QVERIFY(btRun(*source, AdcQueryInfo));
            if (code == 0)
                QVERIFY(module->supportedSource(source.data()));
            // Created without an address: setupBySourceDownload takes it over from the web
            // download, and the line after the call checks that.
            auto d = btNewDownload(*module, QUrl(), QString());
            QVERIFY(d->setupBySourceDownload(source));
            QCOMPARE(d->info().source.url, rec.source.url);
            QVERIFY(btRun(*d, AdcQueryInfo));
            if (code == 0) {
                QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
                QCOMPARE(d->info().files.size(), 3);
                QCOMPARE(d->info().rarelySet->guid.guid, content.hash);
            } else {
                QCOMPARE(d->lastError().category, std::string("QtLtSessionError"));
                QCOMPARE(d->lastError().code, code);
            }
        }
    }

    // A candidate fetch of a slow resource: what is no torrent is refused at its
    // first bytes instead of after the whole resource; a slow torrent still comes whole.
    void slowResourcesAreJudgedByTheirFirstBytes()
    {
        WwwTestServer web;
        BtTestContent content(kPieceSize * 2, "http://127.0.0.1:1/announce", 4);
        // 16 KB/s: the whole 4 MiB would take more than four minutes.
        web.serveFile("/slow.bin", QByteArray(4 * 1024 * 1024, 'v'), 160);
        web.serveFile("/slow/file.torrent", content.torrent, 2);
        auto factory = QSharedPointer<BtTestFactory>::create();
        auto module = btLocalModule();
        module->setDownloadsFactory(factory);

        const QList<QPair<QByteArray, int>> cases = {{"/slow.bin", 2}, {"/slow/file.torrent", 0}};
        for (const auto& [path, code] : cases) {
            auto d = btNewDownload(*module, QUrl(QString::fromLatin1(web.url(path))), QString());
            // A minute is enough for the first bytes of either file, but not for 4 MiB at 16 KB/s.
            // The first case can therefore end in time only if the fetch is broken off early.
            QVERIFY(btRun(*d, AdcQueryInfo, 60000));
            if (code == 0) {
                QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
                QCOMPARE(d->info().rarelySet->guid.guid, content.hash);
            } else {
                QCOMPARE(d->lastError().category, std::string("QtLtSessionError"));
                QCOMPARE(d->lastError().code, code);
            }
        }
    }

    // The chief's proxy carries the tracker's requests (the announce names a
    // port nobody listens on); peers still connect directly. A change of the
    // chief's settings reaches the running session. The first download's
    // farewells (completed, stopped) may reach the server after the change,
    // sent before it: they are not counted.
    void trackersGoThroughTheChiefsProxy()
    {
        WwwTestServer proxy;
        QList<int> peers;
        int proxied = 0;
        int direct = 0;
        // Takes requests both ways, as a proxy and as an ordinary server, and counts them apart,
        // so an announce that goes past the proxy would be seen and not just missed.
        proxy.route("/announce", [&](const WwwTestServer::Request& r) {
            if (!r.path.contains("event=completed") && !r.path.contains("event=stopped"))
                (r.proxied ? proxied : direct) += 1;
            QByteArray list;
            for (int port : std::as_const(peers))
                list += QByteArray::fromHex("7f000001") + char((port >> 8) & 0xff) + char(port & 0xff);
            WwwTestServer::Response resp;
            resp.body = "d8:intervali30e5:peers" + QByteArray::number(list.size()) + ':' + list + "e";
            return resp;
        });
        BtTestContent content(kPieceSize * 8 + 1, "http://127.0.0.1:1/announce", 21);
        BtTestSeeder seeder;
        peers << seeder.port();
        seeder.seed(content.torrent, content.source.path());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
        auto chief = QSharedPointer<BtTestChief>::create();
        const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
        chief->proxyList = {QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(), quint16(proxyUrl.port()))};
        // The chief is given to the module before it is initialized, so the proxy is already known
        // when the first torrent starts the session.
        auto module = btLocalModule(chief);

        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"), 0x10000);
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QVERIFY(content.sameFilesIn(dir.filePath("out")));
        QVERIFY(proxied > 0);
        QCOMPARE(direct, 0);
        // Only GET is expected: the proxy fetches the announce itself and is not asked with
        // CONNECT to open a tunnel.
        for (const auto& r : proxy.requests())
            QVERIFY2(r.method == "GET", r.method.constData());

        // Without a proxy the dead announce finds no peer.
        chief->proxyList = {QNetworkProxy(QNetworkProxy::NoProxy)};
        // The module has no other way to learn of the new list.
        emit chief->proxySettingsChanged();
        const int before = proxied;
        auto again = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("again"),
                                   0x10000);
        again->doCommand(AdcStart);
        // Something that must not happen gives no signal to wait for, so the test lets a fixed
        // time pass and then looks at the counter.
        QTest::qWait(3000);
        QCOMPARE(proxied, before);
        QVERIFY(!again->info().isFinished());
        // This download has found no peer and would go on looking, so it has to be stopped.
        QVERIFY(btRun(*again, AdcStop));
    }

    // A web seed on a host nobody listens on: only through the proxy does it
    // answer. libtorrent sends web seeds through the proxy with the peers only.
    void webSeedsGoThroughTheChiefsProxy()
    {
        QTemporaryDir source;
        const QByteArray data = btRandomBytes(kPieceSize * 6 + 99, 31);
        btWriteFile(source.filePath("w.bin"), data);
        lt::file_storage fs;
        lt::add_files(fs, source.filePath("w.bin").toStdString());
        lt::create_torrent ct(fs, kPieceSize, lt::create_torrent::v1_only);
        // The torrent has this address and no tracker, and no seeder is started, so the web seed
        // is its only source. Port 1 has no listener, which makes a direct fetch fail.
        ct.add_url_seed("http://127.0.0.1:1/seed/w.bin");
        lt::set_piece_hashes(ct, source.path().toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("w.torrent"), QByteArray(buf.data(), qsizetype(buf.size())));
        WwwTestServer proxy;
        proxy.serveFile("/seed/w.bin", data);
        auto chief = QSharedPointer<BtTestChief>::create();
        const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
        chief->proxyList = {QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(), quint16(proxyUrl.port()))};
        auto module = btLocalModule(chief);
        // Needed for the proxy to carry the web seed. It is set after initialization but before
        // the first torrent, and so before the session starts.
        module->setCustomOption("btProxyPeerConnections", true);
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("w.torrent")), dir.filePath("out"), 0x10000);
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QFile got(dir.filePath("out/w.bin"));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), data);
        QVERIFY(!proxy.requests().isEmpty());
        // Every request has to be one made to a proxy, so nothing has reached this server by its
        // own address.
        for (const auto& r : proxy.requests())
            QVERIFY(r.proxied);
    }

    // The torrent's file times, when the settings take them from the source.
    void fileTimesComeFromTheTorrent_data()
    {
        QTest::addColumn<bool>("takeTimes");
        QTest::newRow("taken") << true;
        QTest::newRow("left") << false;
    }
    void fileTimesComeFromTheTorrent()
    {
        // Both rows use the same torrent, which does carry times, so only the setting can make the
        // difference.
        QFETCH(bool, takeTimes);
        QTemporaryDir source;
        // Whole seconds, because that is how a torrent stores a time. With a fraction the
        // comparison at the end could never be equal.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(978307200); // 2001-01-01
        btWriteFile(source.filePath("c/a.bin"), btRandomBytes(kPieceSize * 3 + 7, 3));
        btWriteFile(source.filePath("c/b.txt"), "short");
        for (const char* name : {"c/a.bin", "c/b.txt"}) {
            QFile f(source.filePath(name));
            // Setting a time needs an open file, and ReadWrite, unlike WriteOnly, leaves the
            // content in place.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        lt::file_storage fs;
        // The flag is given twice for two steps: here the times are read from the files, and in
        // create_torrent below they are written into the torrent.
        lt::add_files(fs, source.filePath("c").toStdString(), lt::create_torrent::modification_time);
        lt::create_torrent ct(fs, kPieceSize, lt::create_torrent::v1_only | lt::create_torrent::modification_time);
        WwwTestServer tracker;
        QList<int> peers;
        tracker.serveTracker("/announce", &peers);
        ct.add_tracker(tracker.url("/announce").toStdString());
        lt::set_piece_hashes(ct, source.path().toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        const QByteArray torrent(buf.data(), qsizetype(buf.size()));
        BtTestSeeder seeder;
        peers << seeder.port();
        seeder.seed(torrent, source.path());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), torrent);
        auto module = btLocalModule();
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"), 0x10000);
        AbstractDownloadSettings settings;
        settings.partialDownloadFileSuffix = "vltdownload";
        settings.takeLastModifiedDateFromServer = takeTimes;
        // Replaces the settings made by btNewDownload as a whole, so the partial suffix has to be
        // repeated.
        d->setSettings(settings);
        QVERIFY(btRun(*d, AdcStart));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        for (const char* name : {"out/c/a.bin", "out/c/b.txt"}) {
            const QDateTime got = QFileInfo(dir.filePath(name)).lastModified();
            // With the setting off, the files must have some other time, that of their writing.
            // Without this row the test could not tell a setting that is ignored from one that
            // works.
            QVERIFY2((got == when) == takeTimes, qPrintable(got.toString(Qt::ISODate)));
        }
    }

    // Play as soon as possible: the largest media file's first 2 MiB and last
    // piece come before the rest, and the download says when it can play.
    void mediaPlaysBeforeTheRestComes()
    {
        QTemporaryDir source;
        const qint64 movie = 3 * 1024 * 1024 + 100;
        // Comes first in the torrent's order and is larger than the movie but is no media file. A
        // download in plain order would fetch its 4 MiB before the movie, and the choice must not
        // go by size alone.
        btWriteFile(source.filePath("c/a-extra.bin"), btRandomBytes(4 * 1024 * 1024, 4));
        btWriteFile(source.filePath("c/movie.mp4"), btRandomBytes(movie, 5));
        // A media file as well, but smaller than the movie, so it must not be the one that is
        // announced.
        btWriteFile(source.filePath("c/short.mp3"), btRandomBytes(200 * 1024, 6));
        lt::file_storage fs;
        lt::add_files(fs, source.filePath("c").toStdString());
        lt::create_torrent ct(fs, kPieceSize, lt::create_torrent::v1_only);
        WwwTestServer tracker;
        QList<int> peers;
        tracker.serveTracker("/announce", &peers);
        ct.add_tracker(tracker.url("/announce").toStdString());
        lt::set_piece_hashes(ct, source.path().toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        const QByteArray torrent(buf.data(), qsizetype(buf.size()));
        BtTestSeeder seeder;
        peers << seeder.port();
        // At 1 MiB/s the 7.2 MiB take about seven seconds, so the signal comes clearly before the
        // end.
        lt::torrent_handle seeding = seeder.seed(torrent, source.path(), 1024 * 1024);
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), torrent);
        auto module = btLocalModule();
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"),
                               0x10000 | AbstractDownloadPersistentInfo::FlagEnableMediaDownloadToPlayAsap);
        QVERIFY(btRun(*d, AdcQueryInfo));
        // The signal carries an index into the record's files, so the movie's place is looked up
        // by its name and not assumed.
        int movieIndex = -1;
        for (int i = 0; i < d->info().files.size(); ++i)
            if (d->info().files.at(i).path.endsWith("movie.mp4"))
                movieIndex = i;
        QVERIFY(movieIndex >= 0);
        QList<int> ready;
        qint64 doneWhenReady = -1;
        connect(d.get(), &AbstractDownload::mediaReadyToPlay, this, [&](int index) {
            ready << index;
            // Taken inside the signal, since by the time the waiting test looks more data will
            // have come.
            doneWhenReady = d->info().bytesDownloaded(true);
        });
        d->doCommand(AdcStart);
        QTRY_VERIFY2_WITH_TIMEOUT(!ready.isEmpty(), "never ready", 30000);
        // Exactly one index, the movie's; the count is checked again after the end, so completing
        // the file must not announce it a second time.
        QCOMPARE(ready, QList<int>{movieIndex});
        QVERIFY(d->info().files.at(movieIndex).flags & AbstractDownloadFileInfo::FileMediaReadyToPlay);
        // The head and tail of the movie (about 2.5 MiB with the status's delay),
        // not the extra file before it (6 MiB).
        QVERIFY2(doneWhenReady < 4 * 1024 * 1024, qPrintable(QString::number(doneWhenReady)));
        seeding.set_upload_limit(0);
        QVERIFY(btWaitFor([&] { return !d->isRunning(); }));
        QVERIFY2(!d->lastError().isError(), d->lastError().description.c_str());
        QCOMPARE(ready.size(), 1);
        QFile played(dir.filePath("out/c/movie.mp4"));
        QVERIFY(played.open(QIODevice::ReadOnly));
        // The same size and seed give the movie's bytes again. Pieces fetched out of order must
        // still have landed in their places.
        QCOMPARE(played.readAll(), btRandomBytes(movie, 5));
    }

    void unwritableFolderIsASystemError()
    {
        BtTestContent content(kPieceSize, "http://127.0.0.1:1/announce", 5);
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
        // An ordinary file where the path needs a folder. Nobody can create "sub" below it, not
        // even root, for whom a folder without write permission would be no obstacle.
        btWriteFile(dir.filePath("plainfile"), "x");
        auto module = btLocalModule();
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("plainfile/sub"));
        QVERIFY(btRun(*d, AdcStart));
        QCOMPARE(d->lastError().category, std::string("lt::system"));
        // The message has to name the folder, so that the user can see which path the system
        // refused.
        QVERIFY(QString::fromStdString(d->lastError().description).contains(dir.filePath("plainfile/sub")));
        QCOMPARE(module->session()->torrentsCount(), 0);
    }

    // A write the system refuses in the writing thread (past the process's
    // file size limit) stops the download with the system's error; it never
    // finishes.
    void refusedWritesStopTheDownload()
    {
        WwwTestServer tracker;
        QList<int> peers;
        tracker.serveTracker("/announce", &peers);
        // a.bin has 40 * 16384 = 655360 bytes and will pass the limit set below, while sub/b.bin
        // with 49275 stays under it.
        BtTestContent content(kPieceSize * 40, tracker.url("/announce"), 6);
        BtTestSeeder seeder;
        peers << seeder.port();
        seeder.seed(content.torrent, content.source.path());
        QTemporaryDir dir;
        btWriteFile(dir.filePath("x.torrent"), content.torrent);
        auto module = btLocalModule();
        auto d = btNewDownload(*module, QUrl::fromLocalFile(dir.filePath("x.torrent")), dir.filePath("out"),
                               0x10000);
        struct rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write fails with EFBIG instead, which is the error the download has to report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        // 8 * 16384 = 131072 bytes per file, for every thread of the process. Only the soft limit
        // is lowered, so the process may raise it again by itself.
        small.rlim_cur = kPieceSize * 8;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked after the limit and the handler are restored. A QVERIFY
        // here would return on failure and leave both changed for whatever runs later.
        const bool ended = btRun(*d, AdcStart);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(ended);
        QCOMPARE(d->lastError().category, std::string("lt::generic"));
        QCOMPARE(d->lastError().code, EFBIG);
        // The file is named by its full path, and the error code is the system's own number,
        // passed through unchanged.
        QVERIFY2(QString::fromStdString(d->lastError().description).contains(dir.filePath("out/content/a.bin")),
                 d->lastError().description.c_str());
        QVERIFY(!d->info().isFinished());
    }
};

// Creates a QCoreApplication and no window system connection, so the tests run without a display
// but still have the event loop they need. The moc file is included because the class with
// Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBtDownload)
#include "tst_btdownload.moc"
