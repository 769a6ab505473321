/*
 * Checks that vlt downloads a torrent from a seeder on the same machine, once directly and once
 * with an HTTP proxy set. Each test builds the torrent from one shared payload file, adds the
 * seeder's port to the list its tracker gives out, and only then starts a fresh user's vlt and
 * hands it the .torrent file. The result is judged by vlt's stored downloads, the bytes on disk
 * and the requests the test's server received. The proxy test also hands over a web URL, so that
 * both kinds of traffic are seen to take the same way.
 */
#include <QtTest>

#include "bttestseeder.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <memory>
#include <unistd.h>

namespace {

constexpr int TorrentStartMs = 120000;
constexpr int TorrentDownloadMs = 180000;
// 64 << 20 is 67108864 bytes, 64 MiB.
constexpr qint64 E2eTorrentSize = 64 << 20;

// One file of the torrent, announced at `announce`.
QByteArray e2eMakeTorrent(const QString& folder, const QString& name, const QByteArray& announce)
{
    // The file must already be on disk with its final content, because libtorrent reads its size
    // and its piece hashes from there.
    lt::file_storage fs;
    lt::add_files(fs, (folder + QLatin1Char('/') + name).toStdString());
    // A piece size of 0 lets libtorrent choose one to suit the total size.
    lt::create_torrent ct(fs, 0, lt::create_torrent::v1_only);
    ct.add_tracker(announce.toStdString());
    // This takes the folder that holds the file, not the file itself, since the torrent stores
    // names relative to it. It must come before generate(), which writes the hashes into the
    // torrent.
    lt::set_piece_hashes(ct, folder.toStdString());
    std::vector<char> buf;
    lt::bencode(std::back_inserter(buf), ct.generate());
    return QByteArray(buf.data(), qsizetype(buf.size()));
}

bool e2eWrite(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only if the whole of `data` was accepted; a short write counts as failure. The file is
    // closed on return, so a caller can have it read at once.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Text for failure messages, such as "GET /web.bin (proxied)".
QString e2eRequestsText(const WwwTestServer& server)
{
    QStringList out;
    for (const WwwTestServer::Request& r : server.requests())
        out << QStringLiteral("%1 %2%3").arg(QString::fromLatin1(r.method), QString::fromLatin1(r.path),
                                            r.proxied ? QStringLiteral(" (proxied)") : QString());
    return out.join(QLatin1String(", "));
}

// The TCP ports on which the process listens, IPv4 or IPv6.
QList<int> e2eListenPorts(qint64 pid)
{
    // First the process's open descriptors give the inode numbers of its sockets, then the
    // kernel's TCP tables tell which of these listen. Both steps are needed: the tables cover the
    // whole network namespace, not just this process.
    QSet<QByteArray> sockets;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The descriptors of sockets are links to no real path, which QDir lists only with the System
    // filter.
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files)) {
        char target[64] = {};
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target, sizeof target - 1);
        // readlink() adds no terminating zero and returns -1 on failure, for instance when the
        // descriptor was closed meanwhile. The length is therefore given, and a failure makes an
        // empty link that is skipped.
        const QByteArray link(target, n > 0 ? int(n) : 0);
        // "socket:[12345]" has 14 characters; 5 of them, from position 8, are the inode "12345".
        if (link.startsWith("socket:["))
            sockets.insert(link.mid(8, link.size() - 9));
    }
    QList<int> ports;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        // A machine without IPv6 has no tcp6 table; that is no error.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first row holds the column titles.
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> f = file.readLine().simplified().split(' ');
            // Field 3 is the state, where 0A means listening, and field 9 is the inode. The size
            // check comes first, so that a short row is not read past its end.
            if (f.size() < 10 || f.at(3) != "0A" || !sockets.contains(f.at(9)))
                continue;
            // The address is in hex with the port after the last colon: 1AE1 becomes 6881.
            ports << f.at(1).split(':').last().toInt(nullptr, 16);
        }
    }
    return ports;
}

// Off, so that vlt sends nothing beyond the machine; the tracker is the only way to peers.
const QList<QPair<QString, QString>> E2eLocalTorrentSettings = {{QStringLiteral("BtEnableDht"), QStringLiteral("0")},
                                                                {QStringLiteral("BtEnableLsd"), QStringLiteral("0")},
                                                                {QStringLiteral("BtEnablePortForwarding"),
                                                                 QStringLiteral("0")},
                                                                {QStringLiteral("BtEnablePex"), QStringLiteral("0")}};

} // namespace

// A user hands vlt a .torrent file; its peer is a seeder on loopback found
// through a loopback tracker, directly or through the user's HTTP proxy.
class TestE2eTorrent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void torrentFromALoopbackSeederArrivesWhole();
    void trackerAndWebGoThroughTheProxy();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    // The folder is removed with the test object, so the payload in it can serve as the seeder's
    // source in both tests.
    QTemporaryDir m_source;
    QByteArray m_payload;
};

void TestE2eTorrent::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_payload = e2ePayload(E2eTorrentSize, 82);
    QVERIFY(e2eWrite(m_source.filePath(QStringLiteral("big.bin")), m_payload));
}

