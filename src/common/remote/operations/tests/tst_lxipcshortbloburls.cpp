// The engine end of "shortBlobUrlsManager" over a real store: the form of
// the URLs, one entry per upload, and the caps that keep a peer from filling
// the engine's memory.
#include <QDateTime>
#include <QTest>

#include "inet/qt/download/shortbloburlsmanager.h"
#include "lxipcshortbloburlsmanagerclient.h"
#include "lxipcshortbloburlsmanagerserver.h"
#include "partpair.h"
#include "settings/abstractshortbloburlsmanager.h"
#include "shortbloburlsmanagerserver.h"
#include "testlogcapture.h"

// Uploads bytes to the server part and uses the URL in its answer as the key for reading them back
// from the store. Most tests build a fresh store and part and talk to them through the upload
// helper, which sends one request and returns the answer. Store numbers and used space carry over
// between uploads within a test, so the order of uploads matters there. The last test puts the
// client part in front and checks when it sends what it was given.
class TstLxIpcShortBlobUrls : public QObject
{
    Q_OBJECT

private slots:
    void urlsNameTheUploadAndItsEntry_data();
    void urlsNameTheUploadAndItsEntry();
    void everyUploadIsANewEntry();
    void uploadsOverTheCapsGetAnEmptyUrl();
    void otherReasonsAreIgnored();
    void clientHoldsUploadsUntilConnected();

private:
    // Relies on the part answering before processLx returns. If no answer came, the result is an
    // empty map whose url also reads as empty, so a test for a refusal has to check the reason
    // too.
    QVariantHash upload(LxIpcShortBlobUrlsManagerServer& part, const QVariant& id, const QString& name,
                        const QByteArray& bytes)
    {
        QVariantHash answer;
        const auto c = connect(&part, &QtAbstractLxIpcPart::sendLx, this, [&](QVariantHash m) { answer = m; });
        QVariantHash request{{"name", "shortBlobUrlsManager"}, {"reason", "generateUrl"}, {"resourceName", name},
                             {"mimeType", "application/x-bittorrent"}, {"bytes", bytes}};
        // An invalid id leaves the key out altogether, which is how a request without an id is
        // made.
        if (id.isValid())
            request.insert("id", id);
        part.processLx(request);
        // The lambda writes to a local variable, so the connection must end before this method
        // returns; otherwise the next upload would write to a variable that is gone.
        disconnect(c);
        return answer;
    }
};

void TstLxIpcShortBlobUrls::urlsNameTheUploadAndItsEntry_data()
{
    QTest::addColumn<QString>("name");
    // What the URL must start with: the percent-encoded name and a slash. An empty name adds
    // neither, so nothing but "blob:" is left.
    QTest::addColumn<QString>("prefix");
    QTest::newRow("empty name") << "" << "blob:";
    QTest::newRow("blank") << "a b.torrent" << "blob:a%20b.torrent/";
    QTest::newRow("kept marks") << "x-y_z.~1" << "blob:x-y_z.~1/";
    QTest::newRow("non-ASCII") << QString::fromUtf8("f\u00e9.torrent") << "blob:f%C3%A9.torrent/";
    // A slash inside the name must be encoded, since plain slashes separate the parts of the URL.
    QTest::newRow("slash") << "d/e" << "blob:d%2Fe/";
}

void TstLxIpcShortBlobUrls::urlsNameTheUploadAndItsEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    auto store = QSharedPointer<ShortBlobUrlsManager>::create();
    LxIpcShortBlobUrlsManagerServer part(store);
    // Read before the upload, so the time in the URL can't be smaller; the check below allows two
    // seconds more for a slow run.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QVariantHash answer = upload(part, qlonglong(41), name, "d8:announce");
    QCOMPARE(answer.value("reason").toString(), "generatedUrl");
    QCOMPARE(answer.value("id").toLongLong(), 41);
    const QString url = answer.value("url").toString();
    QVERIFY2(url.startsWith(prefix), qPrintable(url));
    // The seconds since 1970, then the store's number, counted from 1.
    const QStringList rest = url.mid(prefix.size()).split('/');
    // For "d/e" a URL such as "blob:d%2Fe/1700000000/1" leaves "1700000000" and "1" once the
    // prefix is cut off.
    QCOMPARE(rest.size(), 2);
    QVERIFY(rest.at(0).toLongLong() >= before && rest.at(0).toLongLong() <= before + 2);
    QCOMPARE(rest.at(1), "1");
    ShortBlobUrlsManager::Entry entry;
    // The complete URL is the key, and the bytes and the type must come back as they were
    // uploaded.
    QVERIFY(store->entry(url, entry));
    QCOMPARE(entry.data, QByteArray("d8:announce"));
    QCOMPARE(entry.mimeType, "application/x-bittorrent");
}

