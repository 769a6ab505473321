/*
 * Checks the helper servers and media makers by themselves, with plain Qt clients and no vlt, so
 * that a failure here points to the helper. One nginx serves a shared folder for the whole class,
 * while the python, FTP and torrent peers are started and ended within their own tests. The test
 * makes itself the parent of orphaned processes before it starts any server, and then counts its
 * live children through /proc. That count is compared before and after each short-lived server,
 * and must be empty at the very end once nginx is stopped.
 */
#include <QtTest>

#include "e2eftpserver.h"
#include "e2ehlsmaker.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2epythonhttpserver.h"
#include "e2erequiredtools.h"
#include "e2etorrentseeder.h"
#include "testmediasamples.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <functional>
#include <memory>

namespace {

// What one GET gave back, copied out so that it outlives the reply and its manager.
struct PeersAnswer
{
    // Stays 0 when no HTTP answer came, so a timeout can't pass for any expected status.
    int status = 0;
    QByteArray body;
    // The address after any redirects, which shows where a chain ended.
    QUrl finalUrl;
    QByteArray disposition;
    QByteArray encoding;
};

// A blocking GET: it spins the event loop for up to 20 seconds and then reads whatever the reply
// holds. The login, if there is one, goes out with the first request, without waiting for a 401.
PeersAnswer peersGet(const QByteArray& url, const QByteArray& authorization = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl::fromEncoded(url)};
    // The raw answer: Qt would otherwise ask for gzip and unpack it.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", "Basic " + authorization.toBase64());
    QNetworkReply* reply = manager.get(request);
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 20000);
    PeersAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.finalUrl = reply->url();
    answer.disposition = reply->rawHeader("Content-Disposition");
    answer.encoding = reply->rawHeader("Content-Encoding");
    delete reply;
    return answer;
}

// The server's replies to a login, by their codes ("220 331 230").
QByteArray peersFtpLoginReplies(quint16 port, const QByteArray& user, const QByteArray& password)
{
    // Speaks FTP by hand so that the bare reply codes can be compared. It stops at the first reply
    // that does not come and returns the codes so far, for example "220 331", which then differ
    // from the expected ones.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray codes;
    // Waits for one line and keeps its three-digit code. It takes each reply to be a single line;
    // a longer one would shift all the codes after it.
    const auto reply = [&] {
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000))
            return false;
        codes += socket.readLine().left(3) + ' ';
        return true;
    };
    // An FTP server speaks first, so its greeting has to be read before USER is sent.
    if (!socket.waitForConnected(5000) || !reply())
        return codes;
    socket.write("USER " + user + "\r\n");
    if (reply()) {
        socket.write("PASS " + password + "\r\n");
        reply();
    }
    return codes.trimmed();
}

// This test's live children; with the test a subreaper, also those whose
// parent (a server's master) ended before them.
QStringList peersLiveChildren()
{
    // Walks /proc and keeps each process whose parent is this one, as text such as "123 (nginx)".
    // With the pid in it, two lists are equal only if they hold the same processes, not merely the
    // same programs.
    QStringList children;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Folders such as /proc/sys have no stat file, and a process may end between the listing
        // and this line. Neither counts as a child.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, its ")" ends it.
        const QByteArray text = stat.readAll();
        // For "123 (nginx) S 45 ..." the cut lands after ") ", which leaves "S" as field 0 and the
        // parent "45" as field 1. The last ')' is taken because a name may hold one itself.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A zombie has already ended and only waits to be collected, so it does not count as live.
        if (fields.size() > 1 && fields.at(1) == self && fields.at(0) != "Z")
            children << QString::fromUtf8(text.left(text.lastIndexOf(')') + 1));
    }
    return children;
}

// Unpacks with the gzip program, so the server's packing is checked by another tool. Empty on a
// failure, which does not match the payload.
QByteArray peersGunzip(const QByteArray& packed)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    gzip.write(packed);
    // Without the end of input, gzip would wait for more and the call would run into its time
    // limit.
    gzip.closeWriteChannel();
    return gzip.waitForFinished(20000) && gzip.exitCode() == 0 ? gzip.readAllStandardOutput() : QByteArray();
}

} // namespace

// The peers the end-to-end cases meet: each answers as its test sets it up,
// and none outlives its object.
class TestE2ePeers : public QObject
{
    Q_OBJECT
private slots:
    // The order counts: children are first taken over in initTestCase, and cleanupTestCase sees
    // what any of the tests left running.
    void initTestCase();
    void cleanupTestCase();
    void nginxAnswersItsLocations_data();
    void nginxAnswersItsLocations();
    void pythonServerSendsWholeFiles();
    void ftpServerTakesItsLoginsOnly_data();
    void ftpServerTakesItsLoginsOnly();
    void seederAnnouncesAndLeavesNoProcess();
    void hlsMakerWritesTwoVariants_data();
    void hlsMakerWritesTwoVariants();

private:
    // Declared before m_nginx, so the folder is removed only after the server that reads from it
    // is gone.
    QTemporaryDir m_root;
    QByteArray m_payload;
    std::unique_ptr<E2eNginx> m_nginx;
    // Where the redirect chain starts, as nginx's helper returned it.
    QByteArray m_chain;
};

