/*
 * Runs the web download module end to end against servers on the loopback address and compares
 * what arrives, in the record, in memory and on disk, with the bytes the server held. A typical
 * test fills a record with folderRecord or memoryRecord, gives it to a WwwDownload through
 * setInfo, issues commands with run or doCommand, and then reads info(), lastError() and the
 * server's list of requests. Some tests go below that and drive WwwDownloader, WwwDownloadSection,
 * WwwKeptAnswers or the header parser directly. The tests share one thread, and with it that
 * thread's QtCurlMulti and kept answers, so they compare counters with a value taken earlier and
 * put changed bounds back.
 */
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownloadfilesopscompanion.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "wwwdownload.h"
#include "wwwdownloader.h"
#include "wwwdownloadsection.h"
#include "qtcurlmulti.h"
#include "wwwfilename.h"
#include "wwwkeptanswers.h"
#include "wwwresponsehead.h"
#include "wwwtestruns.h"
#include "wwwtestserver.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

// Builds the smallest record for a download into a folder: a link and the folder, with no file
// entry. The file's name and size are therefore left for the answer to decide; a test that needs a
// resumed or renamed file adds its own entry to `info.files` afterwards.
AbstractDownloadPersistentInfo folderRecord(const QByteArray& url, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(QString::fromLatin1(url));
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    return info;
}

// A download into the folder that writes a ".part" file and reports progress often.
void setUpPartFileDownload(WwwDownload& d, const QByteArray& url, const QString& folder)
{
    // Settings go in before the record, so the run started later already knows them. The suffix is
    // given without its dot: "r.bin" is written as "r.bin.part" and takes its own name at the end.
    // The short progress interval makes the record change often enough for a test to catch it in
    // the middle of a transfer.
    d.setProgressInterval(20);
    d.setSettings({QStringLiteral("part"), false, DefrRename});
    d.setInfo(folderRecord(url, folder));
}

// A first run of a download of "/r.bin" into a partial file, whose records
// the test watches for the one a kill would leave.
struct PartFileRun
{
    // `data` is filled in the initialiser list because the body serves it at once. The server
    // sends 64 KiB per 10 ms tick for each answer, so a 600000 byte file takes about ten ticks on
    // one connection, which leaves several records to watch before the end.
    PartFileRun(int size, quint32 seed) : data(randomBytes(size, seed))
    {
        server.serveFile("/r.bin", data, 64 * 1024);
        setUpPartFileDownload(first, server.url("/r.bin"), dir.path());
    }
    // The order of these members matters at the end: C++ destroys them in reverse, so `first` goes
    // before the folder it writes into and before the server it may still be connected to.
    WwwTestServer server;
    QByteArray data;
    QTemporaryDir dir;
    WwwDownload first{1};
};

// Leaves the destination's type and path at their defaults, which makes the download collect the
// body in `destination.data`. Tests that only care about the bytes or the error use this one and
// need no folder.
AbstractDownloadPersistentInfo memoryRecord(const QByteArray& url)
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(QString::fromLatin1(url));
    return info;
}

// Complete sections laid end to end make the whole file.
bool sectionsCoverWhole(const QList<AbstractDownloadFileSection>& sections, qint64 size)
{
    // Walks the sections with the offset where the next one must start. For a size of 150, {0,
    // 100, 100} and {100, 50, 50} move `pos` to 100 and then to 150, which passes. A gap, an
    // overlap, a wrong order or a section not fully done ends it with false, and an empty list
    // covers only a size of 0.
    qint64 pos = 0;
    for (const auto& s : sections) {
        if (s.offset != pos || s.done != s.size)
            return false;
        pos += s.size;
    }
    return pos == size;
}

QString diskPath(const WwwDownload& d)
{
    // The path comes from the record and is not put together from the folder and a name, since a
    // download may pick another name than the link's, such as "f (1).bin" when the first one is
    // taken.
    return d.info().filePath(0, true);
}

// The engine's network services as a download sees them.
// Answers every GET with the whole body and keeps the connection open for the next request.
class KeepAliveServer : public QTcpServer
{
public:
    // The handlers are connected before listen() is called, so no connection can arrive without
    // one. Every request gets the same 200 answer whatever its path, method or range, which keeps
    // the number of connections the only thing that varies.
    explicit KeepAliveServer(QByteArray body) : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until nextPendingConnection returns null.
            while (QTcpSocket* s = nextPendingConnection()) {
                ++accepted;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray bytes = s->readAll();
                    received += bytes;
                    // A request's head can arrive in pieces or together with the next one, so the
                    // bytes are gathered per socket and looked at only once a blank line is there.
                    m_buffers[s] += bytes;
                    // Each blank line counts as the end of one request, and the 4 removed with it
                    // is the length of the blank line itself. Two heads that come in one read
                    // therefore get two answers, while half a head gets none yet. A request with a
                    // body does not fit this: its body would be read as the start of the next
                    // head.
                    while (m_buffers[s].contains("\r\n\r\n")) {
                        m_buffers[s].remove(0, m_buffers[s].indexOf("\r\n\r\n") + 4);
                        // Content-Length is what allows the connection to stay open: it tells the
                        // client where the body ends. Without it only a close would end the
                        // answer, and no later request could use the same connection.
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                                 + "\r\n\r\n" + m_body);
                    }
                });
            }
        });
        // No port is named, so the system picks a free one; url() reads it back from serverPort().
        // Tests can then run side by side without fighting over a number.
        listen(QHostAddress::LocalHost);
    }
    QByteArray url(const char* path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(serverPort()) + path;
    }
    // Counts connections and not requests. A test sees reuse by the difference: three requests
    // with `accepted` still at 1 came over one connection.
    int accepted = 0;
    // Every request's bytes as they came.
    QByteArray received;

private:
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Stands in for the engine where a test needs a proxy, a user agent or limits. Only proxyList,
// usage and settings carry meaning; the other getters return empty values and the other setters
// drop what they are given. Tests change the fields directly before the run that should see them.
class FakeChief : public AbstractNetworkAccessChief
{
public:
    // Handed out for every address, since proxies() ignores its query. Cleared, it makes the same
    // download code connect to the server directly, as the last part of the proxy test does.
    QList<QNetworkProxy> proxyList;
    NetworkUsageSettings usage;
    // "VLT/test" is the user agent a download sends when its record names none; the proxy test
    // reads it back from the request.
    AbstractNetworkConsumerSettings settings{QStringLiteral("VLT/test"), QStringLiteral("VL6"), true, false};

    QSharedPointer<QNetworkAccessManager> acquireNetworkAccessManager(const QUrl&) override { return {}; }
    void releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>&, const QUrl&) override {}
    AbstractNetworkConsumerSettings networkSettings() override { return settings; }
    NetworkUsageSettings networkUsageSettings() override { return usage; }
    void setNetworkUsageSettings(const NetworkUsageSettings& s) override { usage = s; }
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

} // namespace