void TstLxIpcShortBlobUrls::everyUploadIsANewEntry()
{
    auto store = QSharedPointer<ShortBlobUrlsManager>::create();
    LxIpcShortBlobUrlsManagerServer part(store);
    const QString first = upload(part, 1, "a.torrent", "same").value("url").toString();
    const QString second = upload(part, 2, "a.torrent", "same").value("url").toString();
    // Same name and same bytes, probably within the same second: then only the store's number
    // tells the two URLs apart. Both entries must stay readable, so the second upload doesn't
    // replace the first.
    QVERIFY(first != second);
    ShortBlobUrlsManager::Entry entry;
    QVERIFY(store->entry(first, entry) && store->entry(second, entry));
    // Without an id the answer's id is invalid, which reads as 0.
    const QVariantHash noId = upload(part, {}, "", "x");
    QVERIFY(noId.contains("id"));
    QCOMPARE(noId.value("id").toLongLong(), 0);

    // The same store used without messages, through the manager interface. The answer comes as a
    // signal during generateBlobUrl and carries the caller's id, here 7, which need not come from
    // nextRequestId.
    ShortBlobUrlsManagerServer server(store);
    QCOMPARE(server.nextRequestId(), 1);
    QCOMPARE(server.nextRequestId(), 2);
    QList<QPair<qint64, QString>> generated;
    connect(&server, &AbstractShortBlobUrlsManager::generatedUrl, this,
            [&](qint64 id, QString url) { generated.append({id, url}); });
    server.generateBlobUrl(7, "b.torrent", "application/x-bittorrent", "bytes");
    QCOMPARE(generated.size(), 1);
    QCOMPARE(generated.at(0).first, 7);
    QVERIFY(generated.at(0).second.startsWith("blob:b.torrent/"));
}

void TstLxIpcShortBlobUrls::uploadsOverTheCapsGetAnEmptyUrl()
{
    TestLogCapture log;
    auto store = QSharedPointer<ShortBlobUrlsManager>::create();
    LxIpcShortBlobUrlsManagerServer part(store);
    const QByteArray secret = QByteArray("SECRETBYTES").repeated(10);
    // The marker takes 11 * 10 = 110 bytes, so the upload is 110 bytes over the cap for one entry.
    // It stands at the front, where a log line quoting the start of the data would show it.
    const QByteArray tooBig = secret + QByteArray(ShortBlobUrlsManager::MaxEntryBytes, 'x');
    const QVariantHash refused = upload(part, 1, "big.torrent", tooBig);
    // A refusal is still an answer with the request's id, so the peer can end its wait; only the
    // url is empty.
    QCOMPARE(refused.value("reason").toString(), "generatedUrl");
    QCOMPARE(refused.value("id").toLongLong(), 1);
    QVERIFY(refused.value("url").toString().isEmpty());
    // A whole upload at the cap is taken; the total stops at its own cap.
    const QByteArray atCap(ShortBlobUrlsManager::MaxEntryBytes, 'y');
    QStringList taken;
    // The number of rounds has to be at least as many as the total cap has room for, or the count
    // below can't be reached. Raising MaxTotalBytes may mean raising it too.
    for (int i = 0; i < 8; ++i) {
        const QString url = upload(part, i, "c.torrent", atCap).value("url").toString();
        if (!url.isEmpty())
            taken.append(url);
    }
    // The count comes out full only if the refused upload above took up no space.
    QCOMPARE(taken.size(), int(ShortBlobUrlsManager::MaxTotalBytes / ShortBlobUrlsManager::MaxEntryBytes));
    QVERIFY(upload(part, 9, "one-more.torrent", atCap).value("url").toString().isEmpty());
    // What a removal frees can be used again.
    QVERIFY(store->removeEntry(taken.first()));
    // Exactly one entry was freed, and an upload of the same size fits into its place.
    QVERIFY(!upload(part, 10, "again.torrent", atCap).value("url").toString().isEmpty());
    QVERIFY(!log.text().contains("SECRETBYTES"));
    QVERIFY(log.text().contains("refused an upload"));
}

