/*
 * Checks that download records turned into QVariantHash maps read back the same, and that the
 * readers give defined results for maps of the wrong shape. Sample builders make values that a
 * careless conversion would damage, compare helpers check what came back, and the test slots run
 * them through writer and reader, directly or over a local socket. LxIpcPair provides that socket:
 * open() must succeed before cross() can send a map and return what arrived. QCOMPARE inside a
 * helper leaves only that helper on failure, so the calling test is marked failed but runs on.
 */
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadmergetaskoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "qt/misc/qttaginfokeyvalue.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "qtabstractsocketlxipc.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Info = AbstractDownloadPersistentInfo;
using Request = AbstractNewDownloadsRequest;
using RunTime = AbstractDownloadRunTimeInfo;
using Info3 = AbstractDownloadPersistentInfo3;
using ErrorKind = DownloadErrorAllowedToAutoRetry;

// Bit 63 together with bits 0 and 2, so both ends of the 64-bit word are in use. Passed through a
// double it would round to 2^63 and lose the low 5; cut to 32 bits it would keep only the 5.
constexpr quint64 HighWord = 0x8000000000000005ull;

// Fills the fields with values that break easily: sizes beyond 32 bits, times with milliseconds, a
// comma in the error source and a non-ASCII letter in its text. The title also goes into the URL
// and the file path, so records made with different titles differ in more than one place.
Info sampleRecord(const QString& title)
{
    Info r;
    r.uuid = QUuid::fromString(QStringLiteral("{6f1c2b7e-0d4a-4c1e-9a5b-3e2f1d0c9b8a}"));
    r.moduleUid = "downloadsweb";
    r.flags = 0x1 | 0x4;
    r.parentDownloadId = 3;
    r.rarelySet.edit().childrenDownloadsIds = {5, 4};
    r.source.url = QUrl("https://example.com/" + title);
    r.source.rarelySet.edit().cookies = {QNetworkCookie("a", "1")};
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty.
    r.source.rarelySet.edit().postData = QByteArray("\x00\xff", 2);
    r.destination = {DdtFolder, "/tmp/dl", {}};
    r.title = title;
    r.creationTime = QDateTime::fromMSecsSinceEpoch(1700000000123);
    r.lastError = AbstractError(7, "HttpError", "src,1", "Not found \u00fc");
    r.lastErrorTime = QDateTime::fromMSecsSinceEpoch(1700000050000);
    AbstractDownloadFileInfo f;
    f.path = "sub/" + title;
    // Above the 32-bit limit of 4'294'967'295. Cut to 32 bits, 5'000'000'000 would read as
    // 705'032'704, so a narrow conversion shows up in the comparison.
    f.size = 5'000'000'000;
    f.sections.append({0, 5'000'000'000, 4'000'000'000});
    r.files = {f};
    r.supportedOptions = HighWord;
    r.order = 9;
    return r;
}

// Three entries with a null one in the middle, and a selection of the first and the last. A writer
// that dropped the null entry would shift the third record to index 1 and part it from its
// selection bit.
Request sampleRequest()
{
    Request request;
    request.downloads = {QSharedPointer<Info>::create(sampleRecord("a")), nullptr,
                         QSharedPointer<Info>::create(sampleRecord("c"))};
    request.selectedDownloads = QBitArray(3);
    request.selectedDownloads.setBit(0);
    request.selectedDownloads.setBit(2);
    request.flags = 0x3;
    request.source = 1;
    // Set along with source 1, because the key for it is left out of the map when source is 0, as
    // requestMap() checks.
    request.sourceWebBrowser = 3;
    request.preferredDownloadType = 4;
    return request;
}