void TestE2ePeers::initTestCase()
{
    // A process a server leaves behind comes to this test, where it is seen.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    // The shared folder is filled only past this check, so the other tests that serve file.bin
    // depend on nginx too.
    E2E_REQUIRE(E2eNginx::missing());
    // 300 KiB, or 307200 bytes, served under several paths, so one comparison fits every
    // successful answer.
    m_payload = e2ePayload(300 << 10, 7);
    QFile file(m_root.filePath(QStringLiteral("file.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_payload) == m_payload.size());
    // Closed here so that the bytes are on disk before the copy below and before the server reads
    // them.
    file.close();
    m_nginx = std::make_unique<E2eNginx>(m_root.path());
    m_chain = m_nginx->addRedirectChain("/file.bin", 3);
    m_nginx->addAttachment("/named", QStringLiteral("file.bin"), QStringLiteral("report 2026.pdf"));
    m_nginx->addGzipped("/packed.bin", QStringLiteral("file.bin"));
    m_nginx->addBasicAuth("/private/", "anna", "s3cret");
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("private")));
    // The protected location needs a file of its own below "private", and QFile::copy does not
    // make that folder.
    QVERIFY(QFile::copy(file.fileName(), m_root.filePath(QStringLiteral("private/file.bin"))));
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
}

// nginx is stopped first, since its processes would otherwise be in the list. Anything still there
// was left behind by one of the servers.
void TestE2ePeers::cleanupTestCase()
{
    m_nginx.reset();
    QCOMPARE(peersLiveChildren(), QStringList());
}

// One row for each kind of location, with the status, the final path and the two headers that must
// come back. A header column left empty means that the header must be absent or empty.
void TestE2ePeers::nginxAnswersItsLocations_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("finalPath");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("plain") << QByteArray("/file.bin") << QByteArray() << 200 << QByteArray("/file.bin") << QByteArray()
                           << QByteArray();
    // An empty path stands for the start of the redirect chain, which the test fills in from
    // m_chain.
    QTest::newRow("redirect chain") << QByteArray() << QByteArray() << 200 << QByteArray("/file.bin") << QByteArray()
                                    << QByteArray();
    QTest::newRow("attachment") << QByteArray("/named") << QByteArray() << 200 << QByteArray("/named")
                                << QByteArray("attachment; filename=\"report 2026.pdf\"") << QByteArray();
    QTest::newRow("gzip") << QByteArray("/packed.bin") << QByteArray() << 200 << QByteArray("/packed.bin")
                          << QByteArray() << QByteArray("gzip");
    QTest::newRow("login") << QByteArray("/private/file.bin") << QByteArray("anna:s3cret") << 200
                           << QByteArray("/private/file.bin") << QByteArray() << QByteArray();
    QTest::newRow("wrong password") << QByteArray("/private/file.bin") << QByteArray("anna:wrong") << 401
                                    << QByteArray("/private/file.bin") << QByteArray() << QByteArray();
    // No login and a wrong one must give the same status, so the location is closed to both.
    QTest::newRow("no login") << QByteArray("/private/file.bin") << QByteArray() << 401
                              << QByteArray("/private/file.bin") << QByteArray() << QByteArray();
}

void TestE2ePeers::nginxAnswersItsLocations()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, login);
    QFETCH(int, status);
    QFETCH(QByteArray, finalPath);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, encoding);
    const PeersAnswer answer = peersGet(m_nginx->url(path.isEmpty() ? m_chain : path), login);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.finalUrl.path().toUtf8(), finalPath);
    QCOMPARE(answer.disposition, disposition);
    QCOMPARE(answer.encoding, encoding);
    // A refusal carries an error page and not the file, so there is no payload to compare.
    if (status != 200)
        return;
    // The request asked for no encoding, yet the packed location answers gzip anyway, so the body
    // is unpacked here before it is compared.
    QVERIFY((encoding == "gzip" ? peersGunzip(answer.body) : answer.body) == m_payload);
}

void TestE2ePeers::pythonServerSendsWholeFiles()
{
    E2E_REQUIRE(E2ePythonHttpServer::missing());
    // nginx is running throughout, so the children are compared with this list and not with an
    // empty one.
    const QStringList before = peersLiveChildren();
    E2ePythonHttpServer server(m_root.path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl::fromEncoded(server.url("/file.bin"))};
    // A server with range support would answer 206 with 307100 bytes. This one must ignore the
    // header and send 200 with all 307200, which is what the downloads without ranges rely on.
    request.setRawHeader("Range", "bytes=100-");
    QNetworkReply* reply = manager.get(request);
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll() == m_payload);
    delete reply;
    server.stop();
    QCOMPARE(peersLiveChildren(), before);
    // Read after stop(), so that the line of the request is in the log by then.
    QVERIFY2(server.requestLog().join(QLatin1Char('\n')).contains(QLatin1String("\"GET /file.bin HTTP/1.1\" 200")),
             qPrintable(server.requestLog().join(QLatin1Char('\n'))));
}