void TestE2eTorrent::torrentFromALoopbackSeederArrivesWhole()
{
    WwwTestServer tracker;
    QList<int> peers;
    tracker.serveTracker("/announce", &peers);
    const QByteArray torrent = e2eMakeTorrent(m_source.path(), QStringLiteral("big.bin"), tracker.url("/announce"));
    BtTestSeeder seeder;
    // The tracker holds a pointer to `peers`, so a port added after serveTracker() still counts.
    // It has to be there before vlt announces, as vlt has no other way to the seeder.
    peers << seeder.port();
    seeder.seed(torrent, m_source.path());

    E2eUser user(*m_desktop);
    QVERIFY(user.storeSettings(E2eLocalTorrentSettings));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, TorrentStartMs), qPrintable(user.logTail()));
    // No torrent yet, so no torrent session: the port for peers opens with the first torrent.
    const QList<int> portsBefore = e2eListenPorts(vlt->processId());
    const QString file = user.path(QStringLiteral("big.torrent"));
    QVERIFY(e2eWrite(file, torrent));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), file}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Exactly one row is required, so a torrent that was listed twice would not pass.
    const auto completed = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        return rows.size() == 1 && rows.first().completed();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(completed(), qPrintable(user.logTail()), TorrentDownloadMs);
    const E2eDownloadRow row = user.downloads().first();
    QCOMPARE(row.moduleUid, QStringLiteral("downloadstorrent"));
    QCOMPARE(row.errorCode, 0);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/big.bin"), m_payload));
    QList<int> peerPorts = e2eListenPorts(vlt->processId());
    // What remains are the ports opened since the torrent was handed over.
    peerPorts.removeIf([&](int port) { return portsBefore.contains(port); });
    QVERIFY2(!peerPorts.isEmpty(), qPrintable(QStringLiteral("listening before the torrent: %1").arg(portsBefore.size())));
    // Found through the tracker, asked directly: no proxy is set.
    const QList<WwwTestServer::Request> announces = tracker.requests();
    // Without this check the loop below would pass on an empty list.
    QVERIFY2(!announces.isEmpty(), "vlt announced to the torrent's tracker");
    for (const WwwTestServer::Request& r : announces)
        QVERIFY2(!r.proxied && r.path.startsWith("/announce"), qPrintable(e2eRequestsText(tracker)));
    QVERIFY(e2eTerminate(*vlt));
}

// The announce and the web file name a port nobody listens on: only the
// user's proxy reaches them. Peers still connect directly.
void TestE2eTorrent::trackerAndWebGoThroughTheProxy()
{
    // The same kind of server plays the proxy: it answers for the tracker and the web file,
    // although their URLs name another port.
    WwwTestServer proxy;
    QList<int> peers;
    proxy.serveTracker("/announce", &peers);
    const QByteArray web = e2ePayload(8 << 20, 83);
    proxy.serveFile("/web.bin", web);
    const QByteArray unreachable = "http://127.0.0.1:" + QByteArray::number(e2eClosedLoopbackPort());
    const QByteArray torrent = e2eMakeTorrent(m_source.path(), QStringLiteral("big.bin"), unreachable + "/announce");
    BtTestSeeder seeder;
    peers << seeder.port();
    seeder.seed(torrent, m_source.path());

    E2eUser user(*m_desktop);
    // The server's URL is parsed to get host and port apart, as the settings store them
    // separately.
    const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
    QList<QPair<QString, QString>> settings = E2eLocalTorrentSettings;
    settings << qMakePair(QStringLiteral("NetworkProxyMode"), QStringLiteral("2"))
             << qMakePair(QStringLiteral("Http_ProxyHost"), proxyUrl.host())
             << qMakePair(QStringLiteral("Http_ProxyPort"), QString::number(proxyUrl.port()));
    QVERIFY(user.storeSettings(settings));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, TorrentStartMs), qPrintable(user.logTail()));

    const QString file = user.path(QStringLiteral("big.torrent"));
    QVERIFY(e2eWrite(file, torrent));
    const QString webUrl = QString::fromLatin1(unreachable + "/web.bin");
    for (const QString& source : {file, webUrl}) {
        const E2eUser::Run run = user.run({QStringLiteral("-s"), source}, 60000);
        QVERIFY(run.ended);
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    const auto completed = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        // The size is checked too, because all_of is true for an empty list.
        return rows.size() == 2
            && std::all_of(rows.begin(), rows.end(), [](const E2eDownloadRow& row) { return row.completed(); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(completed(), qPrintable(user.logTail() + QLatin1Char('\n') + e2eRequestsText(proxy)),
                              TorrentDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/big.bin"), m_payload));
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/web.bin"), web));

    const QList<WwwTestServer::Request> requests = proxy.requests();
    // Paths are compared by their start, since an announce carries a query behind it.
    const auto seen = [&](const QByteArray& path) {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const WwwTestServer::Request& r) { return r.path.startsWith(path); });
    };
    QVERIFY2(seen("/announce") && seen("/web.bin"), qPrintable(e2eRequestsText(proxy)));
    // One direct request to this server is enough to fail. The seeder's traffic does not show up
    // here, because peers connect to each other without the proxy.
    for (const WwwTestServer::Request& r : requests)
        QVERIFY2(r.proxied, qPrintable(e2eRequestsText(proxy)));
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eTorrent)
#include "tst_e2etorrent.moc"