// Gives the fields values that differ from the defaults, mostly distinct from each other, so that
// two swapped keys cannot cancel out.
RunTime sampleRunTime()
{
    RunTime rt;
    // Fits an unsigned 32-bit number but not a signed one, where it would turn into
    // -1'294'967'296.
    rt.live.edit().downloadSpeed = 3'000'000'000;
    rt.live.edit().uploadSpeed = 2;
    rt.live.edit().payloadDownloadSpeed = 3;
    rt.live.edit().payloadUploadSpeed = 4;
    rt.live.edit().running = true;
    rt.live.edit().stopping = true;
    rt.live.edit().tasks = HighWord;
    // A total of -1 must come back as -1 and not as the 0 that an absent key gives. The second
    // entry has both numbers beyond 32 bits.
    rt.live.edit().tasksProgress.insert(AdtTransfer, {10, -1});
    rt.live.edit().tasksProgress.insert(AdtProduceOutputFile, {5'000'000'000, 6'000'000'000});
    rt.live.edit().connections.insert(QtHostAndPort("h", 443), 2);
    // A non-ASCII host with a negative count: neither the name nor the sign may be lost on the
    // way.
    rt.live.edit().connections.insert(QtHostAndPort(QString::fromUtf8("b\u00fccher"), 21), -1);
    rt.live.edit().details = {{"label", "x"}, {"count", 5}};
    rt.flags = 0x4 | 0x200 | (quint64(1) << 63);
    rt.lockReason = "moveFiles";
    rt.lockOperation.edit().running = true;
    rt.lockOperation.edit().currentProgress = 7;
    rt.lockOperation.edit().totalProgress = 70;
    rt.lockOperation.edit().error = AbstractError(2, "QtFileError", "f,2", "disk full");
    rt.lockOperation.edit().errorTime = QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC);
    // The same bits as HighWord but held as a signed number, hence negative; the conversion has to
    // keep the sign bit.
    rt.allFilesTypes = qint64(HighWord);
    rt.forbidAutoRetryCount = 2;
    rt.storageId = 4;
    return rt;
}