// 220 is the greeting, 331 asks for the password, 230 means logged in and 530 refused. A wrong
// password is thus told only by the last code.
void TestE2ePeers::ftpServerTakesItsLoginsOnly_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("replies");
    QTest::newRow("login") << QByteArray("anna") << QByteArray("s3cret") << QByteArray("220 331 230");
    QTest::newRow("wrong password") << QByteArray("anna") << QByteArray("wrong") << QByteArray("220 331 530");
    QTest::newRow("anonymous") << QByteArray("anonymous") << QByteArray("a@b") << QByteArray("220 331 230");
}

// A new server for each row, set up with the one named user and anonymous access before it starts.
void TestE2ePeers::ftpServerTakesItsLoginsOnly()
{
    E2E_REQUIRE(E2eFtpServer::missing());
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, replies);
    const QStringList before = peersLiveChildren();
    E2eFtpServer server(m_root.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server.allowAnonymous();
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QCOMPARE(peersFtpLoginReplies(server.port(), user, password), replies);
    // The log may arrive later than the reply on the socket, so this waits for it instead of
    // looking once.
    QTRY_VERIFY(server.commands().contains(QStringLiteral("USER ") + QString::fromLatin1(user)));
    // What the server logs of a password is no test's business to keep.
    QVERIFY(!server.commands().join(QLatin1Char(' ')).contains(QString::fromLatin1(password)));
    server.stop();
    QCOMPARE(peersLiveChildren(), before);
}

// The seeder is never stopped by hand: the inner block ends its life, so the last check covers
// what its destructor cleans up.
void TestE2ePeers::seederAnnouncesAndLeavesNoProcess()
{
    E2E_REQUIRE(E2eTorrentSeeder::missing());
    const QStringList before = peersLiveChildren();
    {
        E2eTorrentSeeder seeder(m_root.path(), QStringLiteral("file.bin"));
        QVERIFY2(seeder.start(), qPrintable(seeder.errorString()));
        // 40 hex digits are the 20 bytes of a SHA-1 info hash.
        QCOMPARE(seeder.infoHash().size(), 40);
        // x.pe names a peer's address within the magnet link, so a client can reach the seeder
        // with no tracker or DHT.
        QVERIFY(seeder.magnetUri().contains(QStringLiteral("&x.pe=127.0.0.1:%1").arg(seeder.peerPort())));
        // Starting is not enough: the tracker must have heard from the seeder, or a client that
        // asks it would find nobody.
        QTRY_VERIFY2_WITH_TIMEOUT(seeder.announces() > 0, qPrintable(seeder.log().join(QLatin1Char('\n'))), 20000);
    }
    QCOMPARE(peersLiveChildren(), before);
}

// The line breaks around the name make it match a whole playlist line and not part of a longer
// path.
void TestE2ePeers::hlsMakerWritesTwoVariants_data()
{
    QTest::addColumn<int>("segments");
    QTest::addColumn<QByteArray>("segmentLine");
    QTest::newRow("MPEG-TS") << int(E2eHlsMaker::MpegTs) << QByteArray("\nseg000.ts\n");
    QTest::newRow("fMP4") << int(E2eHlsMaker::Fmp4) << QByteArray("\nseg000.m4s\n");
}

// Makes four seconds of media, then checks the master for exactly two variants, and the second
// variant's playlist for its segment names and its streams.
void TestE2ePeers::hlsMakerWritesTwoVariants()
{
    E2E_REQUIRE(E2eHlsMaker::missing());
    QFETCH(int, segments);
    QFETCH(QByteArray, segmentLine);
    QTemporaryDir folder;
    QString error;
    QVERIFY2(E2eHlsMaker::make(folder.path(), E2eHlsMaker::Segments(segments), 4, &error), qPrintable(error));
    QFile master(folder.filePath(QStringLiteral("master.m3u8")));
    QVERIFY(master.open(QIODevice::ReadOnly));
    const QByteArray text = master.readAll();
    QCOMPARE(text.count("#EXT-X-STREAM-INF:"), 2);
    QVERIFY2(text.contains("v0/index.m3u8") && text.contains("v1/index.m3u8"), text.constData());
    QFile variant(folder.filePath(QStringLiteral("v1/index.m3u8")));
    QVERIFY(variant.open(QIODevice::ReadOnly));
    QVERIFY(variant.readAll().contains(segmentLine));
    // A TS stream names its streams once more under its program.
    const QStringList types = TestMediaSamples::streamTypes(variant.fileName());
    // Compared as sets, so repeated entries and their order do not matter, only that sound and
    // picture are there and nothing else is.
    QCOMPARE(QSet<QString>(types.begin(), types.end()), QSet<QString>({QStringLiteral("audio"), QStringLiteral("video")}));
}

QTEST_MAIN(TestE2ePeers)
#include "tst_e2epeers.moc"