void TstLxIpcShortBlobUrls::otherReasonsAreIgnored()
{
    auto store = QSharedPointer<ShortBlobUrlsManager>::create();
    LxIpcShortBlobUrlsManagerServer part(store);
    int sent = 0;
    connect(&part, &QtAbstractLxIpcPart::sendLx, this, [&] { ++sent; });
    // The reason of an answer, a reason in other case and an empty map must all pass without any
    // message being sent.
    part.processLx({{"reason", "generatedUrl"}, {"id", 1}, {"bytes", "x"}});
    part.processLx({{"reason", "GenerateUrl"}, {"id", 1}, {"bytes", "x"}});
    part.processLx({});
    QCOMPARE(sent, 0);
}

// The user interface's end against the engine's, cross-wired.
void TstLxIpcShortBlobUrls::clientHoldsUploadsUntilConnected()
{
    auto store = QSharedPointer<ShortBlobUrlsManager>::create();
    auto client = QSharedPointer<LxIpcShortBlobUrlsManagerClient>::create();
    // The client is the first end, so pair.fromA holds what the client sends.
    PartPair pair(client, QSharedPointer<LxIpcShortBlobUrlsManagerServer>::create(store));
    auto manager = client->manager();
    QCOMPARE(manager->nextRequestId(), 1);
    QCOMPARE(manager->nextRequestId(), 2);
    QList<QPair<qint64, QString>> urls;
    connect(manager.data(), &AbstractShortBlobUrlsManager::generatedUrl, this,
            [&](qint64 id, QString url) { urls.append({id, url}); });
    // Both uploads are made before there is a connection. The client has to keep them, name, type
    // and bytes, and send nothing yet.
    manager->generateBlobUrl(1, "a.torrent", "application/x-bittorrent", "one");
    manager->generateBlobUrl(2, "", "application/x-bittorrent", "two");
    PartPair::settle();
    QVERIFY(pair.fromA.isEmpty());
    pair.setConnected(true);
    // Being told twice that the connection is up must not send the held uploads again: two
    // requests in all, not four.
    pair.setConnected(true);
    QCOMPARE(PartPair::reasons(pair.fromA), (QStringList{"generateUrl", "generateUrl"}));
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).first, 1);
    QVERIFY(urls.at(0).second.startsWith("blob:a.torrent/"));
    QCOMPARE(urls.at(1).first, 2);
    ShortBlobUrlsManager::Entry entry;
    // Reading "two" under the URL given for id 2 shows that answers and uploads weren't mixed up.
    QVERIFY(store->entry(urls.at(1).second, entry) && entry.data == "two");
    // Sent at once while up; a drop brings nothing back.
    manager->generateBlobUrl(3, "c", "m", "three");
    pair.setConnected(false);
    pair.setConnected(true);
    // Two held uploads and one sent directly make three; a fourth would mean that the reconnect
    // repeated one.
    QCOMPARE(pair.fromA.size(), 3);
    // An answer nobody asked for is passed on; other reasons are not.
    client->processLx({{"reason", "generatedUrl"}, {"id", 99}, {"url", "blob:x"}});
    client->processLx({{"reason", "generateUrl"}, {"id", 98}});
    QCOMPARE(urls.last().first, 99);
}

QTEST_MAIN(TstLxIpcShortBlobUrls)
#include "tst_lxipcshortbloburls.moc"
