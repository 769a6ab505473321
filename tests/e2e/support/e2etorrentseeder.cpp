/*
 * Makes a torrent of one file and seeds it with aria2c, next to a loopback tracker. start() brings
 * up the tracker first, because its URL goes into the torrent, then runs mktorrent, takes the info
 * hash from the result and starts aria2c on a free port. The magnet link is built from that hash,
 * the tracker's URL and the port, so it needs a start() that succeeded.
 */
#include "e2etorrentseeder.h"

#include "e2erequiredtools.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The end of the bencoded value that starts at `at`; -1 when it is cut or malformed.
qsizetype bencodeEnd(const QByteArray& b, qsizetype at, int depth = 0)
{
    // A nested call's -1 comes back in here as the next position, so this check also passes
    // failures on. The depth limit keeps deeply nested input from using up the stack.
    if (at < 0 || at >= b.size() || depth > 64)
        return -1;
    const char c = b.at(at);
    if (c == 'i') {
        const qsizetype end = b.indexOf('e', at);
        return end < 0 ? -1 : end + 1;
    }
    if (c == 'l' || c == 'd') {
        ++at;
        // A dictionary is walked like a list, as its keys and values simply follow one another.
        while (at >= 0 && at < b.size() && b.at(at) != 'e')
            at = bencodeEnd(b, at, depth + 1);
        return at >= 0 && at < b.size() ? at + 1 : -1;
    }
    const qsizetype colon = b.indexOf(':', at);
    bool ok = false;
    const qint64 length = colon > at ? b.mid(at, colon - at).toLongLong(&ok) : -1;
    // The length is compared with the bytes left, so a huge one cannot overflow the sum below. For
    // "4:info" at 0 the colon is at 1 and the length 4, so the end is 1 + 1 + 4 = 6.
    if (!ok || length < 0 || length > b.size() - colon - 1)
        return -1;
    return colon + 1 + length;
}

} // namespace

QByteArray e2eTorrentInfoHash(const QByteArray& torrent)
{
    if (!torrent.startsWith('d'))
        return {};
    qsizetype at = 1;
    while (at > 0 && at < torrent.size() && torrent.at(at) != 'e') {
        const qsizetype keyEnd = bencodeEnd(torrent, at);
        // A bad key gives -1, which makes this call fail too, so one check covers both.
        const qsizetype valueEnd = bencodeEnd(torrent, keyEnd);
        if (valueEnd < 0)
            return {};
        // The hash is taken over the value's bytes just as they stand in the file; encoding them
        // anew could give another hash.
        if (torrent.mid(at, keyEnd - at) == "4:info")
            return QCryptographicHash::hash(torrent.mid(keyEnd, valueEnd - keyEnd), QCryptographicHash::Sha1).toHex();
        at = valueEnd;
    }
    return {};
}

QString E2eTorrentSeeder::missing()
{
    return e2eMissingTools({QStringLiteral("mktorrent"), QStringLiteral("aria2c")});
}

E2eTorrentSeeder::E2eTorrentSeeder(QString folder, QString fileName)
    : m_folder(QDir(folder).absolutePath()), m_fileName(std::move(fileName))
{
}

E2eTorrentSeeder::~E2eTorrentSeeder() = default;

bool E2eTorrentSeeder::start()
{
    m_tracker = std::make_unique<WwwTestServer>();
    // m_peers is passed by address and still empty here; each attempt below puts aria2c's port in
    // it.
    m_tracker->serveTracker("/announce", &m_peers);
    QProcess mktorrent;
    mktorrent.setProcessChannelMode(QProcess::MergedChannels);
    mktorrent.start(QStandardPaths::findExecutable(QStringLiteral("mktorrent")),
                    {QStringLiteral("-a"), QString::fromLatin1(m_tracker->url("/announce")), QStringLiteral("-o"),
                     torrentPath(), QStringLiteral("-l"), QStringLiteral("16"), QStringLiteral("-d"),
                     m_folder + QLatin1Char('/') + m_fileName});
    const bool made = mktorrent.waitForFinished(60000) && mktorrent.exitStatus() == QProcess::NormalExit
        && mktorrent.exitCode() == 0;
    m_infoHash = e2eTorrentInfoHash(torrent());
    if (!made || m_infoHash.isEmpty()) {
        m_aria2c.setErrorString(QStringLiteral("mktorrent failed: ") + QString::fromUtf8(mktorrent.readAll()));
        return false;
    }
    // aria2c takes no port 0: a free one, again when another program took it first.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = e2eClosedLoopbackPort();
        m_peers = {int(m_port)};
        const QStringList arguments{
            QStringLiteral("--no-conf"), QStringLiteral("--enable-dht=false"), QStringLiteral("--enable-dht6=false"),
            QStringLiteral("--bt-enable-lpd=false"), QStringLiteral("--enable-peer-exchange=false"),
            QStringLiteral("--listen-port=%1").arg(m_port), QStringLiteral("--dir=") + m_folder,
            // The file is whole: checked once, then seeded for as long as the test wants.
            QStringLiteral("--check-integrity=true"), QStringLiteral("--seed-ratio=0.0"),
            QStringLiteral("--bt-stop-timeout=0"), QStringLiteral("--summary-interval=0"),
            QStringLiteral("--stop-with-process=%1").arg(QCoreApplication::applicationPid()),
            QStringLiteral("--log=") + m_aria2c.filePath(QStringLiteral("aria2c.log")), QStringLiteral("--log-level=info"),
            torrentPath()};
        // Ready means that the file has been verified and the port is open; either one alone would
        // let a test begin too early.
        const auto seeding = [this] {
            const QByteArray log = m_aria2c.readFile(QStringLiteral("aria2c.log"));
            return log.contains("Verification finished successfully")
                && log.contains("IPv4 BitTorrent: listening on TCP port " + QByteArray::number(m_port));
        };
        if (m_aria2c.start(QStandardPaths::findExecutable(QStringLiteral("aria2c")), arguments, seeding, 60000))
            return true;
        // Another port helps only when binding was the trouble, so a log without that word ends
        // the attempts.
        if (!m_aria2c.readFile(QStringLiteral("aria2c.log")).contains("bind"))
            break;
    }
    return false;
}

QByteArray E2eTorrentSeeder::torrent() const
{
    return m_aria2c.readFile(m_fileName + QStringLiteral(".torrent"));
}

QString E2eTorrentSeeder::magnetUri() const
{
    const QByteArray uri = "magnet:?xt=urn:btih:" + m_infoHash + "&dn=" + QUrl::toPercentEncoding(m_fileName)
        + "&tr=" + QUrl::toPercentEncoding(QString::fromLatin1(m_tracker->url("/announce")))
        + "&x.pe=127.0.0.1:" + QByteArray::number(m_port);
    return QString::fromLatin1(uri);
}

int E2eTorrentSeeder::announces() const
{
    return m_tracker ? int(m_tracker->requests().size()) : 0;
}

QStringList E2eTorrentSeeder::log() const
{
    return QString::fromUtf8(m_aria2c.readFile(QStringLiteral("aria2c.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
