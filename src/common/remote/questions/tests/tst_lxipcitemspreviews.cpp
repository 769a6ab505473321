/*
 * Runs the engine part and the user-interface part of the previews messages against each other in
 * one process, with a database-backed keeper behind the engine part. Connecting makes the client
 * ask for the ids; the answer fills the provider's set and makes the client ready, and later
 * keeper events update that set. Preview bytes travel separately, on request. The tests look at
 * both ends: the messages recorded by the pair and the signals of the provider. Messages sent
 * after connecting are delivered through the event loop, so a test has to wait or settle before it
 * checks their effect.
 */
#include <QSignalSpy>
#include <QTest>

#include "lxipcitemspreviewsclient.h"
#include "lxipcitemspreviewsserver.h"
#include "partpair.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "remoteitemspreviewsprovider.h"
#include "testdatabase.h"

namespace {

// A keeper on a temp SQLite file, its engine part and a user-interface part.
struct PreviewsRig
{
    // Members are built in the order of their declaration, not of this list: the keeper opens on
    // db, the server takes the keeper, and the pair takes both parts. Reordering the declarations
    // would pass on members that do not exist yet.
    PreviewsRig()
        : keeper(QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(db.db())),
          server(QSharedPointer<LxIpcItemsPreviewsServer>::create(keeper)),
          client(QSharedPointer<LxIpcItemsPreviewsClient>::create()),
          pair(server, client)
    {
    }

    RemoteItemsPreviewsProvider* provider() const { return client->provider().data(); }

    // Declared first and so destroyed last: the keeper goes away while its database is still
    // there.
    TestDatabase db;
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> keeper;
    QSharedPointer<LxIpcItemsPreviewsServer> server;
    QSharedPointer<LxIpcItemsPreviewsClient> client;
    // The server is side A and the client side B, so fromA holds what the engine sent and fromB
    // what the user interface sent.
    PartPair pair;
};

// The length 18 is given because the bytes contain zeros: 8 up to the first zero, then 3 zeros,
// the carriage return, 4 letters and 2 high bytes. Without it the array would end after 8 bytes.
AbstractItemPreview pngPreview()
{
    // Not a decodable image on purpose: the bytes must travel untouched.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    return {bytes, QStringLiteral("image/png"), QSize(48, 32)};
}

} // namespace

class TstLxIpcItemsPreviews : public QObject
{
    Q_OBJECT
private slots:
    void allIdsFillsTheSetAndMakesReady_data();
    void allIdsFillsTheSetAndMakesReady();
    void storedPreviewArrivesByteIdentical();
    void idWithoutPreviewGivesTheEmptyPreview();
    void previewWithoutIdAsksForIdZero();
    void everyNeedIsOneRequestAndOneAnswer();
    void notReadyAfterDisconnectUntilNextAllIds();
    void keeperEventsReachTheProvider();
    void unknownReasonsAreIgnored();
};

void TstLxIpcItemsPreviews::allIdsFillsTheSetAndMakesReady_data()
{
    QTest::addColumn<QList<qint64>>("stored");
    QTest::newRow("empty keeper") << QList<qint64>{};
    // 1LL << 40 is 1099511627776, which does not fit into 32 bits, so an id narrowed to int on the
    // way would not be found afterwards.
    QTest::newRow("three previews") << QList<qint64>{3, 7, 1LL << 40};
}

void TstLxIpcItemsPreviews::allIdsFillsTheSetAndMakesReady()
{
    QFETCH(QList<qint64>, stored);
    PreviewsRig rig;
    // Stored before the connection exists, so the ids can reach the client only through the allIds
    // answer and not as added events.
    for (qint64 id : stored)
        rig.keeper->setPreview(id, pngPreview());
    QVERIFY(!rig.client->isReady());
    QVERIFY(rig.client->isRequiringServer());
    // An id the engine does not hold is dropped by the first set.
    rig.provider()->setIds({99});
    rig.pair.clear();

    QSignalSpy ready(rig.client.data(), &QtAbstractLxIpcPart::readyStateChanged);
    // The request and its answer are both done when this returns, which is why no wait follows.
    rig.pair.setConnected(true);
    QCOMPARE(PartPair::reasons(rig.pair.fromB), QStringList{"allIds"});
    QCOMPARE(PartPair::reasons(rig.pair.fromA), QStringList{"allIds"});
    QVERIFY(rig.client->isReady());
    QCOMPARE(ready.count(), 1);
    QVERIFY(!rig.provider()->hasPreview(99));
    for (qint64 id : stored)
        QVERIFY(rig.provider()->hasPreview(id));
}

void TstLxIpcItemsPreviews::storedPreviewArrivesByteIdentical()
{
    PreviewsRig rig;
    rig.keeper->setPreview(5, pngPreview());
    rig.pair.setConnected(true);
    // The spy has to exist before the request, or an early answer would be missed.
    QSignalSpy got(rig.provider(), &AbstractItemsPreviewsAsyncProvider::preview);

    rig.provider()->getPreview(5);
    QVERIFY(got.wait(2000));
    QCOMPARE(got.count(), 1);
    QCOMPARE(got[0][0].toLongLong(), 5);
    const auto preview = got[0][1].value<AbstractItemPreview>();
    QCOMPARE(preview.data, pngPreview().data);
    QCOMPARE(preview.mimeType, QString("image/png"));
    QCOMPARE(preview.size, QSize(48, 32));
}