// QtTest calls a slot once per row of the table that the slot with the same name and "_data"
// fills. A failing QVERIFY or QCOMPARE returns from the function it stands in, and inside a lambda
// only from that lambda. Whatever must be undone on that way out therefore sits in a scope guard
// or a destructor, not at the end of a test.
class TestWwwDownload : public QObject
{
    Q_OBJECT
private slots:
    void fileNamesStayInsideTheFolder_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("name");
        // An empty byte array stands for a header the server did not send, so each row shows which
        // source the name was taken from: the disposition, the link or the type.
        const QByteArray none;
        QTest::newRow("disposition wins") << QByteArray("attachment; filename=\"a b.zip\"") << "http://h/x.bin" << none
                                          << "a b.zip";
        // The link's last part has no extension, so one is derived from the type. The parameter
        // after the semicolon has to be dropped first: "application/pdf; x=y" gives ".pdf".
        QTest::newRow("extension from the type") << none << "http://h/report" << QByteArray("application/pdf; x=y")
                                                 << "report.pdf";
        // The extended form wins although it stands second in the header. Its %C3%AF is the UTF-8
        // form of one letter, so the decoding must happen on bytes and before they become text.
        QTest::newRow("rfc5987 first") << QByteArray("attachment; filename=\"plain.txt\"; filename*=UTF-8''na%C3%AFve.txt")
                                       << "http://h/x" << none << QString::fromUtf8("naïve.txt");
        // Only the part after the last slash survives, which is what keeps a server from choosing
        // a place outside the download's folder.
        QTest::newRow("folders dropped") << QByteArray("attachment; filename=\"../../etc/passwd\"") << "http://h/x"
                                         << none << "passwd";
        // After the C++ escapes the header holds two backslashes at each place, which is one
        // escaped backslash inside a quoted string. Unescaped, the name is ..\..\evil.exe, and the
        // backslash has to count as a folder separator here as well.
        QTest::newRow("backslashes dropped") << QByteArray("inline; filename=\"..\\\\..\\\\evil.exe\"") << "http://h/x"
                                             << none << "evil.exe";
        // A name made of dots only means a folder, so it counts as no name at all and the link's
        // last part is used in its place.
        QTest::newRow("dots only") << QByteArray("attachment; filename=\"..\"") << "http://h/dir/file.txt" << none
                                   << "file.txt";
        // The slash at the end leaves an empty last part, which is passed over, and the part
        // before it is percent-decoded.
        QTest::newRow("url decoded") << none << "http://h/d/na%C3%AFve%20file.txt/" << none
                                     << QString::fromUtf8("naïve file.txt");
        // Decoding turns a%2F..%2F..%2Fb into a/../../b. The folders must be cut off after the
        // decoding, since the encoded form shows no slash to cut at.
        QTest::newRow("encoded slash") << none << "http://h/a%2F..%2F..%2Fb" << none << "b";
        // The tab and the colon each become an underscore, so the name keeps its length: three
        // letters with two replaced characters between them.
        QTest::newRow("control characters") << QByteArray("attachment; filename=\"a\tb:c\"") << "http://h/" << none
                                            << "a_b_c";
        // The limit is counted in bytes. Each of the 300 characters takes three bytes in UTF-8, so
        // the whole name would need 904. What is kept is 65 characters and ".zip", 195 + 4 = 199
        // bytes; one more character would make 202. The cut falls between characters and in front
        // of the extension, so the file keeps its type.
        QTest::newRow("long name in another script cut by bytes")
            << QByteArray("attachment; filename*=UTF-8''") + QByteArray(QString(300, QChar(0x540D)).toUtf8().toPercentEncoding()) +
                   ".zip"
            << "http://h/x" << none << QString(65, QChar(0x540D)) + ".zip";
        // With no disposition and no path in the link only the fixed name "index" is left, and the
        // type adds the extension.
        QTest::newRow("nothing usable") << none << "http://h/" << QByteArray("text/html") << "index.html";
    }
    void fileNamesStayInsideTheFolder()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QByteArray, type);
        QCOMPARE(WwwFileName::choose(disposition, QUrl(url), type), name);
    }

    // Heads as libcurl hands their lines over, each with its line end.
    void headsReadTheirFields_data()
    {
        // In the columns that follow, -1 means that the head gives no usable number, and a status
        // of 0 means that no status line could be read.
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("rangeFirst");
        QTest::addColumn<qint64>("rangeTotal");
        QTest::addColumn<QByteArray>("etag");
        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nETag: \"a\"\r\n") << 200
                               << qint64(4096) << qint64(-1) << qint64(-1) << QByteArray("\"a\"");
        // The blanks before the name, around the colon and after the value, the tab included, all
        // have to go, and both the field name and the unit "Bytes" are matched without regard to
        // case.
        QTest::newRow("names in any case, blanks around")
            << QByteArray("HTTP/1.1 206 Partial\r\n  CONTENT-range :  Bytes 10-19/100 \r\ncontent-LENGTH:\t10\r\n") << 206
            << qint64(10) << qint64(10) << qint64(100) << QByteArray();
        // libcurl hands over the heads of a redirect chain one after another. A new status line
        // must clear the fields of the head before it: the length 5 and the old tag belong to the
        // redirect and would be wrong for the file.
        QTest::newRow("a later head replaces the first")
            << QByteArray("HTTP/1.1 301 Moved\r\nContent-Length: 5\r\nETag: \"old\"\r\nHTTP/1.1 200 OK\r\n") << 200
            << qint64(-1) << qint64(-1) << qint64(-1) << QByteArray();
        // The digits in front are not taken as a length of 12: a value that is not a number as a
        // whole counts as absent.
        QTest::newRow("unreadable length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n") << 200 << qint64(-1)
                                           << qint64(-1) << qint64(-1) << QByteArray();
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -3\r\n") << 200 << qint64(-1)
                                         << qint64(-1) << qint64(-1) << QByteArray();
        QTest::newRow("two blanks before the status") << QByteArray("HTTP/1.1  200 OK\r\n") << 0 << qint64(-1) << qint64(-1)
                                                      << qint64(-1) << QByteArray();
        // HTTP/2 has no reason phrase, so the status may end its line. A line without a colon and
        // one with an empty name are skipped and do no harm to what was read before them.
        QTest::newRow("status alone") << QByteArray("HTTP/2 404\r\nno colon here\r\n: no name\r\n") << 404 << qint64(-1)
                                      << qint64(-1) << qint64(-1) << QByteArray();
        // Positions count from 0, so a resource of 100 bytes ends at 99 and a range up to 100 is
        // impossible. The range is dropped while the total, which is readable by itself, stays.
        QTest::newRow("range past its total") << QByteArray("HTTP/1.1 206 x\r\nContent-Range: bytes 0-100/100\r\n") << 206
                                              << qint64(-1) << qint64(-1) << qint64(100) << QByteArray();
        // The asterisk leaves the total unknown, yet the start of the range is still usable, so
        // the two values have to be kept apart.
        QTest::newRow("total unknown") << QByteArray("HTTP/1.1 206 x\r\nContent-Range: bytes 3-4/*\r\n") << 206 << qint64(-1)
                                       << qint64(3) << qint64(-1) << QByteArray();
        // A weak tag promises only an equivalent resource, not the same bytes. It cannot vouch for
        // joining two parts of a file, so strongEtag() leaves it out.
        QTest::newRow("weak etag") << QByteArray("HTTP/1.1 200 OK\r\nEtag: W/\"b\"\r\n") << 200 << qint64(-1) << qint64(-1)
                                   << qint64(-1) << QByteArray();
    }
    void headsReadTheirFields()
    {
        QFETCH(QByteArray, raw);
        WwwResponseHead head;
        // Splitting removes the line feeds and leaves the carriage returns, so each line gets its
        // feed back. The raw text ends in a line feed, which makes the last piece empty: it goes
        // in as it is and checks that an empty line is accepted.
        for (const QByteArray& line : raw.split('\n'))
            head.addLine(line.isEmpty() ? line : line + '\n');
        QTEST(head.status, "status");
        QTEST(head.contentLength, "length");
        QTEST(head.rangeFirst, "rangeFirst");
        QTEST(head.rangeTotal, "rangeTotal");
        QTEST(head.strongEtag(), "etag");
        // Names are kept lower-case and values without their blanks.
        for (const auto& h : head.headers) {
            // The code that looks a field up relies on this form, for example with the lower-case
            // name "etag"; a name stored as it came would be missed.
            QCOMPARE(h.first, h.first.toLower());
            QCOMPARE(h.second, h.second.trimmed());
        }
    }

    // A connection kept for the next request stays watched between requests; once
    // its server closes it, the thread is woken for it once, not at every turn,
    // and the next download opens a new one.
    void aKeptConnectionItsServerClosesWakesOnce()
    {
        KeepAliveServer server(randomBytes(4096, 31));
        QList<QTcpSocket*> sockets;
        // KeepAliveServer connected to the same signal first, so its handler has already taken the
        // new sockets when this one runs. They are children of the server, which is how they are
        // found here. A connection can be seen twice, so the list is checked before a socket is
        // added.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            for (QTcpSocket* s : server.findChildren<QTcpSocket*>())
                if (!sockets.contains(s))
                    sockets.append(s);
        });
        WwwDownload first(1);
        first.setInfo(memoryRecord(server.url("/a")));
        QVERIFY(run(first, AdcStart));
        QVERIFY(!first.info().hasError());
        // The counter belongs to the thread's QtCurlMulti and counts from its first use, so
        // earlier tests may have raised it. Only the difference says something about this
        // connection.
        const int wakesBefore = QtCurlMulti::forCurrentThread()->unwantedWakes();
        QCOMPARE(server.accepted, 1);
        // After the answer libcurl lets go of the socket, but dropSocket leaves its read watch on.
        // The server's close makes the socket readable, onSocketActivity finds that nobody wants
        // it, counts one wake and turns the watch off.
        for (QTcpSocket* s : std::as_const(sockets))
            s->disconnectFromHost();
        // The wait runs the event loop for both sides. A closed socket stays readable, so a watch
        // left on would fire at every turn and the count would climb far above 1 in this time.
        QTest::qWait(200);
        QCOMPARE(QtCurlMulti::forCurrentThread()->unwantedWakes() - wakesBefore, 1);
        WwwDownload second(2);
        second.setInfo(memoryRecord(server.url("/b")));
        QVERIFY(run(second, AdcStart));
        QVERIFY(!second.info().hasError());
        QCOMPARE(second.info().destination.data.size(), 4096);
        QCOMPARE(server.accepted, 2);
    }

    // The user agent reaches the server once, as a caller's own header line does.
    void theUserAgentGoesOnceAndACallersOwnLineWins_data()
    {
        QTest::addColumn<QVariantHash>("headers");
        QTest::addColumn<QByteArray>("agent");
        QTest::newRow("the record's") << QVariantHash{{QStringLiteral("X-Extra"), QStringLiteral("1")}}
                                      << QByteArray("Browser/1");
        // The name is written in an unusual case so that a comparison by exact text would miss it
        // and send the record's agent as well.
        QTest::newRow("the caller's line") << QVariantHash{{QStringLiteral("user-AGENT"), QStringLiteral("Mine/2")}}
                                           << QByteArray("Mine/2");
    }
    void theUserAgentGoesOnceAndACallersOwnLineWins()
    {
        QFETCH(QVariantHash, headers);
        KeepAliveServer server("body");
        AbstractDownloadPersistentInfo info = memoryRecord(server.url("/a"));
        info.rarelySet.edit().userAgent = "Browser/1";
        info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), headers);
        WwwDownload d(1);
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QVERIFY(!d.info().hasError());
        QStringList agents;
        // All matching lines are collected, not just the first, so that a user agent sent twice
        // gives a list of two and fails. The 11 is the length of "user-agent:" with its colon.
        for (const QByteArray& line : server.received.split('\n'))
            if (line.toLower().startsWith("user-agent:"))
                agents << QString::fromLatin1(line.mid(11).trimmed());
        QFETCH(QByteArray, agent);
        QCOMPARE(agents, QStringList{QString::fromLatin1(agent)});
    }

    void queryFillsTheRecordAndTouchesNoDisk()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(300000, 1);
        server.route("/get", [&](const WwwTestServer::Request& r) {
            auto resp = WwwTestServer::fileResponse(r, data, "\"e1\"");
            resp.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"../clip.mp4\"")));
            // The type is replaced by its position in the list. This relies on fileResponse
            // putting Content-Type fourth; a change of that order would overwrite another field
            // and show up in the checks of the type below.
            resp.headers[3].second = "video/mp4; codecs=\"avc1\"";
            return resp;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(folderRecord(server.url("/get"), dir.path()));
        QVERIFY(run(d, AdcQueryInfo));
        const auto& info = d.info();
        QVERIFY2(!info.hasError(), info.lastError->description.c_str());
        QCOMPARE(info.moduleUid, QStringLiteral("downloadsweb"));
        QCOMPARE(info.files.size(), 1);
        QCOMPARE(info.files[0].path, QStringLiteral("clip.mp4"));
        QCOMPARE(info.files[0].size, qint64(data.size()));
        QCOMPARE(info.files[0].details->contentType, QStringLiteral("video/mp4; codecs=\"avc1\""));
        QCOMPARE(info.files[0].details->type, int(VideoFile));
        // The value 1 stands for a server that can resume. The tests of refused ranges expect 2
        // where the server turned out not to.
        QCOMPARE(info.resumeSupport, 1);
        QVERIFY(info.flags & 0xc00);
        QVERIFY(info.flags & AbstractDownloadPersistentInfo::FlagCanDetectRemoteResourceChanges);
        QCOMPARE(info.resumeData.value("wwwEtag").toString(), QStringLiteral("\"e1\""));
        QVERIFY(QDir(dir.path()).isEmpty());
        // The full query asks for a range from byte 0. The whole resource is still covered, and
        // the answer shows at the same time whether the server honours ranges, which resumeSupport
        // then records.
        QCOMPARE(server.requests().first().rangeFirst, 0);

        // A minimal query sends no range and still gives the size.
        WwwDownload m(2);
        m.setInfo(memoryRecord(server.url("/get")));
        QVERIFY(run(m, AdcQueryInfo2));
        QCOMPARE(m.info().files.value(0).size, qint64(data.size()));
        // The test server reports -1 for a request without a range, which is different from 0, a
        // range that starts at the first byte.
        QCOMPARE(server.requests().last().rangeFirst, -1);
        QVERIFY(m.info().destination.data.isEmpty());
    }

    // The first body bytes a query keeps are those that came with the head: one
    // that waited for more would wait on the network.
    void queryKeepsTheBodyBytesThatCameWithTheHead_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<bool>("minimal");
        // A rate of 0 sends the body without a delay, together with the head; the rows with a rate
        // of 1 separate the two.
        QTest::newRow("with the head") << qint64(0) << false;
        QTest::newRow("with the head, minimal") << qint64(0) << true;
        QTest::newRow("long after the head") << qint64(1) << false;
        QTest::newRow("long after the head, minimal") << qint64(1) << true;
    }
    void queryKeepsTheBodyBytesThatCameWithTheHead()
    {
        QFETCH(qint64, rate);
        QFETCH(bool, minimal);
        WwwTestServer server;
        server.setKeepAlive(true);
        const QByteArray data = randomBytes(4096, 7);
        // One byte per 10 ms: the body's first byte leaves well after the head.
        server.serveFile("/f.bin", data, rate);
        WwwDownload d(1);
        d.setInfo(memoryRecord(server.url("/f.bin")));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run(d, minimal ? AdcQueryInfo2 : AdcQueryInfo));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files.value(0).size, qint64(data.size()));
        // The bytes are stored as hexadecimal text, two digits for each byte, so the first 16
        // bytes of the body make 32 characters.
        const QString head = d.info().resumeData.value("wwwBodyHead").toString();
        if (rate == 0) {
            QCOMPARE(head, QString::fromLatin1(data.left(16).toHex()));
        } else {
            // How many bytes arrive in time is up to the machine, none included, so only their
            // being a true beginning of the body is checked. The whole body would take 4096 ticks
            // of 10 ms, about 41 seconds; an end within 2 seconds shows that the query did not
            // wait for it.
            QVERIFY2(head.isEmpty() || data.startsWith(QByteArray::fromHex(head.toLatin1())), qPrintable(head));
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        }
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(d.info().destination.data.isEmpty());
    }

    // On connections the server keeps, as a web server does: each small file's query and
    // transfer end with their answers, not at libcurl's next timer (a second or more).
    void smallFilesOnKeptConnectionsEndWithTheirAnswers()
    {
        // Every transfer asks the server here: none is answered from its query.
        WwwKeptAnswers& kept = WwwKeptAnswers::forCurrentThread();
        // The store is shared by all downloads of the thread, so the bounds found here are put
        // back by the guard on every way out. Without it a failed check in this test would change
        // the tests after it.
        const WwwKeptAnswers::Bounds bounds = kept.bounds();
        const auto restore = qScopeGuard([&kept, bounds] { kept.setBounds(bounds); });
        WwwKeptAnswers::Bounds none = bounds;
        none.bytes = 0;
        kept.setBounds(none);
        WwwTestServer server;
        server.setKeepAlive(true);
        QList<QByteArray> files;
        for (int i = 0; i < 20; ++i) {
            // Every file gets its own seed. Contents written under another file's name would
            // otherwise compare equal and go unnoticed.
            files.append(randomBytes(4096, 20 + i));
            server.serveFile("/s" + QByteArray::number(i) + ".bin", files.last());
        }
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < files.size(); ++i) {
            // A new download object for each file, as an engine has them. What carries over from
            // one to the next is held by the thread: its connections and its spare handles.
            WwwDownload d(i + 1);
            d.setInfo(folderRecord(server.url("/s" + QByteArray::number(i) + ".bin"), dir.path()));
            QVERIFY(run(d, AdcQueryInfo));
            QVERIFY(run(d, AdcStart));
            QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
            QCOMPARE(fileBytes(dir.filePath(QStringLiteral("s%1.bin").arg(i))), files.at(i));
            // No cookie and no redirect: the record's second source takes no memory.
            QCOMPARE(&d.info().alternativeSource.get(), &QtSharedValue<AbstractDownloadSourceInfo>().get());
        }
        // 40 answers of 4 KiB on loopback take a fraction of this; the waits for libcurl's
        // timers took 4 s and more here, and up to 30 s each in the engine.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        // Twenty files with one query and one start each. The exact count also proves that no
        // start was answered from a kept query, which would make the time measured above
        // meaningless.
        QCOMPARE(server.requests().size(), 40);
        // A query whose answer came whole leaves its connection to the next request;
        // one stopped after its head closed it, a connection per file.
        QVERIFY2(server.acceptedConnections() <= 2, qPrintable(QString::number(server.acceptedConnections())));
    }

    // A query that brought a small resource whole answers the start that follows, byte
    // for byte and without a second request; what it could not vouch for is asked again.
    void aQuerysWholeAnswerServesTheStart_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("memory");
        QTest::addColumn<QByteArray>("change");
        // Counts the requests of the query and the start together: 1 means that the start used the
        // query's answer, 2 that it asked again.
        QTest::addColumn<int>("requests");
        QTest::newRow("into a file") << 4096 << false << QByteArray() << 1;
        QTest::newRow("into memory") << 4096 << true << QByteArray() << 1;
        QTest::newRow("one byte") << 1 << false << QByteArray() << 1;
        QTest::newRow("too large to keep") << 100000 << false << QByteArray() << 2;
        QTest::newRow("not to be stored") << 4096 << false << QByteArray("no-store") << 2;
        QTest::newRow("asked otherwise since") << 4096 << false << QByteArray("referer") << 2;
        QTest::newRow("too old") << 4096 << false << QByteArray("age") << 2;
        QTest::newRow("beyond the bound") << 4096 << false << QByteArray("budget") << 2;
        QTest::newRow("beyond the count") << 4096 << false << QByteArray("count") << 2;
        QTest::newRow("restarted") << 4096 << false << QByteArray("restart") << 2;
        QTest::newRow("to be asked again") << 4096 << false << QByteArray("max-age=0") << 2;
        QTest::newRow("to be asked again, old form") << 4096 << false << QByteArray("pragma") << 2;
        // Not kept, but the start asks where the query's redirect led: the chain is walked once.
        QTest::newRow("redirected") << 4096 << false << QByteArray("redirect") << 3;
        // A limited start takes the bytes at the limit's pace, from the server.
        QTest::newRow("limited") << 4096 << false << QByteArray("limited") << 2;
        QTest::newRow("limited for every download") << 4096 << false << QByteArray("engine-limited") << 2;
        QTest::newRow("with a header the query did not send") << 4096 << false << QByteArray("header") << 2;
        // A server that writes the body apart from its head: the query waits for those few bytes.
        QTest::newRow("its body sent after its head") << 4096 << false << QByteArray("late body") << 1;
        // Cut short after its head: the query keeps its head and no part of the body.
        QTest::newRow("its body cut after its head") << 4096 << false << QByteArray("cut body") << 2;
    }
    void aQuerysWholeAnswerServesTheStart()
    {
        QFETCH(int, size);
        QFETCH(bool, memory);
        QFETCH(QByteArray, change);
        QFETCH(int, requests);
        WwwKeptAnswers& kept = WwwKeptAnswers::forCurrentThread();
        const WwwKeptAnswers::Bounds bounds = kept.bounds();
        // As the bounds are changed for some rows only, the guard takes them back to the values
        // found at the start, whichever check ends the row.
        const auto restore = qScopeGuard([&kept, bounds] { kept.setBounds(bounds); });
        WwwKeptAnswers::Bounds changed = bounds;
        // One byte less than the body: an answer of 4096 bytes meets a limit of 4095 and is not
        // kept. This is the tightest value that must refuse.
        if (change == "budget")
            changed.bytes = size - 1;
        if (change == "count")
            changed.count = 0;
        kept.setBounds(changed);
        WwwTestServer server;
        server.setKeepAlive(true);
        const QByteArray data = randomBytes(size, 40);
        // Raised only in the row that cuts the body, because the condition in front of it is
        // tested first. The query there receives 2048 of 4096 bytes, and the start that follows
        // gets the whole answer.
        int served = 0;
        server.route("/k.bin", [&](const WwwTestServer::Request& r) {
            auto resp = WwwTestServer::fileResponse(r, data, "\"k1\"");
            // A rate equal to the size sends the body in a single tick, but apart from the head,
            // which is the delay this row is about.
            if (change == "late body")
                resp.rate = size;
            if (change == "cut body" && served++ == 0)
                resp.cutAfter = size / 2;
            if (change == "no-store")
                resp.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
            if (change == "max-age=0")
                resp.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=0")));
            if (change == "pragma")
                resp.headers.append(qMakePair(QByteArray("Pragma"), QByteArray("no-cache")));
            return resp;
        });
        server.route("/moved", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            r.headers = {{"Location", "/k.bin"}};
            return r;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        const QByteArray path = change == "redirect" ? "/moved" : "/k.bin";
        d.setInfo(memory ? memoryRecord(server.url(path)) : folderRecord(server.url(path), dir.path()));
        if (change == "engine-limited") {
            auto chief = QSharedPointer<FakeChief>::create();
            // 1 GiB per second does not slow down 4 KiB. It is the mere presence of a limit that
            // has to send the start to the server.
            chief->usage.maxDownloadSpeed = 1 << 30;
            d.setServices(chief, {});
        }
        QVERIFY(run(d, AdcQueryInfo));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files.value(0).size, qint64(size));
        QVERIFY(d.info().destination.data.isEmpty());
        if (change == "referer") {
            // The record is copied, changed and set again between the query and the start. The
            // request the start would make is then no longer the one that was answered, and the
            // kept answer must not be used for it.
            AbstractDownloadPersistentInfo info = d.info();
            info.source.referer = QStringLiteral("http://ref.example/");
            QVERIFY(d.setInfo(info));
        }
        if (change == "header") {
            AbstractDownloadPersistentInfo info = d.info();
            info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"),
                                                           QVariantHash{{QStringLiteral("X-Token"), QStringLiteral("2")}});
            QVERIFY(d.setInfo(info));
        }
        if (change == "age") {
            // Changed only after the query, so that the answer was kept under the normal bounds.
            // With a maximum of -1 even an answer zero milliseconds old is too old.
            changed.maxAgeMs = -1;
            kept.setBounds(changed);
        }
        if (change == "limited") {
            NetworkUsageSettings limit;
            limit.maxDownloadSpeed = 1 << 30;
            d.setNetworkUsageSettings(limit);
        }
        // Connected after the query, so it records the start's connections alone.
        QSignalSpy connections(&d, &WwwDownload::connectionsMapChangedDelta);
        QVERIFY(run(d, change == "restart" ? AdcRestart : AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        QCOMPARE(server.requests().size(), requests);
        // The redirected row finds its file under "k.bin" too: the name comes from where the
        // redirect led and not from "/moved".
        QCOMPARE(memory ? d.info().destination.data : fileBytes(dir.filePath("k.bin")), data);
        QVERIFY(sectionsCoverWhole(d.info().files.value(0).sections, size));
        QCOMPARE(d.info().files.value(0).size, qint64(size));
        QCOMPARE(d.info().resumeSupport, 1);
        QCOMPARE(d.info().resumeData.value("wwwEtag").toString(), QStringLiteral("\"k1\""));
        // An answer kept opens no connection, so none is counted; a request is counted open and closed.
        QCOMPARE(connections.size(), requests == 1 ? 0 : 2);
        // Holds for every row: the answer was either taken, dropped when the start could not use
        // it, or not kept at all. The store is the thread's, so bytes forgotten by an earlier
        // download would show here too.
        QCOMPARE(kept.keptBytes(), 0);
        // Kept once: the next start of the same resource asks again.
        if (requests == 1 && !memory) {
            // The answer was given away by the first start, and a restart asks the server in any
            // case, so the count goes from 1 to 2.
            QVERIFY(run(d, AdcRestart));
            QCOMPARE(server.requests().size(), 2);
            QCOMPARE(fileBytes(dir.filePath("k.bin")), data);
        }
    }

    // Another download's fetch into memory of the link a query just brought whole takes that
    // answer, once; a fetch into a file, another request, or the user's restart asks the server.
    void aQuerysWholeAnswerServesAnotherDownloadsMemoryFetch_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("requests");
        QTest::newRow("into memory") << true << QByteArray() << 1;
        QTest::newRow("into memory, twice") << true << QByteArray("twice") << 2;
        QTest::newRow("into a file") << false << QByteArray() << 2;
        QTest::newRow("with another referrer") << true << QByteArray("referer") << 2;
        QTest::newRow("restarted") << true << QByteArray("restart") << 2;
    }
    void aQuerysWholeAnswerServesAnotherDownloadsMemoryFetch()
    {
        QFETCH(bool, memory);
        QFETCH(QByteArray, change);
        QFETCH(int, requests);
        WwwTestServer server;
        server.setKeepAlive(true);
        const QByteArray data = randomBytes(2048, 41);
        server.route("/m.m3u8", [&](const WwwTestServer::Request& r) { return WwwTestServer::fileResponse(r, data, "\"m1\""); });
        QTemporaryDir dir;
        WwwDownload query(1);
        // The query's download writes into a folder while the other one collects in memory. The
        // answer can pass between them because the request is the same; the destination is no part
        // of it.
        query.setInfo(folderRecord(server.url("/m.m3u8"), dir.path()));
        QVERIFY(run(query, AdcQueryInfo));
        QCOMPARE(server.requests().size(), 1);

        WwwDownload other(2);
        AbstractDownloadPersistentInfo info =
            memory ? memoryRecord(server.url("/m.m3u8")) : folderRecord(server.url("/m.m3u8"), dir.path());
        if (change == "referer")
            info.source.referer = QStringLiteral("http://ref.example/");
        other.setInfo(info);
        QVERIFY(run(other, change == "restart" ? AdcRestart : AdcStart));
        QVERIFY2(other.info().isFinished(), other.info().lastError->description.c_str());
        QCOMPARE(memory ? other.info().destination.data : fileBytes(dir.filePath("m.m3u8")), data);
        // The second download has taken the answer, so the third one finds none and makes the
        // second request.
        if (change == "twice") {
            WwwDownload third(3);
            third.setInfo(memoryRecord(server.url("/m.m3u8")));
            QVERIFY(run(third, AdcStart));
            QCOMPARE(third.info().destination.data, data);
        }
        QCOMPARE(server.requests().size(), requests);
        // The query's own answer stays for its own start unless another took it.
        QCOMPARE(WwwKeptAnswers::forCurrentThread().keptCount(), requests == 1 || change == "twice" ? 0 : 1);
    }

    // Bodies wait in an unnamed file, heads in memory: each comes back whole and once, in any
    // order, and the file's pages go with the answers taken.
    void keptAnswersComeBackWholeInAnyOrder()
    {
        WwwKeptAnswers kept;
        // Chosen around the page size of 4096: far below it, a little above it, exactly one page
        // and many pages. Together they take 1 + 2 + 1 + 16 = 20 pages.
        const QList<int> sizes{4, 5000, 4096, 65536};
        QList<quint64> keys;
        QList<WwwResponseHead> heads;
        qint64 pages = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            auto a = std::make_shared<WwwKeptAnswer>();
            a->request.url = QUrl(QStringLiteral("http://h.example/%1").arg(i));
            a->head.addLine("HTTP/1.1 200 OK");
            a->head.addLine("Content-Length: " + QByteArray::number(sizes.at(i)));
            a->head.addLine("ETag: \"e" + QByteArray::number(i) + '"');
            // Fields of odd and empty lengths, a range: the head comes back field by field.
            a->head.addLine("Content-Range: bytes 0-" + QByteArray::number(sizes.at(i) - 1) + "/99999");
            a->head.addLine("X-Odd: " + QByteArray(i, 'o'));
            // The copy has to be made before keep(), which empties the answer it is given. The
            // comparison after take() needs the head as it was.
            heads.append(a->head);
            a->body = randomBytes(sizes.at(i), 60 + i);
            a->effectiveUrl = a->request.url.toString() + QString(i, QChar(0xe9));
            a->headerBytes = 100 + i;
            keys.append(kept.keep(a));
            QVERIFY(keys.last() != 0);
            // Emptied for the store's own use: what it gives back comes from the file.
            QVERIFY(a->body.isEmpty());
            // Rounds each body up to whole pages: 5000 becomes (5000 + 4095) / 4096 = 2 pages,
            // 8192 bytes, and 4096 stays at one. The total of the loop is 81920 bytes.
            pages += (sizes.at(i) + 4095) / 4096 * 4096;
        }
        QCOMPARE(kept.keptBytes(), pages);
        // Looks for a named file in the temporary folder after the bodies were written; the
        // store's file has to exist without a name there.
        QVERIFY(QDir::temp().entryList({QStringLiteral("vlt-answers-*")}).isEmpty());
        // Another thread's store never hands out this one's keys (a download moved between threads).
        WwwKeptAnswers other;
        auto foreign = std::make_shared<WwwKeptAnswer>();
        foreign->body = "abcd";
        const quint64 otherKey = other.keep(foreign);
        QVERIFY(otherKey != 0 && !keys.contains(otherKey));
        // Neither the order of keeping nor its reverse, so a store that only worked from one end
        // would hand back the wrong body.
        for (const int i : {2, 0, 3, 1}) {
            const std::shared_ptr<const WwwKeptAnswer> a = kept.take(keys.at(i));
            QVERIFY(a);
            QCOMPARE(a->body, randomBytes(sizes.at(i), 60 + i));
            QCOMPARE(a->head.status, 200);
            QCOMPARE(a->head.contentLength, qint64(sizes.at(i)));
            QCOMPARE(a->head.header("etag"), "\"e" + QByteArray::number(i) + '"');
            QCOMPARE(a->head.headers, heads.at(i).headers);
            QCOMPARE(a->head.rangeFirst, heads.at(i).rangeFirst);
            QCOMPARE(a->head.rangeLast, qint64(sizes.at(i) - 1));
            QCOMPARE(a->head.rangeTotal, heads.at(i).rangeTotal);
            QCOMPARE(a->effectiveUrl, QStringLiteral("http://h.example/%1").arg(i) + QString(i, QChar(0xe9)));
            QCOMPARE(a->headerBytes, qint64(100 + i));
            QVERIFY(a->answers(a->request));
            // A key is good for one take. The second one returns null and does not hand out bytes
            // whose pages may already be in use again.
            QVERIFY(!kept.take(keys.at(i)));
        }
        QCOMPARE(kept.keptBytes(), 0);
        QCOMPARE(kept.keptCount(), 0);
        // The file starts over once empty; an answer past its age is dropped unread.
        auto late = std::make_shared<WwwKeptAnswer>();
        late->body = "x";
        WwwKeptAnswers::Bounds bounds = kept.bounds();
        // keep() does not look at the age and still returns a key; the age is judged at take(),
        // which returns null here and frees the bytes all the same.
        bounds.maxAgeMs = -1;
        kept.setBounds(bounds);
        const quint64 key = kept.keep(late);
        QVERIFY(key != 0);
        QVERIFY(!kept.take(key));
        QCOMPARE(kept.keptBytes(), 0);
    }

    // Progress reaches the record while bytes come, and a transfer that
    // stands still tells nothing new at every tick.
    void progressIsToldWhileBytesComeAndNotWhileTheyStop()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(512 << 10, 12);
        // Shared between the test and the server's handler, which copies the pointer. Clearing the
        // value later lets the last byte go in an answer that is already under way.
        auto held = std::make_shared<bool>(true);
        server.route("/p.bin", [&data, held](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = data;
            // 512 KiB at 16 KiB per tick takes 32 ticks, roughly a third of a second, which is
            // enough for several reports at the interval of 20 set on the download.
            r.rate = 16 << 10;
            r.holdLastByte = held;
            return r;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setProgressInterval(20);
        d.setInfo(folderRecord(server.url("/p.bin"), dir.path()));
        QList<qint64> told;
        connect(&d, &WwwDownload::progressChanged, this, [&](qint64 done, qint64) { told.append(done); });
        d.doCommand(AdcStart);
        // One byte short of the size is the point where the held answer stands still. The transfer
        // is neither finished nor failed, so the timer of the progress reports is still running.
        QVERIFY(waitFor([&] { return !told.isEmpty() && told.last() == data.size() - 1; }));
        QVERIFY2(told.size() >= 3, qPrintable(QString::number(told.size())));
        // The same value twice in a row would pass here; a report smaller than one before it would
        // not.
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        const qsizetype atStill = told.size();
        // Many times the progress interval. A report sent at every tick, whether or not bytes
        // came, would lengthen the list during this wait.
        QTest::qWait(300);
        QCOMPARE(told.size(), atStill);
        *held = false;
        QVERIFY(waitFor([&] { return !d.isRunning(); }));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(fileBytes(dir.filePath("p.bin")), data);
    }

    void resumesAfterStopByteIdentical()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(3 << 20, 2);
        server.serveFile("/f.bin", data, 48 * 1024);
        QTemporaryDir dir;
        WwwDownload d(1);
        setUpPartFileDownload(d, server.url("/f.bin"), dir.path());
        d.doCommand(AdcStart);
        // Stops after a good part of the 3 MiB has arrived but long before the end, so that both
        // the kept bytes and the missing ones are there to be checked.
        QVERIFY(waitFor([&] { return d.info().files.value(0).doneBytes() > 300000; }));
        QVERIFY(run(d, AdcStop));
        // A stop by the user ends the run with this category and code 4, the same pair as an
        // aborted question about an existing file. It is no failure of the transfer.
        QCOMPARE(d.lastError().category, std::string("GenericError"));
        QCOMPARE(d.lastError().code, 4);
        const qint64 done = d.info().files[0].doneBytes();
        QVERIFY(done > 0 && done < data.size() && !d.info().isFinished());
        QVERIFY(QFile::exists(dir.filePath("f.bin.part")));

        // The server's list goes on growing over both runs; this index separates the requests of
        // the resumed run from those of the first.
        const int before = server.requests().size();
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        QCOMPARE(sha256(fileBytes(dir.filePath("f.bin"))), sha256(data));
        QVERIFY(!QFile::exists(dir.filePath("f.bin.part")));
        const auto later = server.requests().mid(before);
        // A request from byte 0 would mean that the file was started over. The final hash alone
        // could not tell, because a fresh download gives the same bytes.
        QVERIFY(std::all_of(later.begin(), later.end(), [](const auto& r) { return r.rangeFirst > 0; }));
        // If-Range makes the server honour the range only while the tag still matches; otherwise
        // it sends the whole resource. Without that condition, bytes of a newer version could be
        // joined to the old ones.
        QVERIFY(std::all_of(later.begin(), later.end(), [](const auto& r) { return r.headers.value("if-range") == "\"v1\""; }));

        // Started again after success it keeps the data and reports no error.
        QVERIFY(run(d, AdcStart));
        QVERIFY(!d.info().hasError() && d.info().isFinished());
    }

    void resumesAfterTheProcessIsKilled()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(4 << 20, 3);
        server.serveFile("/k.bin", data, 16 * 1024);
        QTemporaryDir dir;
        // The bytes on disk come from a run that never got to finish its work. The download below
        // knows nothing of it beyond this record and the folder.
        const AbstractDownloadPersistentInfo saved = recordLeftByKill(server.url("/k.bin"), dir.path(), 500000);
        QVERIFY(saved.files.value(0).doneBytes() > 0);

        WwwDownload d(1);
        QVERIFY(d.setInfo(saved));
        const int before = server.requests().size();
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(diskPath(d))), sha256(data));
        // Resumed: no request starts inside bytes the saved record counted as done.
        const auto later = server.requests().mid(before);
        QVERIFY(!later.isEmpty());
        for (const auto& r : later) {
            QVERIFY(r.rangeFirst >= 0);
            // Each section covers the half-open range from its offset to offset + done as fetched.
            // A request may start exactly at the end of that range, which is where a resumed one
            // should begin, but not inside it.
            for (const auto& sec : saved.files[0].sections)
                QVERIFY2(r.rangeFirst < sec.offset || r.rangeFirst >= sec.offset + sec.done,
                         qPrintable(QString::number(r.rangeFirst)));
        }
    }

    void severalConnectionsShareOneFile()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(6 << 20, 4);
        server.serveFile("/big.bin", data, 128 * 1024);
        QTemporaryDir dir;
        WwwDownload d(1);
        QtConnectionsMap peak;
        int peakCount = 0;
        // The signal carries only a change, so the current number is summed up anew from the whole
        // map, in which each entry counts the connections to one server.
        connect(&d, &WwwDownload::connectionsMapChangedDelta, this, [&] {
            int n = 0;
            for (const auto& e : d.connectionsMap())
                n += e.count;
            peakCount = std::max(peakCount, n);
        });
        d.setInfo(folderRecord(server.url("/big.bin"), dir.path()));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(dir.filePath("big.bin"))), sha256(data));
        // The first check is what the download says of itself, the second what the server saw.
        // Both are needed: a map that only claimed a second connection would pass the first one
        // alone.
        QVERIFY(peakCount >= 2);
        QVERIFY(server.maxConcurrent() >= 2);
        const auto& sections = d.info().files[0].sections;
        QVERIFY(sections.size() >= 2);
        QVERIFY(sectionsCoverWhole(sections, data.size()));
        QVERIFY(d.connectionsMap().isEmpty());
    }

    void twoThreadsReceiveOneFileAcrossStopAndResume()
    {
        // 12 MiB at 64 KiB per tick for each answer. Even four connections need some 48 ticks for
        // it, about half a second, so that the state waited for below lasts long enough to be
        // seen.
        PartFileRun fixture(12 << 20, 31);
        WwwTestServer& server = fixture.server;
        const QByteArray& data = fixture.data;
        QTemporaryDir& dir = fixture.dir;
        WwwDownload& d = fixture.first;
        int threads = 0;
        connect(&d, &WwwDownload::progressChanged, this,
                [&] { threads = std::max(threads, d.details().value(QStringLiteral("threads")).toInt()); });
        d.doCommand(AdcStart);
        // The stop must hit both threads while they receive. The 3 MiB make it likely that each
        // half already has bytes on disk, which the check of the second half then relies on.
        QVERIFY(waitFor([&] {
            return d.details().value(QStringLiteral("threads")).toInt() == 2 &&
                   d.details().value(QStringLiteral("connections")).toInt() == 4 &&
                   d.info().files.value(0).doneBytes() > (3 << 20);
        }));
        QVERIFY(run(d, AdcStop));
        QCOMPARE(d.lastError().code, 4);
        QCOMPARE(d.details().value(QStringLiteral("threads")).toInt(), 0);
        QVERIFY(d.connectionsMap().isEmpty());
        // What the record counts is on disk, in the ranges of both threads.
        const QList<AbstractDownloadFileSection> stopped = d.info().files[0].sections;
        // Read after the stop has ended, when the writers have nothing left to do. A section that
        // counted bytes still in a queue would differ from the source here.
        const QByteArray disk = fileBytes(dir.filePath("r.bin.part"));
        qint64 counted = 0;
        bool secondHalf = false;
        for (const auto& sec : stopped) {
            QCOMPARE(disk.mid(sec.offset, sec.done), data.mid(sec.offset, sec.done));
            counted += sec.done;
            // Only sections that begin in the second half are looked at, so the flag is proof that
            // the other thread's bytes reached the record.
            secondHalf = secondHalf || (sec.offset >= data.size() / 2 && sec.done > 0);
        }
        QVERIFY(counted > 0 && counted < data.size());
        QVERIFY(secondHalf);

        // Set back so that the maximum taken by the handler is that of the second run and not a
        // leftover of the first.
        threads = 0;
        const int before = server.requests().size();
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(threads, 2);
        QCOMPARE(sha256(fileBytes(dir.filePath("r.bin"))), sha256(data));
        // Covers both runs. The two threads share the limit of four connections; each taking four
        // of its own would show as more.
        QVERIFY(server.maxConcurrent() <= 4);
        for (const auto& r : server.requests().mid(before))
            for (const auto& sec : stopped)
                QVERIFY2(r.rangeFirst < sec.offset || r.rangeFirst >= sec.offset + sec.done,
                         qPrintable(QString::number(r.rangeFirst)));
        QVERIFY(sectionsCoverWhole(d.info().files[0].sections, data.size()));
    }

    void aWriteRefusedInEitherThreadEndsTheRunWithWhatIsOnDisk_data()
    {
        QTest::addColumn<qint64>("limit");
        // The first half is the network thread's part, the second the receive thread's.
        QTest::newRow("in the network thread's part") << qint64(2 << 20);
        // The file has 16 MiB and its second half starts at 8 MiB. A limit of 14 MiB leaves the
        // first half and most of the second writable and refuses only the last 2 MiB. The limit of
        // 2 MiB in the row above already refuses within the first half.
        QTest::newRow("in the receive thread's part only") << qint64(14 << 20);
    }

    // A write the file refuses (past the process's file size limit here) in either part of a
    // segmented transfer (the network thread's, written by the writers' thread, or the receive
    // thread's, written there) ends the run with the file error, the record counts only bytes
    // on disk, and a run without the limit then completes the file.
    void aWriteRefusedInEitherThreadEndsTheRunWithWhatIsOnDisk()
    {
        QFETCH(qint64, limit);
        const QByteArray data = randomBytes(16 << 20, 41);
        WwwTestServer server;
        bool slow = true;
        // `slow` is read anew for each request. The first run is slowed so that it can be stopped
        // with most of the file missing, and later runs go at full speed.
        server.route("/f.bin", [&](const WwwTestServer::Request& r) {
            WwwTestServer::Response response = WwwTestServer::fileResponse(r, data, "\"v1\"");
            if (slow)
                response.rate = 16 * 1024;
            return response;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        setUpPartFileDownload(d, server.url("/f.bin"), dir.path());
        // The first run makes the file at its whole size; the limit then refuses only writes.
        d.doCommand(AdcStart);
        QVERIFY(waitFor([&] {
            return d.details().value(QStringLiteral("threads")).toInt() == 2 &&
                   d.info().files.value(0).doneBytes() > 0;
        }));
        QVERIFY(run(d, AdcStop));
        slow = false;
        struct rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // Going past the file size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it turns into an ordinary write error, so this has to come before the limit is
        // set.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        // Only the soft limit is lowered. The hard one stays as it was, which is what allows the
        // process to raise the soft limit again afterwards.
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked only after the limit and the signal handler are back. A
        // check placed here could leave the test early and keep the limit for every later test of
        // the process.
        const bool ended = run(d, AdcStart);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(ended);
        QVERIFY2(d.lastError().category == "QtFileError",
                 (d.lastError().category + " " + std::to_string(d.lastError().code) + " " + d.lastError().description).c_str());
        QVERIFY(!d.info().isFinished());
        QVERIFY(d.connectionsMap().isEmpty());
        const QByteArray disk = fileBytes(dir.filePath("f.bin.part"));
        qint64 counted = 0;
        // The refused write must not be counted: each section's range is read back from the disk
        // and compared, so a count that ran ahead of the file would fail here.
        for (const auto& sec : d.info().files[0].sections) {
            QCOMPARE(disk.mid(sec.offset, sec.done), data.mid(sec.offset, sec.done));
            counted += sec.done;
        }
        QString secs;
        for (const auto& sec : d.info().files[0].sections)
            secs += QStringLiteral(" [%1 %2 %3]").arg(sec.offset).arg(sec.size).arg(sec.done);
        QVERIFY2(counted < data.size(), qPrintable(QString::number(counted) + secs));

        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(dir.filePath("f.bin"))), sha256(data));
    }

    void transferSocketsTakeTheirOwnReceiveBufferWhereTheSystemAllows_data()
    {
        // The function answers for a system's largest allowed buffer. Its 0 means that no size is
        // set and the kernel goes on tuning the buffer by itself.
        QTest::addColumn<qint64>("systemMax");
        QTest::addColumn<qint64>("asked");
        // Debian's default: a buffer of its own would end the autotuning far below what it reaches.
        QTest::newRow("the usual 208 KiB: autotuned") << qint64(212992) << qint64(0);
        // All or nothing: one byte below 4 MiB already gives 0, because a buffer cut down by the
        // system would be fixed at that smaller size.
        QTest::newRow("a byte short: autotuned") << qint64((4 << 20) - 1) << qint64(0);
        QTest::newRow("4 MiB") << qint64(4 << 20) << qint64(4 << 20);
        QTest::newRow("more: still 4 MiB") << qint64(64 << 20) << qint64(4 << 20);
        QTest::newRow("unknown: autotuned") << qint64(0) << qint64(0);
    }

    void transferSocketsTakeTheirOwnReceiveBufferWhereTheSystemAllows()
    {
        QFETCH(qint64, systemMax);
        QFETCH(qint64, asked);
        QCOMPARE(wwwReceiveBufferFor(systemMax), asked);
    }

    // Set before the connection is made, where the kernel takes all of it (twice what is asked).
    void aTransfersSocketHasItsOwnReceiveBuffer()
    {
        const qint64 asked = wwwReceiveBufferFor(fileBytes("/proc/sys/net/core/rmem_max").trimmed().toLongLong());
        // With 0 no buffer size is set on the socket, so there would be nothing to measure. The
        // limit is read from the running system, and the test is skipped where it is too low.
        if (asked == 0)
            QSKIP("this system's largest receive buffer is below a transfer's");
        WwwTestServer server;
        const QByteArray data = randomBytes(2 << 20, 43);
        // Bytes a 10 ms tick: the connection is still open when looked at.
        server.serveFile("/b.bin", data, 16 * 1024);
        QTemporaryDir dir;
        WwwDownloader d;
        // Names the file once the answer's head is there. The folder is declared before the
        // downloader and so outlives it.
        d.prepareTarget = [&](const WwwResponseHead&, AbstractError&) { return dir.filePath("b.bin"); };
        QSignalSpy finished(&d, &WwwDownloader::finished);
        WwwDownloader::Config config;
        config.request.url = QUrl(QString::fromLatin1(server.url("/b.bin")));
        config.size = data.size();
        config.memoryTarget = false;
        d.start(config);
        // The socket can be inspected only while it exists, so the test waits for the first bytes
        // before it looks.
        QTRY_VERIFY_WITH_TIMEOUT(d.bodyBytesReceived() > 0, 10000);
        const quint16 port = quint16(config.request.url.port());
        QList<int> buffers;
        // The entries are links named after the process's open descriptors. Those of sockets point
        // to no path on the disk, and QDir lists such links only when the System filter is set.
        for (const QString& name : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const int s = name.toInt();
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            // Passes over what is no socket, what has no peer and what is connected elsewhere. The
            // server's own end of the connection drops out too: its peer is the client's port, and
            // only the client's end has the server's port as its peer.
            if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
                ntohs(peer.sin_port) != port)
                continue;
            int buffer = 0;
            socklen_t size = sizeof buffer;
            QCOMPARE(::getsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, &size), 0);
            buffers.append(buffer);
        }
        // Comparing the whole list also fixes the number of matching sockets at one. For a request
        // of 4 MiB the kernel reports 8 MiB, since Linux doubles the value to make room for its
        // own bookkeeping.
        QCOMPARE(buffers, QList<int>({int(2 * asked)}));
        QVERIFY(finished.wait(20000));
        QCOMPARE(sha256(fileBytes(dir.filePath("b.bin"))), sha256(data));
    }

    void handOverBlocksEndPastTheFilesBoundaries_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("room");
        // Rows are written in KiB. The ends of the blocks lie at 64, 576, 1088 and so on, always
        // 512 apart.
        constexpr qint64 k = 1024;
        QTest::newRow("the file's start: up to the first end") << qint64(0) << 64 * k;
        QTest::newRow("inside the first block") << 60 * k + 7 << 4 * k - 7;
        QTest::newRow("at an end: a whole block") << 64 * k << 512 * k;
        QTest::newRow("at an aligned 512 KiB: never a whole one") << 512 * k << 64 * k;
        // The next end after 576 KiB is 1088 KiB. From one byte past 576 that leaves 512 KiB less
        // one byte, so an end just passed is not used again.
        QTest::newRow("a byte past an end") << 576 * k + 1 << 512 * k - 1;
        // 5 GiB is a multiple of 512 KiB, so the result is the same as for an offset of 100. The
        // cast before the shift keeps the number in 64 bits, where it would overflow an int.
        QTest::newRow("far in a large file") << (qint64(5) << 30) + 100 << 64 * k - 100;
    }

    // A segmented transfer's blocks end 64 KiB past each 512 KiB of the file, whatever the
    // range's start or a flush of a slow connection left, so none covers an aligned 512 KiB.
    void handOverBlocksEndPastTheFilesBoundaries()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, room);
        QCOMPARE(wwwHandOverRoom(offset), room);
        // Checks the rule itself as well as the row's number. For 60 KiB + 7 the room is 4 KiB -
        // 7, the sum 64 KiB, and the remainder the 64 KiB that is asked for.
        QCOMPARE((offset + room) % (512 * 1024), qint64(64 * 1024));
    }

    void aThreadOutOfRangesTakesPartOfTheOthers_data()
    {
        QTest::addColumn<bool>("slowFirstHalf");
        // The first half is the network thread's part, the second the receive thread's.
        QTest::newRow("the receive thread's part comes slowly") << false;
        QTest::newRow("the network thread's part comes slowly") << true;
    }

    // The thread whose ranges came at once takes parts of the other's, which come slowly,
    // instead of waiting for them or ending; the file and its record stay whole.
    void aThreadOutOfRangesTakesPartOfTheOthers()
    {
        QFETCH(bool, slowFirstHalf);
        const QByteArray data = randomBytes(16 << 20, 37);
        const qint64 half = data.size() / 2;
        // A range is slow when the half it starts in is the one the row slows. A request without a
        // range, reported as -1, is counted with the second half.
        const auto slow = [&](qint64 first) { return (first >= 0 && first < half) == slowFirstHalf; };
        WwwTestServer server;
        server.route("/s.bin", [&](const WwwTestServer::Request& r) {
            WwwTestServer::Response response = WwwTestServer::fileResponse(r, data, "\"v1\"");
            // The 8 MiB of the slow half take 128 ticks, shared by the connections working on it,
            // while the other half comes as fast as the loopback allows. That gap is the time in
            // which the faster thread runs out of work.
            if (slow(r.rangeFirst))
                response.rate = 64 * 1024;
            return response;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        int threads = 0;
        connect(&d, &WwwDownload::progressChanged, this,
                [&] { threads = std::max(threads, d.details().value(QStringLiteral("threads")).toInt()); });
        d.setInfo(folderRecord(server.url("/s.bin"), dir.path()));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(threads, 2);
        QCOMPARE(sha256(fileBytes(dir.filePath("s.bin"))), sha256(data));
        // Counts requests by where they start. Ranges handed to the other thread still start in
        // the slow half, so they raise this number above what the slow thread opened by itself.
        int slowRanges = 0;
        for (const auto& r : server.requests())
            slowRanges += slow(r.rangeFirst) ? 1 : 0;
        // The slow part's two, and those it gave the other.
        QVERIFY2(slowRanges >= 4, qPrintable(QString::number(slowRanges)));
        QVERIFY(server.maxConcurrent() <= 4);
        QVERIFY(sectionsCoverWhole(d.info().files[0].sections, data.size()));
        QCOMPARE(d.info().files[0].doneBytes(), qint64(data.size()));
    }

    // Bytes that a hold kept back and the section then refuses (a connection
    // cut at a split point just as the writers caught up) end the transfer at
    // once, though the server keeps the connection open.
    void refusedBytesAfterAHoldEndTheTransfer()
    {
        WwwTestServer server;
        // The head promises 1 MiB, the body has 64 KiB, and the connection then stays open.
        // libcurl goes on waiting for the rest, so neither an end of data nor a close can finish
        // the transfer in place of the refusal.
        server.route("/open", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = QByteArray(64 * 1024, 'x');
            r.headers.append({"Content-Length", QByteArray::number(1 << 20)});
            r.holdOpen = true;
            return r;
        });
        WwwRequest request;
        request.url = QUrl(QString::fromLatin1(server.url("/open")));
        WwwDownloadSection section(QtCurlMulti::forCurrentThread(), request, -1, -1, WwwDownloadSection::Transfer);
        bool refuse = false;
        qint64 taken = 0;
        // Returning false refuses the bytes; it has to end the transfer with libcurl's write
        // error. `refuse` is turned on only after the hold, so the very bytes that were held back
        // are the ones refused.
        section.onData = [&](const char*, qint64 size) {
            if (refuse)
                return false;
            taken += size;
            return true;
        };
        int doneCode = -1;
        section.onDone = [&](CURLcode code, const QString&) { doneCode = int(code); };
        section.setHold(true);
        section.start();
        // Set before the start, the hold takes effect with the first body bytes. The section then
        // reports itself paused, and the check after it shows that none of them were handed over.
        QTRY_VERIFY_WITH_TIMEOUT(section.isPaused(), 10000);
        QCOMPARE(taken, 0);
        refuse = true;
        QElapsedTimer sinceRelease;
        sinceRelease.start();
        // Letting go delivers what was held back, and onData refuses it. The end has to follow
        // from this call alone, as the server sends nothing more that could wake the transfer.
        section.setHold(false);
        QTRY_COMPARE_WITH_TIMEOUT(doneCode, int(CURLE_WRITE_ERROR), 10000);
        QVERIFY2(sinceRelease.elapsed() < 5000, qPrintable(QString::number(sinceRelease.elapsed())));
        QVERIFY(!section.isActive());
    }

    // A transfer held and released again and again (the writers' queue at its
    // bound) goes on each time on the socket's kept notifier, and once the
    // connection is closed no notifier watches its number.
    void heldTransferComesBackOnItsSocketEachTime()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(8 << 20, 13);
        server.serveFile("/h.bin", data);
        WwwRequest request;
        request.url = QUrl(QString::fromLatin1(server.url("/h.bin")));
        QtCurlMulti* multi = QtCurlMulti::forCurrentThread();
        WwwDownloadSection section(multi, request, -1, -1, WwwDownloadSection::Transfer);
        // The releases die with the section: one still queued at the end would reach it gone.
        QObject releases;
        QByteArray got;
        int holds = 0;
        section.onData = [&](const char* bytes, qint64 size) {
            const qint64 before = got.size();
            got.append(bytes, size);
            // True when this delivery crossed a multiple of 256 KiB: growing from 250 to 266 KiB
            // changes the quotient from 0 to 1. That spreads the holds evenly over the transfer,
            // whatever the size of the single deliveries.
            if (before / (256 << 10) != got.size() / (256 << 10)) {
                ++holds;
                section.setHold(true);
                // Released from the event loop a moment later, after this callback has returned.
                // The transfer is thereby really paused and has to be woken, instead of going on
                // as if nothing had happened.
                QTimer::singleShot(1, &releases, [&section] { section.setHold(false); });
            }
            return true;
        };
        int doneCode = -1;
        section.onDone = [&](CURLcode code, const QString&) { doneCode = int(code); };
        // The thread's earlier transfers left theirs, one pair per socket number at most.
        const qsizetype kept = multi->findChildren<QSocketNotifier*>().size();
        section.start();
        QTRY_COMPARE_WITH_TIMEOUT(doneCode, int(CURLE_OK), 20000);
        QVERIFY(got == data);
        // 8 MiB hold 32 multiples of 256 KiB. Half of that is enough here, because a single
        // delivery might cross more than one.
        QVERIFY2(holds >= 16, qPrintable(QString::number(holds)));
        const QList<QSocketNotifier*> notifiers = multi->findChildren<QSocketNotifier*>();
        // One new socket number may add one read and one write notifier. With every hold making a
        // new pair the difference would be at least 32, so this shows that setWatch found the old
        // ones.
        QVERIFY2(notifiers.size() <= kept + 2, qPrintable(QString::number(notifiers.size() - kept)));
        for (QSocketNotifier* n : notifiers)
            QVERIFY(!n->isEnabled());
    }

    void stalledWritersKeepTheReceivedBytesToAShortQueue()
    {
        // While the disk takes nothing, the connections stop reading past the
        // 2 MiB queue and a block instead of filling memory; once it takes again
        // the file is whole.
        WwwTestServer server;
        const QByteArray data = randomBytes(32 << 20, 11);
        server.serveFile("/big.bin", data);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.bin");
        QThread writers;
        writers.start();
        // Belongs to the writers' thread after the move, so a call queued to it runs there and
        // blocks that thread's event loop until `release` is given.
        QObject blocker;
        blocker.moveToThread(&writers);
        QSemaphore stalled, release;
        QMetaObject::invokeMethod(&blocker, [&] { stalled.release(); release.acquire(); }, Qt::QueuedConnection);
        // Waits until the blocking call has really begun. A transfer started earlier might get
        // some blocks written before the thread stands still.
        QVERIFY(stalled.tryAcquire(1, 5000));

        WwwDownloader d;
        // Before the downloader goes, on every way out: its end waits for the writers.
        const auto stop = qScopeGuard([&] {
            // Releasing a second time after the test has done so itself is harmless: it only
            // leaves a spare permit. Without it, a failed check above would leave the thread
            // blocked and wait() would not return.
            release.release();
            writers.quit();
            writers.wait();
        });
        d.prepareTarget = [&](const WwwResponseHead&, AbstractError&) { return path; };
        QSignalSpy finished(&d, &WwwDownloader::finished);
        WwwDownloader::Config config;
        config.request.url = QUrl(QString::fromLatin1(server.url("/big.bin")));
        config.size = data.size();
        config.memoryTarget = false;
        config.writersThread = &writers;
        d.start(config);
        // Settled only past the queue's bound: a loaded machine may stall the
        // transfer for longer than one look below, well before the queue fills.
        QTRY_VERIFY_WITH_TIMEOUT(d.bodyBytesReceived() > (2 << 20), 20000);
        qint64 seen = -1;
        // Looks every 300 ms until two looks give the same number, which means that the
        // connections have stopped reading. The limit of 100 looks ends the loop after 30 seconds
        // even if bytes keep coming.
        for (int i = 0; i < 100 && d.bodyBytesReceived() != seen; ++i) {
            seen = d.bodyBytesReceived();
            QTest::qWait(300);
        }
        const qint64 held = d.bodyBytesReceived();
        // The number is taken first and the writers are freed before it is judged, so that the
        // stall ends whatever the outcome.
        release.release();
        // 7 << 19 is 3.5 MiB. Of the 32 MiB the server offers, no more than that may be received
        // while nothing is written: the queue of 2 MiB and some blocks on their way to it.
        QVERIFY2(held > (2 << 20) && held <= (7 << 19), qPrintable(QString::number(held)));
        QVERIFY(finished.wait(20000));
        QVERIFY2(!finished.first().first().value<AbstractError>().isError(),
                 finished.first().first().value<AbstractError>().description.c_str());
        QCOMPARE(d.doneBytes(), qint64(data.size()));
        QCOMPARE(sha256(fileBytes(path)), sha256(data));
    }

    void refusedExtraConnectionsLeaveOneThatFinishes_data()
    {
        QTest::addColumn<bool>("wrongRange");
        QTest::newRow("busy") << false;
        // Bytes of another place in the file must never be written here.
        QTest::newRow("range answered from elsewhere") << true;
    }
    void refusedExtraConnectionsLeaveOneThatFinishes()
    {
        QFETCH(bool, wrongRange);
        WwwTestServer server;
        const QByteArray data = randomBytes(5 << 20, 11);
        server.route("/one", [&](const WwwTestServer::Request& req) {
            // The first connection alone is served, and every one opened beside it gets a 503. The
            // download has to give those up and still bring the file in over the one that works.
            if (server.activeConnections() > 1 && !wrongRange) {
                WwwTestServer::Response busy;
                busy.status = 503;
                return busy;
            }
            WwwTestServer::Request asked = req;
            // A request from 2621440, say, is answered with the bytes from 2617344, and the
            // answer's range says so. The first request starts at 0 and is left as it is, so the
            // download begins normally and only its extra connections are led astray.
            if (wrongRange && req.rangeFirst > 0)
                asked.rangeFirst = req.rangeFirst - 4096;
            auto r = WwwTestServer::fileResponse(asked, data, "\"v1\"");
            r.rate = 256 * 1024;
            return r;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(folderRecord(server.url("/one"), dir.path()));
        QVERIFY(run(d, AdcStart));
        if (!wrongRange) {
            QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
            QCOMPARE(sha256(fileBytes(dir.filePath("one"))), sha256(data));
            return;
        }
        // Such a server can only end the run; what the record counts is the resource's own bytes.
        QVERIFY(!d.info().isFinished());
        // The record may still count the bytes that the first connection brought. Each counted
        // range is compared with the source, which would show bytes of another place.
        const QByteArray disk = fileBytes(diskPath(d));
        qint64 counted = 0;
        for (const auto& sec : d.info().files[0].sections) {
            QCOMPARE(disk.mid(sec.offset, sec.done), data.mid(sec.offset, sec.done));
            counted += sec.done;
        }
        QVERIFY(counted > 0);
    }

    void childWritesAtAnOffsetOfItsParentsFile()
    {
        WwwTestServer server;
        const QByteArray segment = randomBytes(200000, 5);
        server.serveFile("/seg", segment);
        QTemporaryDir dir;
        const QByteArray parent(600000, 'X');
        {
            QFile f(dir.filePath("movie.ts.part"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(parent);
        }
        AbstractDownloadPersistentInfo info = folderRecord(server.url("/seg"), dir.path());
        info.flags |= AbstractDownloadPersistentInfo::FlagKeepPartialSuffix | AbstractDownloadPersistentInfo::FlagNoLogLines;
        AbstractDownloadFileInfo file;
        file.path = "movie.ts";
        file.tmpPath = "movie.ts.part";
        // The segment's 200000 bytes belong at 250000 to 449999 of the parent's file, with the
        // parent's own bytes before and after them.
        file.writeOffset = 250000;
        info.files = {file};
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrRename});
        d.setInfo(info);
        QVERIFY(d.supportsWriteOffset());
        // A second of margin on each side, since the times in the record may be stored less finely
        // than the clock read here.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        // A child keeps its times in UTC; they are still the instants of its end.
        const QDateTime ended = QDateTime::currentDateTime().addSecs(1);
        for (const QDateTime& t : {d.info().finishedTime, d.info().lastErrorTime})
            QVERIFY2(t.isValid() && t >= started && t <= ended, qPrintable(t.toString(Qt::ISODateWithMs)));
        QCOMPARE(d.info().files[0].size, qint64(segment.size()));
        QCOMPARE(d.info().files[0].doneBytes(), qint64(segment.size()));
        QCOMPARE(d.info().resumeSupport, 1);
        QByteArray expected = parent;
        // Replaces as many bytes as the segment has, so the length stays at 600000. The hash over
        // the whole file then also shows that nothing around the segment was touched or cut off.
        expected.replace(250000, segment.size(), segment);
        QCOMPARE(sha256(fileBytes(dir.filePath("movie.ts.part"))), sha256(expected));
        // The partial name must remain. The file belongs to the parent, which still has other
        // segments to write, so a finished child may not rename it.
        QVERIFY(!QFile::exists(dir.filePath("movie.ts")));

        // A planned segment size is a bound: a longer answer never writes into the parent's next part.
        server.serveFile("/long", randomBytes(300000, 24));
        info.source.url = QUrl(QString::fromLatin1(server.url("/long")));
        // The plan says 100000 bytes and the server has 300000. Everything from 100000 on must
        // still be what the first child left, whatever the outcome of this run.
        info.files[0].size = 100000;
        info.files[0].writeOffset = 0;
        WwwDownload b(2);
        b.setSettings({QStringLiteral("part"), false, DefrRename});
        b.setInfo(info);
        QVERIFY(run(b, AdcStart));
        const QByteArray after = fileBytes(dir.filePath("movie.ts.part"));
        QCOMPARE(after.mid(100000), expected.mid(100000));
    }

    // Segments fetched one after another reuse the connection of the one before.
    void childrenInTurnShareOneConnection()
    {
        const QByteArray segment = randomBytes(30000, 31);
        KeepAliveServer server(segment);
        QVERIFY(server.isListening());
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i) {
            AbstractDownloadPersistentInfo info = folderRecord(server.url("/seg"), dir.path());
            info.flags |= AbstractDownloadPersistentInfo::FlagKeepPartialSuffix
                        | AbstractDownloadPersistentInfo::FlagNoLogLines;
            AbstractDownloadFileInfo file;
            file.path = "movie.ts";
            // Places the three children at 0, 30000 and 60000, so together they build one file of
            // three equal segments without a gap.
            file.writeOffset = i * segment.size();
            info.files = {file};
            WwwDownload d(i + 1);
            d.setInfo(info);
            QVERIFY(run(d, AdcStart));
            QVERIFY2(d.info().isFinished(), d.info().lastError->description.c_str());
        }
        QCOMPARE(fileBytes(dir.filePath("movie.ts")), segment.repeated(3));
        // Each child is a new download object. The connection can be shared only because it
        // belongs to the thread's QtCurlMulti, which lives longer than any of them.
        QCOMPARE(server.accepted, 1);
    }

    // A child resumed from bytes its parent's file already holds: a segment held whole, or
    // followed by the parent's next parts, finishes at its own size without a byte fetched.
    void childResumesFromItsParentsFile_data()
    {
        QTest::addColumn<qint64>("inFile");
        QTest::newRow("part of the segment") << qint64(1000);
        QTest::newRow("the whole segment") << qint64(5000);
        QTest::newRow("the segment and the next part") << qint64(8000);
    }

    void childResumesFromItsParentsFile()
    {
        QFETCH(qint64, inFile);
        WwwTestServer server;
        const QByteArray segment = randomBytes(5000, 32);
        server.serveFile("/seg", segment);
        QTemporaryDir dir;
        const QByteArray next(3000, 'N');
        // 100 bytes of the parent, then as much of the segment and the part after it as the row
        // asks for: with 8000 that is the whole segment of 5000 and all 3000 bytes that follow.
        const QByteArray before = QByteArray(100, 'P') + (segment + next).left(inFile);
        {
            QFile f(dir.filePath("movie.ts.part"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        AbstractDownloadPersistentInfo info = folderRecord(server.url("/seg"), dir.path());
        info.flags |= AbstractDownloadPersistentInfo::FlagKeepPartialSuffix | AbstractDownloadPersistentInfo::FlagNoLogLines;
        AbstractDownloadFileInfo file;
        file.path = "movie.ts";
        file.tmpPath = "movie.ts.part";
        file.writeOffset = 100;
        // The size of -1 says that the segment's length is not known yet. In the last row the
        // section therefore counts 8000 bytes as done, of which only 5000 are the segment's; the
        // run has to bring the count down.
        file.sections = {AbstractDownloadFileSection{0, -1, inFile}};
        info.files = {file};
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrRename});
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(d.info().isFinished(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files[0].size, qint64(segment.size()));
        QCOMPARE(d.info().files[0].doneBytes(), qint64(segment.size()));
        const QByteArray after = fileBytes(dir.filePath("movie.ts.part"));
        QCOMPARE(after.left(100 + segment.size()), QByteArray(100, 'P') + segment);
        // In the last row these are the 3000 bytes of the next part, which must survive. In the
        // others nothing lies behind the segment and both sides are empty.
        QCOMPARE(after.mid(100 + segment.size()), before.mid(100 + segment.size()));
        QCOMPARE(server.requests().size(), 1);
        // The resume asks from what it has, even where that is at or past the segment's end. The
        // answer to that single request is enough to learn the real size.
        QCOMPARE(server.requests().first().rangeFirst, inFile);
    }

    void postsDataIntoMemory()
    {
        WwwTestServer server;
        server.route("/echo", [](const WwwTestServer::Request& r) {
            WwwTestServer::Response resp;
            // Sends back the parts of the request that matter here, so the body in memory shows
            // the method, the type, the data and the two headers in one comparison.
            resp.body = r.method + " " + r.headers.value("content-type") + " " + r.body + " " +
                        r.headers.value("x-token") + " " + r.headers.value("referer");
            resp.headers = {{"Content-Type", "text/plain"}};
            return resp;
        });
        AbstractDownloadPersistentInfo info = memoryRecord(server.url("/echo"));
        info.source.rarelySet.edit().postData = "a=1&b=2";
        info.source.referer = "http://ref.example/";
        info.source.rarelySet.edit().customData.insert("headers", QVariantHash{{"X-Token", "t9"}});
        WwwDownload d(1);
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().destination.data,
                 QByteArray("POST application/x-www-form-urlencoded a=1&b=2 t9 http://ref.example/"));
        QVERIFY(d.info().isFinished());

        // No content type is given in either case. It follows from the data: a form for a=1&b=2,
        // and JSON for a body that is a JSON object.
        info.source.rarelySet.edit().postData = "{\"k\":1}";
        WwwDownload j(2);
        j.setInfo(info);
        QVERIFY(run(j, AdcStart));
        QVERIFY(j.info().destination.data.startsWith("POST application/json {\"k\":1}"));
    }

    void unauthorizedAsksAndSucceedsAfterTheAnswer()
    {
        WwwTestServer server;
        server.route("/secret", [](const WwwTestServer::Request& r) {
            WwwTestServer::Response resp;
            if (r.headers.value("authorization") != "Basic " + QByteArray("alice:pw").toBase64()) {
                resp.status = 401;
                resp.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
                resp.body = "denied";
                return resp;
            }
            resp.body = "treasure";
            return resp;
        });
        WwwDownload d(1);
        d.setInfo(memoryRecord(server.url("/secret")));
        QList<QtNetworkAuthScope> scopes;
        QString answerUser = QStringLiteral("alice");
        // The signal is answered on the spot: the download reads the authenticator when the
        // handlers have returned, so the login has to be filled in here and not later.
        connect(&d, &WwwDownload::authenticationRequired, this,
                [&](const QtNetworkAuthScope& scope, QAuthenticator* a) {
                    scopes.append(scope);
                    a->setUser(answerUser);
                    a->setPassword("pw");
                });
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().destination.data, QByteArray("treasure"));
        // One question only. The login is used for the request that follows and is not asked for
        // again once it has been accepted.
        QCOMPARE(scopes.size(), 1);
        QCOMPARE(scopes[0].realm, QStringLiteral("vault"));
        QVERIFY(!scopes[0].proxy);
        // The scope names the server and not the page, so a saved answer can serve other paths
        // there too.
        QCOMPARE(scopes[0].rootUrl.path(), QString());

        // No answer: the run ends with the status for the engine's question.
        answerUser.clear();
        WwwDownload n(2);
        n.setInfo(memoryRecord(server.url("/secret")));
        // Leaving the user empty counts as no answer, and the download must not send an empty
        // login in its place.
        connect(&n, &WwwDownload::authenticationRequired, this,
                [&](const QtNetworkAuthScope&, QAuthenticator* a) { a->setUser(QString()); });
        QVERIFY(run(n, AdcStart));
        QCOMPARE(n.lastError().category, std::string("HttpError"));
        QCOMPARE(n.lastError().code, 401);
        // The body of the 401, "denied", is a message of the server and not the resource, so it
        // may not end up as the download's data.
        QVERIFY(n.info().destination.data.isEmpty());
    }

    // A Basic login given in the link: the record keeps the user in the URL and the password
    // enciphered, and every request still sends both without a question.
    void aLinksLoginLeavesItsUrlAndStillSignsIn()
    {
        const QByteArray secret = "Xq7-unique-secret";
        WwwTestServer server;
        server.route("/secret", [&](const WwwTestServer::Request& r) {
            WwwTestServer::Response resp;
            if (r.headers.value("authorization") != "Basic " + ("alice:" + secret).toBase64()) {
                resp.status = 401;
                resp.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
                return resp;
            }
            resp.body = "treasure";
            return resp;
        });
        QByteArray url = server.url("/secret");
        // Puts the login into the link the way a user would paste it. setInfo has to take the
        // password out again before anything can show or store the record's address.
        url.replace("http://", "http://alice:" + secret + "@");
        WwwDownload d(1);
        QVERIFY(d.setInfo(memoryRecord(url)));
        QVERIFY(!d.info().source.url.toString().contains(QString::fromLatin1(secret)));
        QCOMPARE(d.info().source.url.userName(), QStringLiteral("alice"));
        int questions = 0;
        // Counts the questions without answering them. If the login were lost between the record
        // and the request, the server's 401 would lead here.
        connect(&d, &WwwDownload::authenticationRequired, this, [&] { ++questions; });
        // The query and the start each build their own request, so both have to carry the login.
        for (AbstractDownloadCommand cmd : {AdcQueryInfo, AdcStart}) {
            QVERIFY(run(d, cmd));
            QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        }
        QCOMPARE(d.info().destination.data, QByteArray("treasure"));
        QCOMPARE(questions, 0);
        QVERIFY(!d.info().source.url.toString().contains(QString::fromLatin1(secret)));
    }

    // Each row names the path, the bytes already stored, and the category and code the run must
    // end with. The engine acts on that pair, so it matters which one is reported and not just
    // that the run failed. Rows with stored bytes test a resume, the others a fresh start.
    void failuresEndWithTheirCategories_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("doneBefore");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::newRow("not found") << QByteArray("/none") << qint64(0) << "HttpError" << 404;
        QTest::newRow("range refused fresh") << QByteArray("/416") << qint64(0) << "HttpError" << 416;
        QTest::newRow("server error") << QByteArray("/500") << qint64(0) << "HttpError" << 503;
        QTest::newRow("redirect loop") << QByteArray("/loop") << qint64(0) << "QtNetworkError" << 10;
        QTest::newRow("redirect to unknown scheme") << QByteArray("/magnet") << qint64(0) << "QtNetworkError" << 301;
        QTest::newRow("unknown scheme") << QByteArray("gopherx://h/") << qint64(0) << "libcurl" << 1;
        QTest::newRow("dropped connection") << QByteArray("/drop") << qint64(0) << "QtNetworkError" << 2;
        QTest::newRow("length lies") << QByteArray("/lie") << qint64(0) << "QtNetworkError" << 2;
        QTest::newRow("refused port") << QByteArray("http://127.0.0.1:1/") << qint64(0) << "QtNetworkError" << 1;
        // 150000 bytes are stored and the resource now has 100000, so the range asked for lies
        // past its end. It counts as a changed resource, the same outcome as a new tag.
        QTest::newRow("resume, resource shrank") << QByteArray("/short") << qint64(150000) << "AbstractDownloadError" << 2;
        QTest::newRow("resume, changed etag") << QByteArray("/changed") << qint64(1000) << "AbstractDownloadError" << 2;
        QTest::newRow("resume, range ignored") << QByteArray("/noranges") << qint64(1000) << "AbstractDownloadError" << 1;
        QTest::newRow("resume, wrong range") << QByteArray("/badrange") << qint64(1000) << "AbstractDownloadError" << 1;
    }
    void failuresEndWithTheirCategories()
    {
        QFETCH(QByteArray, path);
        QFETCH(qint64, doneBefore);
        QFETCH(QString, category);
        QFETCH(int, code);
        WwwTestServer server;
        const QByteArray data = randomBytes(200000, 6);
        server.route("/416", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 416;
            r.headers = {{"Content-Range", "bytes */0"}};
            return r;
        });
        server.route("/500", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 503;
            return r;
        });
        server.route("/loop", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            r.headers = {{"Location", "/loop"}};
            return r;
        });
        server.route("/magnet", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            r.headers = {{"Location", "magnet:?xt=urn:btih:abc"}};
            return r;
        });
        server.route("/drop", [&](const WwwTestServer::Request& req) {
            auto r = WwwTestServer::fileResponse(req, data, "\"v1\"");
            r.cutAfter = 70000;
            return r;
        });
        server.route("/lie", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"Content-Length", "500000"}};
            r.body = data;
            return r;
        });
        const QByteArray shorter = data.left(100000);
        server.serveFile("/short", shorter);
        server.serveFile("/changed", data, 0, "\"v2\"");
        server.route("/noranges", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"ETag", "\"v1\""}};
            r.body = data;
            return r;
        });
        server.route("/badrange", [&](const WwwTestServer::Request& req) {
            auto r = WwwTestServer::fileResponse(req, data, "\"v1\"");
            // Overwrites the last header, which relies on fileResponse putting Content-Range at
            // the end. Asked from 1000, the server sends 199000 bytes and claims "bytes
            // 0-198999/200000", so the range does not start where the stored bytes end.
            r.headers.last() = {"Content-Range", "bytes 0-" + QByteArray::number(r.body.size() - 1) + "/" +
                                                     QByteArray::number(data.size())};
            return r;
        });

        QTemporaryDir dir;
        // Rows with a full address are taken as they are, because they point at a scheme or a port
        // where the test server is not.
        const QByteArray url = path.contains("://") ? path : server.url(path);
        AbstractDownloadPersistentInfo info = folderRecord(url, dir.path());
        // Builds what an earlier run would have left: the entry with its section, the mark that
        // the download made the file, the tag it saw, and the same number of bytes on disk. If one
        // of them were missing, the download could start afresh and not resume.
        if (doneBefore > 0) {
            AbstractDownloadFileInfo file;
            file.path = "r.bin";
            file.size = data.size();
            file.sections = {{0, data.size(), doneBefore}};
            file.flags = AbstractDownloadFileInfo::FileCreated;
            info.files = {file};
            info.resumeSupport = 1;
            info.resumeData = {{"wwwEtag", "\"v1\""}};
            QFile f(dir.filePath("r.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data.left(doneBefore));
        }
        WwwDownload d(1);
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QCOMPARE(QString::fromStdString(d.lastError().category), category);
        QCOMPARE(d.lastError().code, code);
        QVERIFY(!d.info().isFinished());
        // Libraries other than libcurl may handle such a link, so the target is kept in the record
        // for the engine to pass on.
        if (code == 301)
            QCOMPARE(d.info().alternativeSource->url.scheme(), QStringLiteral("magnet"));
        if (category == "AbstractDownloadError" && code == 2)
            QVERIFY(d.info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
        if (category == "AbstractDownloadError" && code == 1)
            QCOMPARE(d.info().resumeSupport, 2);
        // What the record counts as done is on disk, byte for byte.
        const auto& files = d.info().files;
        if (!files.isEmpty() && files[0].doneBytes() > 0) {
            const QByteArray disk = fileBytes(diskPath(d));
            // The file may be longer than the count, for example when it was made at its full size
            // at once, but it may not be shorter.
            QVERIFY(disk.size() >= files[0].doneBytes());
            QCOMPARE(disk.left(files[0].doneBytes()), data.left(files[0].doneBytes()));
        }
    }

    // Whatever a server sends, a file is finished only when the record counts every byte and the
    // disk holds them, and a server's redirect never points the engine at a local file.
    void malformedAnswersNeverFinishAFalseFile_data()
    {
        // An empty category or a code of -1 leaves that part unchecked, for rows where only the
        // failure as such is certain. 5000 bytes of body are sent in most rows, so that the head
        // alone decides.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("odd but readable header lines")
            << ok + "X-Bin: \x01\xff\xfe\r\nX-Long: " + QByteArray(20000, 'a') + "\r\nContent-Length: 5000\r\n"
            << qint64(5000) << true << "" << 0;
        QTest::newRow("header line without colon")
            << ok + "\x01\x02\xff junk\r\nContent-Length: 5000\r\n" << qint64(5000) << false << "libcurl" << 8;
        QTest::newRow("negative length") << ok + "Content-Length: -5\r\n" << qint64(5000) << false << "libcurl" << 8;
        QTest::newRow("length beyond 64 bits")
            << ok + "Content-Length: 99999999999999999999999\r\n" << qint64(5000) << false << "libcurl" << 8;
        // The head announces 1 TiB and the connection closes after 5000 bytes. The missing rest
        // has to count as a broken connection and not as a finished small file.
        QTest::newRow("huge length, short body")
            << ok + "Content-Length: 1099511627776\r\n" << qint64(5000) << false << "QtNetworkError" << 2;
        QTest::newRow("two lengths") << ok + "Content-Length: 5000\r\nContent-Length: 9000\r\n" << qint64(5000)
                                     << false << "" << -1;
        QTest::newRow("range beyond the total")
            << QByteArray("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-9999/5000\r\nContent-Length: 5000\r\n") << qint64(5000)
            << false << "AbstractDownloadError" << 1;
        QTest::newRow("range not from the start")
            << QByteArray("HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-5099/6000\r\nContent-Length: 5000\r\n")
            << qint64(5000) << false << "AbstractDownloadError" << 1;
        // The range itself is consistent with its 5000 bytes, but the total says 9000. A check of
        // the length alone would take this for complete.
        QTest::newRow("range shorter than its total")
            << QByteArray("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4999/9000\r\nContent-Length: 5000\r\n") << qint64(5000)
            << false << "QtNetworkError" << 2;
        // The server sent all it has from byte 0 and names no total.
        QTest::newRow("range of unknown total")
            << QByteArray("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4999/*\r\nContent-Length: 5000\r\n") << qint64(5000)
            << true << "" << 0;
        QTest::newRow("redirect to a local file")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n") << qint64(0) << false
            << "libcurl" << 1;
        QTest::newRow("redirect to another scheme")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: dict://127.0.0.1:1/x\r\nContent-Length: 0\r\n") << qint64(0) << false
            << "" << -1;
        QTest::newRow("status line only garbage") << QByteArray("\x16\x03\x01 not http at all\r\n") << qint64(0)
                                                  << false << "" << -1;
        // The client's TLS hello meets a plain HTTP answer.
        QTest::newRow("tls handshake fails") << ok + "Content-Length: 5000\r\n" << qint64(5000) << false
                                             << "QtNetworkError" << 6;
    }
    void malformedAnswersNeverFinishAFalseFile()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodySize);
        QFETCH(bool, finishes);
        QFETCH(QString, category);
        QFETCH(int, code);
        const QByteArray body = randomBytes(bodySize, 21);
        // A bare socket server and not WwwTestServer, since the answers here break the rules that
        // a proper server keeps.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        connect(&raw, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = raw.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s, &head, &body] {
                    // The request is gathered in a property of the socket, so each connection has
                    // its own and it goes away with the socket.
                    const QByteArray request = s->property("request").toByteArray() + s->readAll();
                    s->setProperty("request", request);
                    // A TLS hello has no blank line: answer it at once.
                    if ((!request.contains("\r\n\r\n") && !request.startsWith('\x16')) ||
                        s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    // The row's head lacks its final blank line, which is added here together with
                    // Connection: close. disconnectFromHost then waits until everything written
                    // has been sent.
                    s->write(head + "Connection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        QTemporaryDir dir;
        // The one row that needs TLS is told by its name; the server stays a plain one, and that
        // is what makes the handshake fail.
        const QString scheme = QTest::currentDataTag() == QLatin1String("tls handshake fails") ? "https" : "http";
        const QUrl url(QStringLiteral("%1://127.0.0.1:%2/r.bin").arg(scheme).arg(raw.serverPort()));
        WwwDownload d(1);
        d.setInfo(folderRecord(url.toEncoded(), dir.path()));
        QVERIFY(run(d, AdcStart));
        const AbstractDownloadPersistentInfo info = d.info();
        QVERIFY2(info.isFinished() == finishes, (info.lastError->category + ": " + info.lastError->description).c_str());
        if (finishes) {
            QVERIFY2(!info.hasError(), info.lastError->description.c_str());
            QCOMPARE(info.files[0].size, bodySize);
            QCOMPARE(fileBytes(diskPath(d)), body);
        } else {
            QVERIFY(info.hasError());
            if (!category.isEmpty())
                QCOMPARE(QString::fromStdString(info.lastError->category), category);
            if (code >= 0)
                QCOMPARE(info.lastError->code, code);
        }
        QVERIFY(!info.alternativeSource->url.isLocalFile());
        // A failed run may leave its own partial file behind. A file of another name would mean
        // that the server's answer chose where to write.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
            QVERIFY2(name.startsWith(QLatin1String("r.bin")), qPrintable(name));
    }

    // A size from an earlier query is a guess: with nothing downloaded yet, the answer that carries
    // the body decides where the file ends, never the stale size.
    void freshStartTakesTheSizeOfItsAnswer_data()
    {
        QTest::addColumn<int>("newSize");
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("ranges");
        QTest::newRow("grew, file") << 150000 << false << false << false;
        QTest::newRow("shrank, file") << 50000 << false << false << false;
        QTest::newRow("grew, memory") << 150000 << true << false << false;
        QTest::newRow("grew, no length") << 150000 << false << true << false;
        QTest::newRow("grew, ranges") << 150000 << false << false << true;
        QTest::newRow("shrank, ranges") << 50000 << false << false << true;
    }
    void freshStartTakesTheSizeOfItsAnswer()
    {
        QFETCH(int, newSize);
        QFETCH(bool, memory);
        QFETCH(bool, chunked);
        QFETCH(bool, ranges);
        WwwTestServer server;
        QByteArray data = randomBytes(100000, 22);
        bool queried = false;
        // Without ranges nothing tells of the change but the length of the answer.
        server.route("/v", [&](const WwwTestServer::Request& req) {
            // exchange returns the old value, so the first request, the query's, sees false and
            // all later ones see true. With ranges the tag changes along with that.
            const bool afterQuery = std::exchange(queried, true);
            if (ranges)
                return WwwTestServer::fileResponse(req, data, afterQuery ? "\"v2\"" : "\"v1\"");
            WwwTestServer::Response r;
            r.body = data;
            if (chunked && afterQuery) {
                // Without a length the body ends where the connection does.
                r.headers = {{"Transfer-Encoding", "chunked"}};
                // One chunk with its length in hexadecimal in front, 249f0 for 150000 bytes, and
                // an empty chunk as the end. The answer names no total, so the size is known only
                // when the last chunk has come.
                QByteArray body = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n0\r\n\r\n";
                r.body = body;
            }
            return r;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(memory ? memoryRecord(server.url("/v")) : folderRecord(server.url("/v"), dir.path()));
        QVERIFY(run(d, AdcQueryInfo));
        QCOMPARE(d.info().files.value(0).size, qint64(100000));
        // The handler refers to this variable, so the resource changes on the server between the
        // query and the start.
        data = randomBytes(newSize, 23);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files[0].size, qint64(newSize));
        QCOMPARE(memory ? d.info().destination.data : fileBytes(diskPath(d)), data);
    }

    // A segment child opens its parent's file with its first data: the failure ends it all the same.
    void fileErrorsEndTheRun_data()
    {
        QTest::addColumn<bool>("child");
        QTest::newRow("download") << false;
        QTest::newRow("segment child") << true;
    }

    void fileErrorsEndTheRun()
    {
        QFETCH(bool, child);
        WwwTestServer server;
        server.serveFile("/w", randomBytes(100000, 12));
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder cannot exist: a file stands where it should be.
        WwwDownload d(1);
        AbstractDownloadPersistentInfo info = folderRecord(server.url("/w"), dir.filePath("blocker/sub"));
        // The child gets the flags and the offset of a segment. Such a download opens its file at
        // another moment than an ordinary one, so the error takes another way to the end of the
        // run.
        if (child) {
            info.flags |= AbstractDownloadPersistentInfo::FlagKeepPartialSuffix
                        | AbstractDownloadPersistentInfo::FlagNoLogLines;
            AbstractDownloadFileInfo file;
            file.path = "movie.ts";
            file.writeOffset = 1000;
            info.files = {file};
        }
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QCOMPARE(d.lastError().category, std::string("QtFileError"));
        QVERIFY(!d.info().isFinished());
        // Bytes that were received but could not be written must not be counted, or a later resume
        // would skip them.
        QCOMPARE(d.info().files.value(0).doneBytes(), qint64(0));
    }

    void existingFileIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("rename") << int(DfeaRename);
        QTest::newRow("overwrite") << int(DfeaOverwrite);
        QTest::newRow("abort") << int(DfeaAbort);
    }
    void existingFileIsAskedAbout()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(300000, 13);
        server.serveFile("/f.bin", data);
        QTemporaryDir dir;
        // Short and unlike the downloaded data, so that any write into it, even a partial one, can
        // be seen afterwards.
        const QByteArray old("the user's own file");
        {
            QFile f(dir.filePath("f.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        QFETCH(int, answer);
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrAsk});
        d.setInfo(folderRecord(server.url("/f.bin"), dir.path()));
        QStringList asked;
        int askedIndex = -1;
        QList<int> applied;
        connect(&d, &WwwDownload::fileExistsActionRequired, this, [&](int index, const QStringList& files) {
            askedIndex = index;
            asked = files;
            // The question is pending while no byte reaches the disk.
            QVERIFY(!QFile::exists(dir.filePath("f.bin.part")));
            QCOMPARE(d.currentTasks(), quint64(0));
            // Answered later, as the engine's dialog does.
            QTimer::singleShot(10, &d, [&d, index, answer] {
                d.fileExistsAction(index, AbstractDownloadFileExistsAction(answer));
            });
        });
        connect(&d, &WwwDownload::fileExistsActionApplied, this,
                [&](int, AbstractDownloadFileExistsAction action, const AbstractError& error) {
                    QVERIFY(!error.isError());
                    applied.append(int(action));
                });
        // The transfer going on after the answer is announced, with its task.
        QList<quint64> announced;
        connect(&d, &WwwDownload::tasksChanged, this, [&] { announced.append(d.currentTasks()); });
        QVERIFY(run(d, AdcStart));
        // After a rename or an overwrite exactly one change is announced, the one to the transfer.
        // An aborted question leads to no transfer, so the list has to stay empty.
        QCOMPARE(announced, answer == DfeaAbort ? QList<quint64>{} : QList<quint64>{AdtTransfer});
        QCOMPARE(askedIndex, 0);
        QCOMPARE(asked, QStringList{dir.filePath("f.bin")});
        // The download confirms the answer once. An action applied twice, or another one than was
        // chosen, would change this list.
        QCOMPARE(applied, QList<int>{answer});
        QVERIFY(!QFile::exists(dir.filePath("f.bin.part")));

        if (answer == DfeaAbort) {
            QCOMPARE(d.lastError().category, std::string("GenericError"));
            QCOMPARE(d.lastError().code, 4);
            QVERIFY(!d.info().isFinished());
            QCOMPARE(fileBytes(dir.filePath("f.bin")), old);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});
            return;
        }
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        QCOMPARE(sha256(fileBytes(diskPath(d))), sha256(data));
        // The new file gets a numbered name next to the old one, which must still have its bytes.
        if (answer == DfeaRename) {
            QCOMPARE(d.info().files[0].path, QStringLiteral("f (1).bin"));
            QCOMPARE(fileBytes(dir.filePath("f.bin")), old);
        } else {
            QCOMPARE(d.info().files[0].path, QStringLiteral("f.bin"));
        }
    }

    void stopWhileAskingLeavesTheDiskAlone()
    {
        WwwTestServer server;
        server.serveFile("/f.bin", randomBytes(100000, 14));
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("f.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrAsk});
        d.setInfo(folderRecord(server.url("/f.bin"), dir.path()));
        bool asked = false;
        connect(&d, &WwwDownload::fileExistsActionRequired, this, [&] {
            asked = true;
            // The stop comes from inside the signal that asks, so the download must be able to end
            // its run while it is still calling its listeners.
            d.doCommand(AdcStop);
        });
        QVERIFY(run(d, AdcStart));
        QVERIFY(asked);
        QCOMPARE(d.lastError().code, 4);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.bin"});
        QCOMPARE(fileBytes(dir.filePath("f.bin")), QByteArray("mine"));
        // The next start asks again instead of hanging on the old question.
        asked = false;
        // The first handler would stop this run as well, so it is taken off before the one that
        // answers is connected.
        disconnect(&d, &WwwDownload::fileExistsActionRequired, this, nullptr);
        connect(&d, &WwwDownload::fileExistsActionRequired, this, [&](int index) {
            asked = true;
            QTimer::singleShot(0, &d, [&d, index] { d.fileExistsAction(index, DfeaOverwrite); });
        });
        QVERIFY(run(d, AdcStart));
        QVERIFY(asked);
        QVERIFY2(d.info().isFinished(), d.info().lastError->description.c_str());
        // The files' helper lives for a run's files step only: thousands of finished downloads hold none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // deleteLater only posts an event. The line above delivers these events at once, so an
        // object still found here is one that nobody had marked for deletion.
        QVERIFY(d.findChildren<AbstractDownloadFilesOpsCompanion*>().isEmpty());
    }

    // A kill can fall between the final rename and the record of it, so the stored
    // record still names the partial file, which is gone.
    void startAfterKillAtTheFinishKeepsOneWholeFile_data()
    {
        QTest::addColumn<bool>("wholeRecord");
        QTest::addColumn<bool>("finalFileGone");
        QTest::newRow("record of the whole partial file") << true << false;
        QTest::newRow("record lagging mid-transfer") << false << false;
        QTest::newRow("final file gone too") << false << true;
    }
    void startAfterKillAtTheFinishKeepsOneWholeFile()
    {
        QFETCH(bool, wholeRecord);
        QFETCH(bool, finalFileGone);
        // 600000 bytes at the fixture's rate give the handler below several records in which the
        // file is under way but not complete.
        PartFileRun rig(600000, 21);
        QVariantHash stored;
        connect(&rig.first, &WwwDownload::changed, this, [&] {
            const auto& f = rig.first.info().files.value(0);
            // Takes the first record that names the partial file and counts some bytes, and no
            // later one. Stored as a hash, it stays as it was while the run goes on to its end.
            // Old record and finished disk together are what a kill at that moment leaves.
            if (!rig.first.info().isFinished() && !f.tmpPath.isEmpty() && f.doneBytes() > 0 && stored.isEmpty())
                stored = toVariantHash(rig.first.info());
        });
        QVERIFY(run(rig.first, AdcStart));
        QVERIFY(rig.first.info().isFinished());
        QVERIFY(!stored.isEmpty());
        if (finalFileGone)
            QVERIFY(QFile::remove(rig.dir.filePath("r.bin")));

        // Read back from the stored form, so that only what is really saved takes part in the
        // start.
        AbstractDownloadPersistentInfo record = persistentInfoFromVariantHash(stored);
        QCOMPARE(record.files.value(0).tmpPath, QStringLiteral("r.bin.part"));
        if (wholeRecord) // the last progress tick came after the last bytes
            record.files[0].sections = {AbstractDownloadFileSection{0, rig.data.size(), rig.data.size()}};
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrRename});
        QVERIFY(d.setInfo(record));
        QVERIFY(!d.info().isFinished());
        const int before = rig.server.requests().size();
        QVERIFY(run(d, AdcStart));
        QVERIFY2(d.info().isFinished() && !d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files[0].path, QStringLiteral("r.bin"));
        QVERIFY(d.info().files[0].tmpPath.isEmpty());
        // Exactly one file under its own name: neither a new partial file nor a numbered copy may
        // have been left beside it.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.bin")});
        QCOMPARE(sha256(fileBytes(rig.dir.filePath("r.bin"))), sha256(rig.data));
        const auto later = rig.server.requests().mid(before);
        if (finalFileGone) // started over: no hole where the lost file's bytes were counted
            QVERIFY(!later.isEmpty() && later.first().rangeFirst <= 0);
        else
            QVERIFY(later.isEmpty());
    }

    // The partial file's name is in the record before the file exists; a kill
    // after its creation and before the record knew of it leaves a file under
    // that name, which the next start takes for its own: no numbered copy.
    void partialNameIsRecordedBeforeTheFileIsMade()
    {
        PartFileRun rig(300000, 23);
        QVariantHash reserved;
        bool fileExistedWhenNamed = true;
        connect(&rig.first, &WwwDownload::changed, this, [&] {
            const auto& f = rig.first.info().files.value(0);
            // Looks for the moment in which the name is already in the record while the file is
            // not yet marked as created. If the file were made first, a kill in between would
            // leave one that no record knows.
            if (reserved.isEmpty() && !f.tmpPath.isEmpty() && !f.isCreated()) {
                reserved = toVariantHash(rig.first.info());
                fileExistedWhenNamed = QFileInfo::exists(rig.dir.filePath(f.tmpPath));
            }
        });
        QVERIFY(run(rig.first, AdcStart));
        QVERIFY(rig.first.info().isFinished());
        QVERIFY(!reserved.isEmpty());
        QVERIFY(!fileExistedWhenNamed);

        // What the kill leaves: the reserved record, and a file under its name.
        QVERIFY(QFile::remove(rig.dir.filePath("r.bin")));
        const AbstractDownloadPersistentInfo record = persistentInfoFromVariantHash(reserved);
        QCOMPARE(record.files.value(0).tmpPath, QStringLiteral("r.bin.part"));
        QFile left(rig.dir.filePath("r.bin.part"));
        // Content that differs from the resource: a start that took these 1000 bytes for
        // downloaded ones would give a wrong hash at the end.
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write(QByteArray(1000, 'z')) == 1000);
        left.close();
        WwwDownload d(1);
        d.setSettings({QStringLiteral("part"), false, DefrRename});
        QVERIFY(d.setInfo(record));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(d.info().isFinished() && !d.info().hasError(), d.info().lastError->description.c_str());
        // A start that took the leftover for somebody else's file would write under another name
        // and leave two files here.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.bin")});
        QCOMPARE(sha256(fileBytes(rig.dir.filePath("r.bin"))), sha256(rig.data));
    }

    void finishedFileTakesTheServerTime_data()
    {
        // With a suffix the finished file is renamed, without one it has its name from the
        // beginning. The time has to be set on the final file in both cases.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("renamed at the end") << QStringLiteral("part");
        QTest::newRow("written under its final name") << QString();
    }
    void finishedFileTakesTheServerTime()
    {
        QFETCH(QString, suffix);
        WwwTestServer server;
        server.serveFile("/t.bin", randomBytes(50000, 15));
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setSettings({suffix, true, DefrRename});
        d.setInfo(folderRecord(server.url("/t.bin"), dir.path()));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(d.info().isFinished(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().files[0].path, QStringLiteral("t.bin"));
        // The instant is the one the test server gives its files. Both sides are compared in UTC,
        // so the result does not depend on the machine's time zone.
        QCOMPARE(QFileInfo(dir.filePath("t.bin")).lastModified().toUTC(),
                 QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    }

    void droppedConnectionResumesToTheWholeFile()
    {
        WwwTestServer server;
        const QByteArray data = randomBytes(400000, 7);
        int calls = 0;
        server.route("/flaky", [&](const WwwTestServer::Request& req) {
            auto r = WwwTestServer::fileResponse(req, data, "\"v1\"");
            // Only the first answer is cut short; the second run gets a complete one.
            if (calls++ == 0)
                r.cutAfter = 150000;
            return r;
        });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(folderRecord(server.url("/flaky"), dir.path()));
        QVERIFY(run(d, AdcStart));
        QCOMPARE(d.lastError().code, 2);
        // Every byte that arrived before the cut is counted, not just those up to some block's
        // end, and the resume below starts at exactly this number.
        QCOMPARE(d.info().files[0].doneBytes(), qint64(150000));
        QCOMPARE(d.info().resumeSupport, 1);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(diskPath(d))), sha256(data));
        QCOMPARE(server.requests().last().rangeFirst, 150000);
    }

    // Stored bytes of unknown total and a 416 answer: complete only when the server's total is exactly them
    // and they are in the download's own file.
    void rangeRefusedOnResumeFinishesOnlyAtTheTotal_data()
    {
        // serverSize is what the server now has. The record counts 80000 bytes in every row, so
        // the request starts at 80000 and the server has nothing to send from there.
        QTest::addColumn<qint64>("serverSize");
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<bool>("ours");
        QTest::newRow("all here") << qint64(80000) << true << true;
        QTest::newRow("resource shrank") << qint64(50000) << false << true;
        // Counted bytes in a file the download never made are not trusted: all is fetched again.
        QTest::newRow("bytes in a file not ours") << qint64(80000) << true << false;
    }
    void rangeRefusedOnResumeFinishesOnlyAtTheTotal()
    {
        QFETCH(qint64, serverSize);
        QFETCH(bool, finishes);
        QFETCH(bool, ours);
        WwwTestServer server;
        const QByteArray data = randomBytes(80000, 25);
        server.serveFile("/u", data.left(serverSize));
        QTemporaryDir dir;
        AbstractDownloadPersistentInfo info = folderRecord(server.url("/u"), dir.path());
        AbstractDownloadFileInfo file;
        file.path = "u.bin";
        file.size = -1;
        // Size -1 and 80000 bytes done: the earlier run did not know the total, so it could not
        // know that it had everything either.
        file.sections = {{0, -1, data.size()}};
        file.flags = ours ? AbstractDownloadFileInfo::FileCreated : 0;
        info.files = {file};
        info.resumeSupport = 1;
        info.resumeData = {{"wwwEtag", "\"v1\""}};
        {
            QFile f(dir.filePath("u.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        WwwDownload d(1);
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        // With a file of its own the download asks for what follows the stored bytes. In a file it
        // has no mark for having made, it asks again from 0.
        QCOMPARE(server.requests().last().rangeFirst, ours ? qint64(data.size()) : 0);
        QCOMPARE(d.info().isFinished(), finishes);
        if (finishes) {
            QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
            QCOMPARE(d.info().files[0].size, qint64(data.size()));
            QCOMPARE(fileBytes(diskPath(d)), data);
        } else {
            QCOMPARE(d.lastError().category, std::string("AbstractDownloadError"));
            QCOMPARE(d.lastError().code, 2);
        }
    }

    void redirectKeepsCookiesAndRecordsItsTarget()
    {
        WwwTestServer server;
        server.route("/start", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            // The cookie arrives with the redirect and not with the file. It has to be sent on to
            // "/final", which returns the cookies it received as its body.
            r.headers = {{"Location", "/final"}, {"Set-Cookie", "sid=s3cr3t; Path=/"}};
            return r;
        });
        server.route("/final", [](const WwwTestServer::Request& req) {
            WwwTestServer::Response r;
            r.body = req.headers.value("cookie");
            return r;
        });
        AbstractDownloadPersistentInfo info = memoryRecord(server.url("/start"));
        info.source.rarelySet.edit().cookies = {QNetworkCookie("pref", "a")};
        WwwDownload d(1);
        d.setInfo(info);
        QStringList logged;
        // Both directions go into one list, so the check for the values covers the request lines
        // as well as the Set-Cookie line of the answer.
        connect(&d, &WwwDownload::sendingRequestHeaders, this, [&](qlonglong, const QStringList& l) { logged << l; });
        connect(&d, &WwwDownload::gotResponseHeaders, this, [&](qlonglong, const QStringList& l) { logged << l; });
        QVERIFY(run(d, AdcStart));
        // The request logger writes these lines to a file: no cookie values in them.
        const QString lines = logged.join("\n");
        QVERIFY2(lines.contains("GET http://") && lines.contains("/start") && lines.contains("/final") &&
                     lines.contains("HTTP 302") && lines.contains("HTTP 200"),
                 qPrintable(lines));
        QVERIFY2(!logged.join("\n").contains("pref=a") && !logged.join("\n").contains("s3cr3t"),
                 qPrintable(logged.join("\n")));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        const QByteArray sent = d.info().destination.data;
        QVERIFY2(sent.contains("pref=a") && sent.contains("sid=s3cr3t"), sent.constData());
        QCOMPARE(d.info().alternativeSource->url.path(), QStringLiteral("/final"));
        QCOMPARE(d.info().source.url.path(), QStringLiteral("/start"));
        // The place the redirect led to is stored with the cookies that were set on the way, so a
        // later request can go straight there.
        const auto cookies = d.info().alternativeSource->rarelySet->cookies;
        QVERIFY(std::any_of(cookies.begin(), cookies.end(), [](const QNetworkCookie& c) { return c.name() == "sid"; }));
    }

    // Each request takes a handle an ended one gave back: nothing of the last
    // download's goes with it, neither the cookies its server set nor its
    // options.
    void aNextDownloadTakesNothingOfTheLastOnesRequests()
    {
        WwwTestServer server;
        server.setKeepAlive(true);
        server.route("/first", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"Set-Cookie", "sid=s3cr3t; Path=/"}};
            r.body = "first";
            return r;
        });
        // Returns what it was sent. The cookie of "/first" has the path "/" and the same host, so
        // a handle that still knew it would send it here as well.
        server.route("/second", [](const WwwTestServer::Request& req) {
            WwwTestServer::Response r;
            r.body = "cookie=" + req.headers.value("cookie") + ";referer=" + req.headers.value("referer");
            return r;
        });
        AbstractDownloadPersistentInfo first = memoryRecord(server.url("/first"));
        first.source.referer = QStringLiteral("http://ref.example/");
        first.source.rarelySet.edit().cookies = {QNetworkCookie("pref", "a")};
        // The second round starts with a handle that a download without cookies gave back and does
        // the same again, so both orders of reuse are covered.
        for (int round = 0; round < 2; ++round) {
            WwwDownload d1(1);
            d1.setInfo(first);
            QVERIFY(run(d1, AdcStart));
            QCOMPARE(d1.info().destination.data, QByteArray("first"));
            WwwDownload d2(2);
            d2.setInfo(memoryRecord(server.url("/second")));
            QVERIFY(run(d2, AdcStart));
            QCOMPARE(d2.info().destination.data, QByteArray("cookie=;referer="));
        }
    }

    void checkAndRestartFollowTheRemoteResource()
    {
        WwwTestServer server;
        QByteArray data = randomBytes(100000, 9);
        QByteArray etag = "\"v1\"";
        // Data and tag are captured by reference: assigning new values below changes the resource
        // for the next request.
        server.route("/r", [&](const WwwTestServer::Request& req) { return WwwTestServer::fileResponse(req, data, etag); });
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(folderRecord(server.url("/r"), dir.path()));
        QVERIFY(run(d, AdcStart));
        QVERIFY(d.info().isFinished());
        QVERIFY(run(d, AdcCheckRemoteResourceChanged));
        QVERIFY(!(d.info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged));
        data = randomBytes(120000, 10);
        etag = "\"v2\"";
        // The check only compares. A change sets the flag and is no error, and the file on disk is
        // left for the restart to replace.
        QVERIFY(run(d, AdcCheckRemoteResourceChanged));
        QVERIFY(!d.info().hasError());
        QVERIFY(d.info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
        QVERIFY(run(d, AdcRestart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(!(d.info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged));
        QCOMPARE(sha256(fileBytes(diskPath(d))), sha256(data));
    }

    void engineServicesGiveProxyUserAgentAndConnectionLimits()
    {
        // The test server plays the proxy: a request that came with a full address is marked as
        // proxied, and its path is looked up among the same routes.
        WwwTestServer proxy;
        proxy.route("/p", [](const WwwTestServer::Request& r) {
            WwwTestServer::Response resp;
            resp.body = (r.proxied ? "proxied " : "direct ") + r.headers.value("user-agent");
            return resp;
        });
        auto chief = QSharedPointer<FakeChief>::create();
        const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
        chief->proxyList = {QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(), quint16(proxyUrl.port()))};
        WwwDownload d(1);
        d.setServices(chief, {});
        QMap<QString, int> seenHosts;
        // The signal tells changes, negative ones too when a connection closes. Only the positive
        // parts are added, so closing does not cancel what was seen.
        connect(&d, &WwwDownload::connectionsMapChangedDelta, this, [&](const QtConnectionsMap& delta) {
            for (auto it = delta.cbegin(); it != delta.cend(); ++it)
                seenHosts[it.key().host + ":" + QString::number(it.key().port)] += qMax(0, it.value().count);
        });
        // Never resolved: the proxy fetches it.
        d.setInfo(memoryRecord("http://resource.invalid/p"));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(d.info().destination.data, QByteArray("proxied VLT/test"));
        // The connection is counted for the proxy's host and port, which is where it really goes,
        // and not for the resource's host.
        QCOMPARE(seenHosts.keys(), QStringList{proxyUrl.host() + ":" + QString::number(proxyUrl.port())});

        // An FTP link through the HTTP proxy is a page the proxy answers, its status a status.
        proxy.route("/gone.bin", [](const WwwTestServer::Request&) {
            WwwTestServer::Response resp;
            resp.status = 404;
            resp.body = "no such file";
            return resp;
        });
        WwwDownload f(5);
        f.setServices(chief, {});
        f.setInfo(memoryRecord("ftp://resource.invalid/gone.bin"));
        QVERIFY(run(f, AdcStart));
        QCOMPARE(f.lastError().category, std::string("HttpError"));
        QCOMPARE(f.lastError().code, 404);
        QVERIFY(f.info().destination.data.isEmpty());

        AbstractDownloadPersistentInfo own = memoryRecord("http://resource.invalid/p");
        own.rarelySet.edit().userAgent = "Browser/1";
        WwwDownload b(2);
        b.setServices(chief, {});
        b.setInfo(own);
        QVERIFY(run(b, AdcStart));
        QCOMPARE(b.info().destination.data, QByteArray("proxied Browser/1"));

        // A proxy that wants credentials asks for them with a proxy scope.
        proxy.route("/locked", [](const WwwTestServer::Request& r) {
            WwwTestServer::Response resp;
            // The proxy's login has a header of its own, apart from the one meant for the server
            // behind it.
            if (r.headers.value("proxy-authorization") != "Basic " + QByteArray("px:pw").toBase64()) {
                resp.status = 407;
                resp.headers = {{"Proxy-Authenticate", "Basic realm=\"gate\""}};
                return resp;
            }
            resp.body = "through";
            return resp;
        });
        WwwDownload p(4);
        p.setServices(chief, {});
        p.setInfo(memoryRecord("http://resource.invalid/locked"));
        QList<QtNetworkAuthScope> scopes;
        connect(&p, &WwwDownload::authenticationRequired, this, [&](const QtNetworkAuthScope& s, QAuthenticator* a) {
            scopes << s;
            a->setUser("px");
            a->setPassword("pw");
        });
        QVERIFY(run(p, AdcStart));
        QVERIFY2(!p.info().hasError(), p.info().lastError->description.c_str());
        QCOMPARE(p.info().destination.data, QByteArray("through"));
        QCOMPARE(scopes.size(), 1);
        QVERIFY(scopes[0].proxy);
        QCOMPARE(scopes[0].realm, QStringLiteral("gate"));
        // The scope's root is built with https and the proxy's port, whatever the proxy itself
        // speaks; the flag beside it tells that it is a proxy.
        QCOMPARE(scopes[0].rootUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(scopes[0].rootUrl.port(), proxyUrl.port());

        // A tunnel the proxy refuses without credentials: the same question, then the proxy's code.
        proxy.route("CONNECT", [](const WwwTestServer::Request&) {
            WwwTestServer::Response resp;
            resp.status = 407;
            resp.headers = {{"Proxy-Authenticate", "Basic realm=\"gate\""}};
            return resp;
        });
        WwwDownload t(5);
        t.setServices(chief, {});
        t.setInfo(memoryRecord("https://resource.invalid/x"));
        int tunnelQuestions = 0;
        connect(&t, &WwwDownload::authenticationRequired, this, [&](const QtNetworkAuthScope& s, QAuthenticator*) {
            // One number checks two things: a single question for the proxy gives 1, while any
            // question for the server itself adds 100 and is seen at once.
            tunnelQuestions += s.proxy ? 1 : 100;
        });
        QVERIFY(run(t, AdcStart));
        QCOMPARE(tunnelQuestions, 1);
        QCOMPARE(t.lastError().category, std::string("QtNetworkError"));
        QCOMPARE(t.lastError().code, 105);

        // The engine's per-server limit holds over the download's own wish.
        WwwTestServer server;
        const QByteArray data = randomBytes(4 << 20, 13);
        server.serveFile("/big", data, 128 * 1024);
        chief->proxyList.clear();
        // The file is slow and large enough for several connections, as other tests show at the
        // same rate. Only this limit keeps it to one.
        chief->usage.maxConnectionsPerServer = 1;
        QTemporaryDir dir;
        WwwDownload one(3);
        one.setServices(chief, {});
        one.setInfo(folderRecord(server.url("/big"), dir.path()));
        QVERIFY(run(one, AdcStart));
        QVERIFY2(!one.info().hasError(), one.info().lastError->description.c_str());
        QCOMPARE(server.maxConcurrent(), 1);
        QCOMPARE(sha256(fileBytes(dir.filePath("big"))), sha256(data));
    }

    // The extra connections of a segmented download ask where the first one's
    // redirects led, with the cookies set on the way; a login given for the
    // link's host reaches no other host. The record keeps the link.
    void extraConnectionsAskWhereTheRedirectsLed_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host") << false;
        QTest::newRow("another host") << true;
    }
    void extraConnectionsAskWhereTheRedirectsLed()
    {
        QFETCH(bool, otherHost);
        const QByteArray secret = "Xq7-unique-secret";
        const QByteArray login = "Basic " + ("alice:" + secret).toBase64();
        const QByteArray data = randomBytes(8 << 20, 41);
        WwwTestServer link, other;
        // With the same host the redirect stays on the server that got the link; otherwise the
        // file is on a second one, which asks for no login.
        WwwTestServer& target = otherHost ? other : link;
        const QByteArray targetUrl = target.url("/file.bin");
        link.route("/start", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            r.headers = {{"Location", targetUrl}, {"Set-Cookie", "sid=chain; Path=/"}};
            return r;
        });
        target.route("/file.bin", [&](const WwwTestServer::Request& r) {
            // Refuses every request without the right login, so on the same host a connection that
            // lost it could bring no bytes.
            if (!otherHost && r.headers.value("authorization") != login) {
                WwwTestServer::Response refused;
                refused.status = 401;
                refused.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
                return refused;
            }
            WwwTestServer::Response answer = WwwTestServer::fileResponse(r, data, "\"v1\"");
            // Slow enough for every connection to open.
            answer.rate = 16 * 1024;
            return answer;
        });
        QByteArray url = link.url("/start");
        url.replace("http://", "http://alice:" + secret + "@");
        QTemporaryDir dir;
        WwwDownload d(1);
        QVERIFY(d.setInfo(folderRecord(url, dir.path())));
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(diskPath(d))), sha256(data));
        QCOMPARE(d.info().source.url.path(), QStringLiteral("/start"));

        int starts = 0, ranged = 0, signedIn = 0, withCookie = 0;
        for (const WwwTestServer::Request& r : link.requests())
            starts += r.path == "/start";
        for (const WwwTestServer::Request& r : target.requests()) {
            if (r.path != "/file.bin")
                continue;
            // Leaves out the first connection, which followed the redirect itself. Only requests
            // from inside the file belong to the extra connections.
            if (r.rangeFirst <= 0)
                continue;
            // libcurl may ask once without the login before it signs in.
            ++ranged;
            signedIn += r.headers.contains("authorization");
            withCookie += r.headers.value("cookie").contains("sid=chain");
        }
        QVERIFY2(ranged >= 2, qPrintable(QString::number(ranged)));
        // The chain is walked once. Extra connections that began at the link again would raise
        // this number and could end at another place.
        QCOMPARE(starts, 1);
        if (otherHost) {
            // Cookies know no ports: both servers are 127.0.0.1, so only the login is told apart.
            QCOMPARE(signedIn, 0);
        } else {
            QVERIFY2(signedIn >= 2 && withCookie >= 2,
                     qPrintable(QStringLiteral("%1 of %2 signed in, %3 with the cookie").arg(signedIn).arg(ranged).arg(withCookie)));
        }
    }

    // A download started while another holds every connection of the total
    // (its first and an extra one) waits for one to close, and looks again
    // only when one closes: not on a timer meanwhile.
    void startedDownloadWaitsForRoomUnderTheTotal()
    {
        // The counters go on over all downloads, so the values before the test are taken off at
        // the end.
        const WwwRoomCounts before = wwwRoomCounts();
        WwwTestServer server;
        const QByteArray a = randomBytes(6 << 20, 21), b = randomBytes(1 << 20, 22);
        server.serveFile("/a.bin", a, 128 * 1024);
        server.serveFile("/b.bin", b, 128 * 1024);
        auto chief = QSharedPointer<FakeChief>::create();
        chief->usage.maxConnections = 2;
        QTemporaryDir dir;
        WwwDownload first(1), second(2);
        bool firstEnded = false, secondEnded = false;
        // running is sent with true at the start and with false at the end. The flag stays set
        // once the end was seen.
        connect(&first, &WwwDownload::running, this, [&](bool on) { firstEnded = firstEnded || !on; });
        connect(&second, &WwwDownload::running, this, [&](bool on) { secondEnded = secondEnded || !on; });
        for (auto* d : {&first, &second})
            d->setServices(chief, {});
        first.setInfo(folderRecord(server.url("/a.bin"), dir.path()));
        second.setInfo(folderRecord(server.url("/b.bin"), dir.path()));
        first.doCommand(AdcStart);
        // The second download may start only when the first one holds both places. If it came
        // earlier it would get a place at once and have nothing to wait for.
        QVERIFY(waitFor([&] { return server.activeConnections() == 2; }));
        second.doCommand(AdcStart);
        QVERIFY(waitFor([&] { return firstEnded && secondEnded; }, 60000));
        QVERIFY2(!first.info().hasError(), first.info().lastError->description.c_str());
        QVERIFY2(!second.info().hasError(), second.info().lastError->description.c_str());
        // Exactly two: the first download used all it was allowed, and the second never went
        // beyond that.
        QCOMPARE(server.maxConcurrent(), 2);
        QCOMPARE(sha256(fileBytes(dir.filePath("a.bin"))), sha256(a));
        QCOMPARE(sha256(fileBytes(dir.filePath("b.bin"))), sha256(b));
        const WwwRoomCounts after = wwwRoomCounts();
        const quint64 waits = after.waits - before.waits, closes = after.closes - before.closes;
        // One wait when the second download starts and at most one more after each close: three
        // closes allow four waits. Looking again on a timer would give far more.
        QVERIFY2(waits >= 1 && waits <= closes + 1,
                 qPrintable(QStringLiteral("%1 waits for %2 closes").arg(waits).arg(closes)));
    }

    void speedLimitHolds_data()
    {
        QTest::addColumn<bool>("whileRunning");
        QTest::newRow("from the start") << false;
        // Both threads then take the new limit, and share it.
        QTest::newRow("set while two threads receive") << true;
    }
    void speedLimitHolds()
    {
        QFETCH(bool, whileRunning);
        WwwTestServer server;
        // 32 KiB per tick is some 3 MiB per second for each connection, clearly above the limit of
        // 1 MiB per second. The 24 MiB last about 24 seconds at the limit, so the transfer is
        // still going when the measurement ends.
        const QByteArray data = randomBytes(24 << 20, 8);
        server.serveFile("/fast", data, 32 * 1024);
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setProgressInterval(10);
        const qint64 limit = 1 << 20;
        NetworkUsageSettings nus;
        nus.maxDownloadSpeed = limit;
        if (!whileRunning)
            d.setNetworkUsageSettings(nus);
        d.setInfo(folderRecord(server.url("/fast"), dir.path()));
        d.doCommand(AdcStart);
        const auto twoThreads = [&] { return d.details().value(QStringLiteral("threads")).toInt() == 2; };
        QVERIFY(waitFor([&] { return twoThreads() && d.info().files.value(0).doneBytes() > 0; }));
        if (whileRunning) {
            d.setNetworkUsageSettings(nus);
            // What the unlimited start had in flight lands first.
            QTest::qWait(300);
        }
        QElapsedTimer t;
        t.start();
        // Both the clock and the byte count start here, in the middle of the run, so the opening
        // of the connections does not lower the result.
        const qint64 start = d.info().files[0].doneBytes();
        QTest::qWait(2000);
        const qint64 bytes = d.info().files[0].doneBytes() - start;
        const double rate = double(bytes) * 1000.0 / double(t.elapsed());
        QVERIFY(twoThreads());
        QVERIFY(run(d, AdcStop));
        // Allows a tenth on either side of 1048576, from about 943718 to 1153433 bytes per second.
        // The lower bound matters as well: two threads that each kept to half of an already halved
        // limit would be too slow.
        QVERIFY2(rate > limit * 0.9 && rate < limit * 1.1, QByteArray::number(rate).constData());
    }

    void untrustedCertificateAsksForTheHostKey()
    {
        WwwTestServer server(true);
        server.route("/s", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = "secure";
            return r;
        });
        const QByteArray expectedKey = server.certificate().publicKey().toDer();
        // Refusing comes first and accepting second, with a new download each time. An acceptance
        // must hold for its own run, so one question is expected in both.
        for (const bool accept : {false, true}) {
            WwwDownload d(1);
            d.setInfo(memoryRecord(server.url("/s")));
            QList<QtSslHost> asked;
            connect(&d, &WwwDownload::sslAcceptUnknownHostRequired, this, [&](const QtSslHost& host, bool* ok) {
                asked.append(host);
                *ok = accept;
            });
            QVERIFY(run(d, AdcStart));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].hp.host, QStringLiteral("127.0.0.1"));
            // What is shown to the user is the server's real public key; an accepted host is
            // recognised by it later.
            QCOMPARE(asked[0].key.key, expectedKey);
            QCOMPARE(asked[0].key.alg, 1);
            if (accept) {
                QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
                QCOMPARE(d.info().destination.data, QByteArray("secure"));
            } else {
                QCOMPARE(d.lastError().category, std::string("AbstractDownloadError"));
                QCOMPARE(d.lastError().code, 6);
                // The refused host stays readable after the run, so the engine can ask about it
                // and start again.
                QCOMPARE(d.lastUnknownSslHost(), asked[0]);
                QVERIFY(!d.lastSslErrors().isEmpty());
            }
        }
    }

    void moduleLoadsThroughItsEntry()
    {
        // The built library is loaded from the folder the environment names, the way an engine
        // would do it, and not linked into the test.
        QLibrary library(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        using Entry = AbstractDownloadModuleEntry* (*)(int);
        auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
        QVERIFY(entry);
        // The entry returns null for every number tried here, the direct neighbours of 53
        // included, and a provider only for 53 itself.
        for (int other : {0, 52, 54})
            QVERIFY(!entry(other));
        AbstractDownloadsModulesProvider* provider = entry(53);
        QVERIFY(provider);
        // A second call returns the same provider, so callers share one and may compare pointers.
        QCOMPARE(static_cast<AbstractDownloadsModulesProvider*>(entry(53)), provider);
        QCOMPARE(provider->uniqueIds(), QList<QString>{"downloadsweb"});
        QObject parent;
        QVERIFY(!provider->createModule("downloadstorrent", QByteArray(), &parent));
        auto module = provider->createModule("downloadsweb", QByteArray(), &parent);
        QVERIFY(module);
        QCOMPARE(module->parent(), &parent);
        QCOMPARE(module->uniqueId(), QStringLiteral("downloadsweb"));
        // The scheme in capital letters checks that the comparison does not depend on case.
        for (const char* url : {"http://h/", "HTTPS://h/", "ftp://h/f", "sftp://h/f"})
            QVERIFY2(module->supportedSource(QUrl(url)), url);
        for (const char* url : {"magnet:?xt=urn:btih:x", "file:///tmp/x", "blob:abc"})
            QVERIFY2(!module->supportedSource(QUrl(url)), url);
        auto download = module->createDownload(5, nullptr);
        QVERIFY(download);
        AbstractDownloadPersistentInfo info = memoryRecord("http://h/");
        QVERIFY(download->setInfo(info));
        QCOMPARE(download->info().moduleUid, QStringLiteral("downloadsweb"));
        // This overload takes a download and not an address. The module does not offer a download
        // of its own as a source for another one.
        QVERIFY(!module->supportedSource(download.get()));
        QCOMPARE(module->thirdPartyLibsInfos().value(0).displayName, QStringLiteral("libcurl"));
    }
};

// Runs the tests with a QCoreApplication only: an event loop for sockets and timers, but no
// display. The include after it is needed because the test class with its Q_OBJECT stands in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestWwwDownload)
#include "tst_wwwdownload.moc"