// The file with an empty path has size -1 on purpose: the reader gives -1 to a file without a
// path, so another size there would not survive the round trip. The mp4 part has files but no
// folder, which must not make it count as empty.
Info3 sampleInfo3()
{
    Info3 info;
    info.mp3 = {"/music", {{"/music/a.mp3", 5'000'000'000}, {"", -1}}};
    info.mp4 = {"", {{"/v/b.mp4", 10}}};
    return info;
}

// The bytes contain a zero, so their length of 6 is passed; otherwise the array would stop after
// the G.
AbstractItemPreview samplePreview()
{
    return {QByteArray("\x89PNG\x00\x01", 6), "image/png", QSize(320, 180)};
}

// Every field, where the records' own == skips some.
void compareErrors(const AbstractError& a, const AbstractError& b)
{
    QCOMPARE(a.code, b.code);
    QCOMPARE(a.category, b.category);
    QCOMPARE(a.source, b.source);
    QCOMPARE(a.description, b.description);
}

void compareRunTime(const RunTime& a, const RunTime& b)
{
    QCOMPARE(a.live, b.live);
    QCOMPARE(a.flags, b.flags);
    QCOMPARE(a.lockReason, b.lockReason);
    QCOMPARE(a.lockOperation->running, b.lockOperation->running);
    QCOMPARE(a.lockOperation->currentProgress, b.lockOperation->currentProgress);
    QCOMPARE(a.lockOperation->totalProgress, b.lockOperation->totalProgress);
    compareErrors(a.lockOperation->error, b.lockOperation->error);
    // QDateTime compares the moment and not the time zone it is expressed in, so the UTC time of
    // the sample equals the same moment read back as local time.
    QCOMPARE(a.lockOperation->errorTime, b.lockOperation->errorTime);
    QCOMPARE(a.allFilesTypes, b.allFilesTypes);
    QCOMPARE(a.forbidAutoRetryCount, b.forbidAutoRetryCount);
    QCOMPARE(a.storageId, b.storageId);
}

// Compares a request with the one read from its map. The two are not expected to match exactly: a
// null entry comes back as a record, the one that an empty map reads as.
void compareRequests(const Request& a, const Request& b)
{
    // Has to come first: on a mismatch it returns from here, so the loop below never indexes past
    // the end of the shorter list.
    QCOMPARE(a.downloads.size(), b.downloads.size());
    for (qsizetype i = 0; i < a.downloads.size(); ++i) {
        const Info expected = a.downloads[i] ? *a.downloads[i] : persistentInfoFromVariantHash({});
        // The reader must not hand out null pointers, even where the request written had one. This
        // also guards the dereference in the next check.
        QVERIFY(b.downloads[i]);
        QVERIFY2(*b.downloads[i] == expected, qPrintable(QString::number(i)));
    }
    QCOMPARE(a.selectedDownloads, b.selectedDownloads);
    QCOMPARE(a.flags, b.flags);
    QCOMPARE(a.source, b.source);
    QCOMPARE(a.sourceWebBrowser, b.sourceWebBrowser);
    QCOMPARE(a.preferredDownloadType, b.preferredDownloadType);
}

void comparePreviewsInfo(const AbstractDownloadPreviewsInfo& a, const AbstractDownloadPreviewsInfo& b)
{
    QCOMPARE(a.smallPreviewId, b.smallPreviewId);
    QCOMPARE(a.largePreviewId, b.largePreviewId);
    QCOMPARE(a.flags, b.flags);
}

void compareItemPreviews(const AbstractItemPreview& a, const AbstractItemPreview& b)
{
    QCOMPARE(a.data, b.data);
    // QByteArray's == treats a null array and an empty one as equal, so the difference needs a
    // check of its own.
    QCOMPARE(a.data.isNull(), b.data.isNull());
    QCOMPARE(a.mimeType, b.mimeType);
    QCOMPARE(a.size, b.size);
}

// Takes whatever reaches the root of one connection end.
class ReceivingPart : public QtAbstractLxIpcPart
{
public:
    void processLx(QVariantHash hash) override { received.append(hash); }
    QList<QVariantHash> received;
};

// Two ends of a real local-socket LxIpc connection, without gates.
struct LxIpcPair
{
    QTemporaryDir runtime;
    QtLocalServer server;
    QSharedPointer<QtAbstractSocket> serverSocket;
    QSharedPointer<QtLocalSocket> clientSocket = QSharedPointer<QtLocalSocket>::create();
    QSharedPointer<ReceivingPart> serverPart = QSharedPointer<ReceivingPart>::create();
    QSharedPointer<QtAbstractSocketLxIpc> serverEnd;
    QSharedPointer<QtAbstractSocketLxIpc> clientEnd;

    // Listens, connects and waits until both sockets report a connection; false means that a step
    // failed or took over five seconds. The same cbor value goes to both ends, so they agree on
    // the encoding.
    bool open(bool cbor)
    {
        // The XDG rules ask for a runtime directory that only its owner can access.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before listen() and connectToServer(), so that whatever looks up the runtime
        // directory from there on finds this one. It changes the environment of the whole process,
        // and each new pair sets it again for its own directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        if (!server.listen(QtSocketAddress(QStringLiteral("recordmaps"))))
            return false;
        // The client end is built before its socket connects, while the server end has to wait for
        // the accepted socket. The part given here is not kept in a member, as the tests only look
        // at what reaches the server.
        clientEnd = QSharedPointer<QtAbstractSocketLxIpc>::create(clientSocket, QSharedPointer<ReceivingPart>::create(),
                                                                  0, cbor);
        clientSocket->connectToServer(QtSocketAddress(QStringLiteral("recordmaps")), QIODevice::ReadWrite);
        // Waiting this way runs the event loop, which the sockets need to make progress; a plain
        // sleep would leave the connection pending.
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        // The shared pointer takes over ownership from the returned pointer. Its deleter uses
        // deleteLater(), so the socket is not destroyed in the middle of one of its own signals.
        serverSocket = QSharedPointer<QtAbstractSocket>(server.nextPendingConnection().release(),
                                                        [](QtAbstractSocket* s) { s->deleteLater(); });
        serverEnd = QSharedPointer<QtAbstractSocketLxIpc>::create(serverSocket, serverPart, 0, cbor);
        return QTest::qWaitFor([this] { return clientSocket->isConnected() && serverSocket->isConnected(); }, 5000);
    }

    // Sends the map from client to server and returns it as the server received it. When nothing
    // arrives within five seconds the result is an empty hash, so callers should check a key they
    // know they sent.
    QVariantHash cross(const QVariantHash& hash)
    {
        // The count is taken before sending, so a hash left from an earlier call is not mistaken
        // for the answer to this one.
        const qsizetype before = serverPart->received.size();
        clientEnd->send(hash);
        if (!QTest::qWaitFor([&] { return serverPart->received.size() > before; }, 5000))
            return {};
        return serverPart->received.last();
    }
};

} // namespace

// Each private slot is a test to Qt Test. One whose name ends in _data fills a table instead, and
// the test of the same name runs once for each row.
class TestDownloadRecordMaps : public QObject
{
    Q_OBJECT

private slots:
    void requestMap()
    {
        const Request request = sampleRequest();
        const QVariantHash map = toVariantHash(request);
        // The selection is written as one byte for each entry: bits 0 and 2 of three give 01 00
        // 01. The explicit length keeps the zero byte from ending the literal.
        QCOMPARE(map.value("selectedDownloads").toByteArray(), QByteArray("\x01\x00\x01", 3));
        QCOMPARE(map.value("sourceWebBrowser").toInt(), 3);
        QCOMPARE(map.value("downloads").toList().at(1).toHash(), QVariantHash()); // a null entry
        compareRequests(request, newDownloadsRequestFromVariantHash(map));
        // The entries read are let go only where the caller gave its map up:
        // a kept map reads the same again, and a moved one as well.
        compareRequests(request, newDownloadsRequestFromVariantHash(map));
        // The copy shares its data with map until one of them is changed. The size check below
        // therefore also shows that taking entries out of the moved copy did not empty the map
        // that was kept.
        QVariantHash given = map;
        compareRequests(request, newDownloadsRequestFromVariantHash(std::move(given)));
        QCOMPARE(map.value("downloads").toList().size(), request.downloads.size());

        // The writer leaves the browser out when source is 0, and the reader gives -1 for a
        // missing key. The reader does not look at source itself: a map with source 0 and browser
        // 2 still reads as 2.
        Request fromAnotherSource = request;
        fromAnotherSource.source = 0;
        const QVariantHash noBrowser = toVariantHash(fromAnotherSource);
        QVERIFY(!noBrowser.contains("sourceWebBrowser"));
        QCOMPARE(newDownloadsRequestFromVariantHash(noBrowser).sourceWebBrowser, -1);
        QCOMPARE(newDownloadsRequestFromVariantHash({{"source", 0}, {"sourceWebBrowser", 2}}).sourceWebBrowser, 2);
    }

    // A list's links as compact records read as their key/value form does;
    // the reader of both forms takes either, and one that knows only the
    // key/value form (an older running vlt) finds no link in the compact one.
    void compactRequestMap()
    {
        const Request request = sampleRequest();
        const QVariantHash map = toCompactVariantHash(request);
        QVERIFY(!map.contains("downloads"));
        for (const QVariantHash& form : {map, toVariantHash(request)}) {
            // A fresh request for each form, so nothing read from the compact map can make up for
            // a gap in the other.
            Request read;
            QString why;
            QVERIFY2(newDownloadsRequestFromVariantHash(form, &read, &why), qPrintable(why));
            compareRequests(request, read);
        }
        QCOMPARE(newDownloadsRequestFromVariantHash(map).downloads.size(), 0);
    }

    // Each row spoils one key of an otherwise good compact map and names a piece of the message
    // expected, so a row refused for some other reason fails.
    void damagedCompactRequest_data()
    {
        QTest::addColumn<QVariantHash>("map");
        QTest::addColumn<QString>("reason");
        const QVariantHash whole = toCompactVariantHash(sampleRequest());
        const QByteArray records = whole.value("downloadsRecords").toByteArray();
        // Returns a copy of the good map with one key replaced, or removed when the value is an
        // invalid QVariant; the row without a form relies on the latter.
        const auto with = [&whole](const char* key, const QVariant& value) {
            QVariantHash map = whole;
            if (value.isValid())
                map.insert(key, value);
            else
                map.remove(key);
            return map;
        };
        QTest::newRow("cut in a record") << with("downloadsRecords", records.left(records.size() / 2))
                                         << "is cut short or malformed";
        // Two bytes are too few to hold the number of records, so this fails earlier than a cut
        // inside a record, and with another message.
        QTest::newRow("cut before the count") << with("downloadsRecords", records.left(2)) << "before their count";
        QTest::newRow("bytes after the last") << with("downloadsRecords", records + "x") << "bytes follow the last";
        QTest::newRow("a later form") << with("downloadsRecordsForm", 2) << "unknown form (2)";
        QTest::newRow("no form") << with("downloadsRecordsForm", QVariant()) << "unknown form";
        // The hex text holds the same content, but the reader goes by the type of the value and
        // refuses a string.
        QTest::newRow("text, not bytes") << with("downloadsRecords", QString::fromLatin1(records.toHex()))
                                         << "not a byte string";
    }

    // Nothing of a list whose bytes do not read is taken: no link, and why.
    void damagedCompactRequest()
    {
        QFETCH(QVariantHash, map);
        QFETCH(QString, reason);
        // Starts out with three entries instead of none: only then does the size of 0 at the end
        // show that a failed read clears what the caller passed in.
        Request read = sampleRequest();
        QString why;
        QVERIFY(!newDownloadsRequestFromVariantHash(map, &read, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(read.downloads.size(), 0);
    }

    // The rule behind the rows: a byte array gives one bit per byte, a bit array is used directly,
    // and other types count as no selection. Entries beyond the end of the selection are then
    // selected, while a selection longer than the list is not cut.
    void requestSelection_data()
    {
        QTest::addColumn<QVariant>("selection");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("expected"); // bits as read
        QTest::newRow("empty selects all") << QVariant(QByteArray()) << 3 << "111";
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x00", 2)) << 2 << "10";
        QTest::newRow("any non-zero byte") << QVariant(QByteArray("\x00\x07", 2)) << 2 << "01";
        QTest::newRow("bit array taken as it is") << QVariant(QBitArray(2, false)) << 2 << "00";
        // One zero byte for three entries: entry 0 is off, and entries 1 and 2, which have no
        // byte, are on, giving 011.
        QTest::newRow("short one selects the rest") << QVariant(QByteArray("\x00", 1)) << 3 << "011";
        QTest::newRow("long one keeps its length") << QVariant(QByteArray("\x01\x00\x01", 3)) << 1 << "101";
        // Text is not turned into bytes. If it were, the characters 1, 0 and 1 are all non-zero as
        // bytes and would give 111, three bits instead of two.
        QTest::newRow("text") << QVariant(QStringLiteral("101")) << 2 << "11";
        QTest::newRow("number") << QVariant(5) << 1 << "1";
        QTest::newRow("absent") << QVariant() << 2 << "11";
        QTest::newRow("no entries, selection as read") << QVariant(QByteArray("\x00", 1)) << 0 << "0";
    }

    void requestSelection()
    {
        QFETCH(QVariant, selection);
        QFETCH(int, entries);
        QVariantList downloads;
        for (int i = 0; i < entries; ++i)
            downloads.append(QVariantHash{{"info", toVariantHash(sampleRecord("x"))}});
        QVariantHash map{{"downloads", downloads}};
        // The row for an absent selection holds an invalid QVariant. Inserting that would test a
        // present key with no value, which is a different case.
        if (selection.isValid())
            map.insert("selectedDownloads", selection);
        const Request read = newDownloadsRequestFromVariantHash(map);
        QCOMPARE(read.downloads.size(), entries);
        // Index 0 becomes the leftmost character, so the string reads in the order of the entries.
        QString bits;
        for (qsizetype i = 0; i < read.selectedDownloads.size(); ++i)
            bits += read.selectedDownloads.testBit(i) ? '1' : '0';
        QTEST(bits, "expected");
    }

    // From a peer in another process: nothing is reported, nothing crashes.
    void requestFromBadPeers_data()
    {
        QTest::addColumn<QVariantHash>("map");
        QTest::addColumn<int>("entries");
        QTest::newRow("empty") << QVariantHash() << 0;
        QTest::newRow("downloads not a list") << QVariantHash{{"downloads", 17}} << 0;
        QTest::newRow("downloads a map") << QVariantHash{{"downloads", QVariantHash{{"info", 1}}}} << 0;
        // Entries that are not maps are kept as blank records instead of being dropped, so the
        // positions still match a selection sent with them.
        QTest::newRow("non-map entries") << QVariantHash{{"downloads", QVariantList{1, "x", QVariant()}}} << 3;
        QTest::newRow("info not a map") << QVariantHash{{"downloads", QVariantList{QVariantHash{{"info", "x"}}}}} << 1;
        QTest::newRow("wrong types") << QVariantHash{{"flags", "many"}, {"source", QVariantList{}},
                                                     {"preferredDownloadType", QDateTime::currentDateTime()}}
                                     << 0;
    }

    // Besides the number of entries this checks what they became: non-null records equal to one
    // read from an empty map, and selected, since none of these maps carries a selection.
    void requestFromBadPeers()
    {
        QFETCH(QVariantHash, map);
        const Request read = newDownloadsRequestFromVariantHash(map);
        QTEST(int(read.downloads.size()), "entries");
        for (const auto& info : read.downloads)
            QVERIFY(info && *info == persistentInfoFromVariantHash({}));
        QCOMPARE(read.selectedDownloads, QBitArray(read.downloads.size(), true));
        // Expects whatever Qt's own conversion gives, so text such as "many" or a list reads as 0.
        QCOMPARE(read.flags, map.value("flags").toInt());
        QCOMPARE(read.source, map.value("source").toInt());
    }

    void runTimeMap()
    {
        const RunTime running = sampleRunTime();
        compareRunTime(runTimeInfoFromVariantHash(toVariantHash(running)), running);

        const RunTime idle; // storage -1, operation total -1, invalid error time
        QCOMPARE(idle.storageId, -1);
        const RunTime idleRead = runTimeInfoFromVariantHash(toVariantHash(idle));
        // The -1 defaults come back only because the writer puts them into the map: left out, they
        // would read as 0, as the last checks of this test show.
        compareRunTime(idleRead, idle);
        QVERIFY(!idleRead.lockOperation->errorTime.isValid());

        // Absent keys read as their conversion's zero, as peers expect.
        const RunTime bare = runTimeInfoFromVariantHash({});
        QCOMPARE(bare.storageId, 0);
        QCOMPARE(bare.lockOperation->totalProgress, 0);
        QVERIFY(!bare.live->running);
    }

    // Feeds lists with repeated, mistyped and foreign elements to the reader. Numbers given as
    // text are converted, those that do not convert become 0, and an element that is not a map
    // still yields an entry with zero values.
    void runTimeListsFromPeers()
    {
        const QVariantHash live{
            {"tasksProgress",
             QVariantList{QVariantHash{{"task", 1}, {"current", 1}, {"total", 2}},
                          QVariantHash{{"task", 1}, {"current", 5}, {"total", 9}}, QVariant("junk"),
                          QVariantHash{{"task", "16"}, {"current", "3"}}}},
            {"connections",
             QVariantList{QVariantHash{{"host", "h"}, {"port", 80}, {"cc", 1}},
                          QVariantHash{{"host", "h"}, {"port", 80}, {"cc", 4}}, // the later count stays
                          QVariantHash{{"host", "h"}, {"port", "8080"}, {"cc", 2}},
                          QVariantHash{{"host", "odd"}, {"port", "x"}, {"cc", 1}},
                          QVariantHash{{"host", "neg"}, {"port", -7}, {"cc", 1}}, 12}},
            {"details", "not a map"},
            {"tasks", "many"},
        };
        const auto read = liveStateFromVariantHash(live);
        // Four elements give three entries: the two for task 1 merge and the later (5, 9) stays,
        // the text "16" becomes task 16, and the junk becomes task 0.
        QCOMPARE(read.tasksProgress.size(), 3);
        QCOMPARE(read.tasksProgress.value(AdtTransfer), std::make_pair(qint64(5), qint64(9)));
        QCOMPARE(read.tasksProgress.value(AdtProduceOutputFile), std::make_pair(qint64(3), qint64(0)));
        // A lookup of a missing key would give (0, 0) as well; together with the size of 3 above
        // this shows that the junk element did leave an entry.
        QCOMPARE(read.tasksProgress.value(AbstractDownloadTask(0)), std::make_pair(qint64(0), qint64(0)));
        // Six elements give five connections. The port "x" becomes 0, -7 is kept without a range
        // check, and the bare number 12 turns into an empty host with port 0 and count 0.
        const QtConnectionsMap expected{{QtHostAndPort("h", 80), 4}, {QtHostAndPort("h", 8080), 2},
                                        {QtHostAndPort("odd", 0), 1}, {QtHostAndPort("neg", -7), 1},
                                        {QtHostAndPort("", 0), 0}};
        QCOMPARE(read.connections, expected);
        QVERIFY(read.details.isEmpty());
        QCOMPARE(read.tasks, quint64(0));
    }

    void convertedFilesMap()
    {
        using Part = Info3::Part;
        Info3 onlyMp4;
        onlyMp4.mp4 = {"/v", {{"/v/a.mp4", 5}}};
        // With the full mask the writer leaves out both an empty part and the "fields" key, so
        // only "mp4" remains.
        const QVariantHash all = toVariantHash(onlyMp4, Info3::AllFields);
        QCOMPARE(all.keys(), QStringList{"mp4"});
        // A narrower mask is written as "fields". It lets a reader tell a part that was sent
        // empty, as mp3 is here, from one that was not sent at all, as mp4 is.
        QCOMPARE(toVariantHash(onlyMp4, Info3::Mp3Part), (QVariantHash{{"fields", qint64(1)}}));
        QCOMPARE(persistentInfo3FromVariantHash(all), onlyMp4);

        quint64 fields = 0;
        // Mp3Part is 1, so this mask has every bit but the lowest set. It has to come back whole,
        // including the bits that stand for no part here.
        const QVariantHash masked = toVariantHash(sampleInfo3(), ~quint64(Info3::Mp3Part));
        QCOMPARE(persistentInfo3FromVariantHash(masked, &fields), (Info3{Part(), sampleInfo3().mp4}));
        QCOMPARE(fields, ~quint64(Info3::Mp3Part));
        QCOMPARE(persistentInfo3FromVariantHash(masked), (Info3{Part(), sampleInfo3().mp4})); // mask not asked for
        // fields still holds the narrow mask from above. The map has no such key, and the reader
        // must then overwrite it with AllFields.
        persistentInfo3FromVariantHash(all, &fields);
        QCOMPARE(fields, quint64(Info3::AllFields));
        QCOMPARE(persistentInfo3FromVariantHash(toVariantHash(sampleInfo3(), Info3::AllFields)), sampleInfo3());

        // A part with an empty folder still carries "dir"; files without a path read size -1.
        const QVariantMap part = onlyMp4.mp4.toVariant().toMap();
        Info3 noDir;
        noDir.mp3 = {"", {{"/a.mp3", 3}}};
        QCOMPARE(noDir.mp3.toVariant().toMap().value("dir"), QVariant(QString()));
        // On a missing key value() gives an invalid QVariant, so the presence of "dir" is also
        // checked directly.
        QVERIFY(noDir.mp3.toVariant().toMap().contains("dir"));
        QCOMPARE(persistentInfo3FromVariantHash(toVariantHash(noDir, Info3::AllFields)), noDir);
        QCOMPARE(part.value("files").toList().size(), 1);
        const Part sizeOnly = Part::fromVariant(
            QVariantMap{{"dir", "/d"}, {"files", QVariantList{QVariantHash{{"size", 5}}, QVariantHash{{"path", "p"}}}}});
        // The first file has a size of 5 but no path, so its size is dropped for -1. The second
        // has a path but no size, which reads as 0.
        QCOMPARE(sizeOnly.files, (QList<Info3::File>{{"", -1}, {"p", 0}}));
        QVERIFY(Part::fromVariant(QVariantMap()).isEmpty());
        QVERIFY(Part::fromVariant(QVariant()).isEmpty());
        QVERIFY(Part::fromVariant(QVariant("junk")).isEmpty());
        // A "fields" key that is present but unreadable gives 0, unlike a missing one, which gives
        // AllFields.
        QCOMPARE(persistentInfo3FromVariantHash({{"mp3", 5}, {"fields", "x"}}, &fields), Info3());
        QCOMPARE(fields, quint64(0)); // "fields" of the wrong type reads as its conversion gives
    }

    // Round trips for the smaller records, each followed by input of the wrong type where the
    // reader has a rule for it.
    void smallMaps()
    {
        AbstractDownloadMergeTaskOptions options;
        options.mo.options = {"mirrors", "cookies"};
        options.start = true;
        options.dontMergeJustAddNew = true;
        QCOMPARE(AbstractDownloadMergeTaskOptions::fromVariantHash(options.toVariantHash()), options);
        // Starts from a blank object and sets only restart, so a flag read from the wrong key
        // cannot hide behind those set in the first round.
        options = {};
        options.restart = true;
        QCOMPARE(AbstractDownloadMergeTaskOptions::fromVariantHash(options.toVariantHash()), options);
        QCOMPARE(AbstractDownloadMergeTaskOptions::fromVariantHash({{"mo", "x"}, {"start", "true"}}).start, true);
        // fromName() finds only types that are registered under exactly this name, so renaming the
        // type or dropping its registration fails here.
        QVERIFY(QMetaType::fromName("AbstractDownloadMergeTaskOptions").isValid());

        const AbstractDownloadPreviewsInfo previews{12, 13, 1};
        comparePreviewsInfo(previewsInfoFromVariantHash(toVariantHash(previews)), previews);
        comparePreviewsInfo(previewsInfoFromVariantHash(toVariantHash(AbstractDownloadPreviewsInfo())),
                            AbstractDownloadPreviewsInfo());
        const auto noLarge = previewsInfoFromVariantHash({{"smallPreviewId", 4}});
        QCOMPARE(noLarge.largePreviewId, qint64(0)); // absent reads 0, not -1

        const DownloadScheduleRecord schedule{0x41, 90, 1440};
        QCOMPARE(scheduleRecordFromVariantHash(toVariantHash(schedule)), schedule);
        const QtTagInfo tag{"Music", "#ff0000"};
        QCOMPARE(tagInfoFromVariantHash(toVariantHash(tag)), tag);
        const DownloadsTagDetails details{{"mp3", "flac"}, "/music"};
        QCOMPARE(tagDetailsFromVariant(QVariant(toVariantHash(details))), details);
        QCOMPARE(tagDetailsFromVariant(QVariant("x")), DownloadsTagDetails());

        compareItemPreviews(itemPreviewFromVariantHash(toVariantHash(samplePreview())), samplePreview());
        // The default preview has null data, and the helper checks that it does not come back as
        // merely empty.
        compareItemPreviews(itemPreviewFromVariantHash(toVariantHash(AbstractItemPreview())), AbstractItemPreview());
        // A peer that sends the size as a QSize is read too.
        QCOMPARE(itemPreviewFromVariantHash({{"imageSize", QSize(3, 4)}}).size, QSize(3, 4));
        // Text is not parsed as a size. The result is QSize(), which is -1 by -1 and invalid, and
        // not 0 by 0.
        QCOMPARE(itemPreviewFromVariantHash({{"imageSize", "3x4"}}).size, QSize());

        const QSet<ErrorKind> kinds{{"HttpError", 503}, {"QtNetworkError", 2}};
        QCOMPARE(errorKindsFromVariant(errorKindsToVariant(kinds)), kinds);
        const QVariantHash twice{{"category", "HttpError"}, {"code", 503}};
        // The same kind listed twice collapses into one, as the reader builds a set.
        QCOMPARE(errorKindsFromVariant(QVariantList{twice, twice}), (QSet<ErrorKind>{{"HttpError", 503}}));
        // A text reads as a list of one element, which reads as an empty kind.
        QCOMPARE(errorKindsFromVariant(QVariant("x")), QSet<ErrorKind>{ErrorKind()});
        QCOMPARE(errorKindsFromVariant(QVariant(5)), QSet<ErrorKind>());
    }

    // The maps cross a real connection in both encodings and read back the same.
    void acrossLxIpc_data()
    {
        QTest::addColumn<bool>("cbor");
        QTest::newRow("data stream") << false;
        QTest::newRow("cbor") << true;
    }

    // Sends the records as nested maps in one message, then reads each from its key. What arrives
    // may hold other value types than were sent, so the readers have to rely on conversion here
    // more than in the direct tests.
    void acrossLxIpc()
    {
        QFETCH(bool, cbor);
        LxIpcPair pair;
        QVERIFY(pair.open(cbor));
        AbstractDownloadMergeTaskOptions options;
        options.mo.options = {"a"};
        options.start = true;
        const AbstractDownloadPreviewsInfo previews{5, 6, 1};
        const QSet<ErrorKind> kinds{{"HttpError", 503}};
        const quint64 mask = ~quint64(Info3::Mp4Part);
        const QVariantHash sent{
            {"name", "records"},
            {"request", toVariantHash(sampleRequest())},
            {"runTime", toVariantHash(sampleRunTime())},
            {"idleRunTime", toVariantHash(RunTime())},
            {"info3", toVariantHash(sampleInfo3(), mask)},
            {"merge", options.toVariantHash()},
            {"previews", toVariantHash(previews)},
            {"schedule", toVariantHash(DownloadScheduleRecord{0x7f, 0, 1440})},
            {"tag", toVariantHash(QtTagInfo{"T", "#00ff00"})},
            {"tagDetails", toVariantHash(DownloadsTagDetails{{"iso"}, "/iso"})},
            {"preview", toVariantHash(samplePreview())},
            {"emptyPreview", toVariantHash(AbstractItemPreview())},
            {"errorKinds", errorKindsToVariant(kinds)},
        };
        const QVariantHash got = pair.cross(sent);
        // cross() returns an empty hash on a timeout. Checking this plain key first stops the test
        // there, before the readers turn missing maps into misleading differences.
        QCOMPARE(got.value("name").toString(), QStringLiteral("records"));

        compareRequests(sampleRequest(), newDownloadsRequestFromVariantHash(got.value("request").toHash()));
        compareRunTime(runTimeInfoFromVariantHash(got.value("runTime").toHash()), sampleRunTime());
        compareRunTime(runTimeInfoFromVariantHash(got.value("idleRunTime").toHash()), RunTime());
        quint64 fields = 0;
        // The mask excludes mp4, so only the mp3 part is expected, and fields says that mp4 was
        // not sent.
        QCOMPARE(persistentInfo3FromVariantHash(got.value("info3").toHash(), &fields), (Info3{sampleInfo3().mp3, {}}));
        QCOMPARE(fields, mask);
        QCOMPARE(AbstractDownloadMergeTaskOptions::fromVariantHash(got.value("merge").toHash()), options);
        comparePreviewsInfo(previewsInfoFromVariantHash(got.value("previews").toHash()), previews);
        QCOMPARE(scheduleRecordFromVariantHash(got.value("schedule").toHash()), (DownloadScheduleRecord{0x7f, 0, 1440}));
        QCOMPARE(tagInfoFromVariantHash(got.value("tag").toHash()), (QtTagInfo{"T", "#00ff00"}));
        QCOMPARE(tagDetailsFromVariant(got.value("tagDetails")), (DownloadsTagDetails{{"iso"}, "/iso"}));
        compareItemPreviews(itemPreviewFromVariantHash(got.value("preview").toHash()), samplePreview());
        compareItemPreviews(itemPreviewFromVariantHash(got.value("emptyPreview").toHash()), AbstractItemPreview());
        QCOMPARE(errorKindsFromVariant(got.value("errorKinds")), kinds);
    }
};

// No GUI is needed, but the socket test does need the application object that this macro creates
// for its event loop. The moc file is included below because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(TestDownloadRecordMaps)
#include "tst_downloadrecordmaps.moc"
