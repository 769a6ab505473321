#include "wwwdownload.h"
#include "wwwtestruns.h"
#include "wwwtestserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

namespace {

// `data` packed as zlib does it: 31 window bits make gzip, 15 a zlib wrapper, -15 raw deflate.
QByteArray codedPack(const QByteArray& data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Text-like bytes that pack well, and random ones that do not: each tells its own faults.
QByteArray codedPayload(qint64 size, quint32 seed)
{
    QByteArray data = randomBytes(size / 2, seed);
    const QByteArray line = "line of a log that a server packs on its way\n";
    while (data.size() < size)
        data += line;
    return data.left(size);
}

// A server that codes the file unasked (nginx's gzip_static always): ranges are of the coded bytes.
void codedServe(WwwTestServer& server, const QByteArray& path, const QByteArray& coded, const QByteArray& coding,
                const QByteArray& type = "application/octet-stream")
{
    server.route(path, [=](const WwwTestServer::Request& req) {
        WwwTestServer::Response r = WwwTestServer::fileResponse(req, coded, "\"c1\"");
        if (!coding.isEmpty())
            r.headers.append({"Content-Encoding", coding});
        r.headers.removeIf([](const auto& h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; });
        r.headers.append({"Content-Type", type});
        return r;
    });
}

AbstractDownloadPersistentInfo codedFolderRecord(const QByteArray& url, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(QString::fromLatin1(url));
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    return info;
}

} // namespace

// A file whose server applied a content-coding to the whole answer lands as its own bytes, as a
// browser saves it; a range of coded bytes is never decoded into a wrong file.
class TestWwwContentCoding : public QObject
{
    Q_OBJECT
private slots:
    void aCodedAnswerLandsAsTheFilesOwnBytes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("type");
        // The body the server sends, from the file's bytes.
        QTest::addColumn<int>("pack"); // 0 none, else zlib's window bits
        QTest::addColumn<bool>("twoMembers");
        QTest::addColumn<int>("cutTail");
        // What must land: 0 the file's bytes, 1 the body as sent, -1 a failure.
        QTest::addColumn<int>("outcome");
        const QByteArray bin = "application/octet-stream";
        QTest::newRow("identity") << QByteArray("/f.bin") << QByteArray() << bin << 0 << false << 0 << 0;
        QTest::newRow("gzip") << QByteArray("/f.bin") << QByteArray("gzip") << bin << 31 << false << 0 << 0;
        QTest::newRow("x-gzip") << QByteArray("/f.bin") << QByteArray("X-Gzip") << bin << 31 << false << 0 << 0;
        QTest::newRow("deflate, zlib") << QByteArray("/f.bin") << QByteArray("deflate") << bin << 15 << false << 0 << 0;
        QTest::newRow("deflate, raw") << QByteArray("/f.bin") << QByteArray("deflate") << bin << -15 << false << 0 << 0;
        QTest::newRow("gzip, two members") << QByteArray("/f.bin") << QByteArray("gzip") << bin << 31 << true << 0 << 0;
        // A packed file that its server says is coded is the packed file (browsers keep it so).
        QTest::newRow("a .tar.gz") << QByteArray("/a.tar.gz") << QByteArray("gzip") << bin << 31 << false << 0 << 1;
        QTest::newRow("typed gzip") << QByteArray("/f") << QByteArray("gzip") << QByteArray("application/x-gzip") << 31
                                    << false << 0 << 1;
        QTest::newRow("a coding not known") << QByteArray("/f.bin") << QByteArray("compress") << bin << 0 << false
                                            << 0 << 1;
        // A coded body cut short, or not coded at all, is no complete file.
        QTest::newRow("gzip cut short") << QByteArray("/f.bin") << QByteArray("gzip") << bin << 31 << false << 100
                                        << -1;
        QTest::newRow("gzip that is none") << QByteArray("/f.bin") << QByteArray("gzip") << bin << 0 << false << 0
                                           << -1;
    }
    void aCodedAnswerLandsAsTheFilesOwnBytes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, type);
        QFETCH(int, pack);
        QFETCH(bool, twoMembers);
        QFETCH(int, cutTail);
        QFETCH(int, outcome);
        const QByteArray data = codedPayload(3 << 20, 91);
        QByteArray body = pack == 0     ? data
                          : twoMembers ? codedPack(data.left(1000000), pack) + codedPack(data.mid(1000000), pack)
                                       : codedPack(data, pack);
        body.chop(cutTail);
        WwwTestServer server;
        codedServe(server, path, body, coding, type);
        QTemporaryDir dir;
        WwwDownload d(1);
        d.setInfo(codedFolderRecord(server.url(path), dir.path()));
        QVERIFY(run(d, AdcQueryInfo));
        QVERIFY(run(d, AdcStart));
        if (outcome < 0) {
            QVERIFY(!d.info().isFinished());
            QCOMPARE(d.lastError().category, std::string("libcurl"));
            QCOMPARE(d.lastError().code, int(CURLE_BAD_CONTENT_ENCODING));
            return;
        }
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        const QByteArray expected = outcome == 0 ? data : body;
        const QByteArray disk = fileBytes(d.info().filePath(0, true));
        QCOMPARE(disk.size(), expected.size());
        QCOMPARE(sha256(disk), sha256(expected));
        QCOMPARE(d.info().files[0].size, qint64(expected.size()));
        // Decoded bytes are no range of what the server has: they are never resumed by one.
        QCOMPARE(d.info().resumeSupport, !coding.isEmpty() && outcome == 0 ? 2 : 1);
        // One coded stream comes over one connection, read from its start.
        if (!coding.isEmpty() && outcome == 0)
            for (const auto& r : server.requests())
                QVERIFY2(r.rangeFirst <= 0, qPrintable(QString::number(r.rangeFirst)));
    }

    // Bytes on disk from an earlier run: a server that now codes its answer sends a range of coded
    // bytes, so the file starts over once (and says so); an identity file still resumes.
    void aResumedRunContinuesOnlyItsOwnBytes_data()
    {
        QTest::addColumn<bool>("coded");
        QTest::newRow("identity file resumes") << false;
        QTest::newRow("coded answer starts over") << true;
    }
    void aResumedRunContinuesOnlyItsOwnBytes()
    {
        QFETCH(bool, coded);
        const QByteArray data = codedPayload(2 << 20, 92);
        const qint64 stored = 700000;
        WwwTestServer server;
        codedServe(server, "/r.bin", coded ? codedPack(data, 31) : data, coded ? "gzip" : "");
        QTemporaryDir dir;
        AbstractDownloadPersistentInfo info = codedFolderRecord(server.url("/r.bin"), dir.path());
        AbstractDownloadFileInfo file;
        file.path = "r.bin";
        file.size = data.size();
        file.sections = {{0, data.size(), stored}};
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files = {file};
        info.resumeSupport = 1;
        info.resumeData = {{"wwwEtag", "\"c1\""}};
        {
            QFile f(dir.filePath("r.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data.left(stored));
        }
        WwwDownload d(1);
        d.setInfo(info);
        QVERIFY(run(d, AdcStart));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        QCOMPARE(sha256(fileBytes(d.info().filePath(0, true))), sha256(data));
        const QList<WwwTestServer::Request> asked = server.requests();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first().rangeFirst, stored);
        if (coded) {
            // Asked once from the stored end, refused, then once whole.
            QCOMPARE(asked.size(), 2);
            QVERIFY(asked.last().rangeFirst <= 0);
        } else {
            for (const auto& r : asked)
                QVERIFY2(r.rangeFirst >= stored, qPrintable(QString::number(r.rangeFirst)));
        }
    }
};

QTEST_GUILESS_MAIN(TestWwwContentCoding)
#include "tst_wwwcontentcoding.moc"