void TstLxIpcItemsPreviews::idWithoutPreviewGivesTheEmptyPreview()
{
    PreviewsRig rig;
    rig.pair.setConnected(true);
    QSignalSpy got(rig.provider(), &AbstractItemsPreviewsAsyncProvider::preview);
    rig.provider()->getPreview(42);
    QVERIFY(got.wait(2000));
    // Looks at the server's last message as sent, before the client turns it into a preview, so
    // both forms of "no preview" are checked.
    const auto wire = rig.pair.fromA.last().value("preview").toHash();
    QVERIFY(wire.value("imageData").toByteArray().isEmpty());
    QVERIFY(wire.value("imageMimeType").toString().isEmpty());
    const auto preview = got[0][1].value<AbstractItemPreview>();
    QVERIFY(preview.isEmpty());
    QVERIFY(preview.mimeType.isEmpty());
    // This is what a default-constructed QSize holds; it is invalid, which differs from a size of
    // 0 by 0.
    QCOMPARE(preview.size, QSize(-1, -1));
}

void TstLxIpcItemsPreviews::previewWithoutIdAsksForIdZero()
{
    PreviewsRig rig;
    rig.keeper->setPreview(0, pngPreview());
    QSignalSpy sent(rig.server.data(), &QtAbstractLxIpcPart::sendLx);
    // A key missing from the hash reads as an invalid QVariant, which converts to 0. The preview
    // stored under id 0 shows that this id is really looked up.
    rig.server->processLx({{"name", "itemsPreviews"}, {"reason", "preview"}});
    QCOMPARE(sent.count(), 1);
    const auto answer = sent[0][0].toHash();
    QCOMPARE(answer.value("id").toLongLong(), 0);
    QCOMPARE(answer.value("preview").toHash().value("imageData").toByteArray(), pngPreview().data);
}

void TstLxIpcItemsPreviews::everyNeedIsOneRequestAndOneAnswer()
{
    PreviewsRig rig;
    rig.keeper->setPreview(8, pngPreview());
    rig.pair.setConnected(true);
    rig.pair.clear();
    QSignalSpy got(rig.provider(), &AbstractItemsPreviewsAsyncProvider::preview);
    rig.provider()->getPreview(8);
    rig.provider()->getPreview(8);
    // Equal requests are not joined: two calls for id 8 give two messages and two signals.
    PartPair::settle();
    QCOMPARE(PartPair::reasons(rig.pair.fromB), (QStringList{"preview", "preview"}));
    QCOMPARE(got.count(), 2);
}

void TstLxIpcItemsPreviews::notReadyAfterDisconnectUntilNextAllIds()
{
    PreviewsRig rig;
    rig.keeper->setPreview(1, pngPreview());
    rig.pair.setConnected(true);
    rig.pair.setConnected(false);
    QVERIFY(!rig.client->isReady());
    // The set survives the lost connection.
    QVERIFY(rig.provider()->hasPreview(1));

    // While down a request goes nowhere and nothing answers it.
    QSignalSpy got(rig.provider(), &AbstractItemsPreviewsAsyncProvider::preview);
    rig.provider()->getPreview(1);
    PartPair::settle();
    QCOMPARE(got.count(), 0);

    // Both changes happen while the link is down, so the client can learn of them only from the
    // next allIds answer, which swaps id 1 for id 2.
    rig.keeper->removePreview(1);
    rig.keeper->setPreview(2, pngPreview());
    // Done by hand instead of with setConnected, so the test can see the client between its
    // request and the answer, when it is connected but not ready.
    rig.pair.linked = true;
    rig.client->onConnectChanged(true);
    QVERIFY(!rig.client->isReady());
    PartPair::settle();
    QVERIFY(rig.client->isReady());
    QVERIFY(!rig.provider()->hasPreview(1));
    QVERIFY(rig.provider()->hasPreview(2));
}

void TstLxIpcItemsPreviews::keeperEventsReachTheProvider()
{
    PreviewsRig rig;
    rig.pair.setConnected(true);
    QSignalSpy added(rig.provider(), &AbstractItemsPreviewsAsyncProvider::added);
    QSignalSpy changed(rig.provider(), &AbstractItemsPreviewsAsyncProvider::changed);
    QSignalSpy removed(rig.provider(), &AbstractItemsPreviewsAsyncProvider::removed);

    rig.keeper->setPreview(4, pngPreview());
    // Settles before the second setPreview, so that added is checked alone; storing the same id
    // again must then count as changed.
    PartPair::settle();
    QCOMPARE(added.count(), 1);
    QVERIFY(rig.provider()->hasPreview(4));
    rig.keeper->setPreview(4, pngPreview());
    rig.keeper->removePreview(4);
    PartPair::settle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(removed.count(), 1);
    QVERIFY(!rig.provider()->hasPreview(4));

    // An id the provider never held still reports its removal.
    rig.client->processLx({{"name", "itemsPreviews"}, {"reason", "removed"}, {"id", 77}});
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.last()[0].toLongLong(), 77);
}

void TstLxIpcItemsPreviews::unknownReasonsAreIgnored()
{
    PreviewsRig rig;
    QSignalSpy serverSent(rig.server.data(), &QtAbstractLxIpcPart::sendLx);
    // Reasons are matched with their exact case, and setPreview is not one the server takes from
    // its peer.
    rig.server->processLx({{"name", "itemsPreviews"}, {"reason", "AllIds"}});
    rig.server->processLx({{"name", "itemsPreviews"}, {"reason", "setPreview"}, {"id", 1}});
    QCOMPARE(serverSent.count(), 0);
    rig.client->processLx({{"name", "itemsPreviews"}, {"reason", "ALLIDS"}, {"ids", QVariantList{1}}});
    QVERIFY(!rig.client->isReady());
    QVERIFY(!rig.provider()->hasPreview(1));
}

QTEST_GUILESS_MAIN(TstLxIpcItemsPreviews)
#include "tst_lxipcitemspreviews.moc"
