/*
 * Checks that download records copied from an engine to a user interface arrive equal, in bounded
 * batches and in the right thread. Server and client parts are joined directly through their
 * sendLx signals, so a message is handled inside the call that sends it; only the later batches of
 * a snapshot and calls posted between threads need the event loop. fill() loads an engine, Ui
 * mirrors it, and forms() turns either side into hashes that can be compared. HeldSnapshot keeps
 * the engine's messages in a list instead, so a test can change or skip them before the client
 * reads them.
 */
#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "lxipcdownloadsinfosclient.h"
#include "lxipcdownloadsinfosserver.h"
#include "lxipcdownloadspreviewsinfosclient.h"
#include "lxipcdownloadspreviewsinfosserver.h"
#include "lxipcdownloadsruntimeinfosclient.h"
#include "lxipcdownloadsruntimeinfosserver.h"
#include "lxipcdownloadsschedulerecordsclient.h"
#include "lxipcdownloadsschedulerecordsserver.h"
#include "lxipcremotedownloadsinfos3keeperclient.h"
#include "lxipcremotedownloadsinfos3keeperserver.h"
#include "mirrorsnapshotreceiver.h"
#include "mirrorsnapshotsender.h"
#include "qtabstractsocketlxipc.h"
#include "qtthreadawaredeleter.h"
#include "remotedownloadsinfos3keeper.h"
#include "testlogcapture.h"

#include <QtTest>
#include <memory>

namespace {

// An engine keeper of converted-files records that answers every query.
class MirrorsTestInfos3Keeper : public AbstractDownloadsInfos3Keeper
{
public:
    QHash<qint64, AbstractDownloadPersistentInfo3> records;
    // The id and field mask of each update in the order they came, so a test can tell whether a
    // mask crossed the link unchanged.
    QList<std::pair<qint64, quint64>> updates;
    QList<QList<qint64>> removals;

    bool isInfoAvailable(qint64 id) const override { return records.contains(id); }
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override { return records.value(id); }
    // Answers inside the call, so tests need no waiting. An unknown id gets an empty record rather
    // than silence.
    void query(qint64 id) override { emit info(id, records.value(id)); }
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override
    {
        updates.append({id, fields});
        records[id].updateFields(info, fields);
        emit updated(id);
    }
    void remove(QList<qint64> ids) override
    {
        // Logs the call and announces it even for an empty list, and leaves `records` alone: the
        // test looks only at what was asked.
        removals.append(ids);
        emit removed(ids);
    }
};

// A server part and a client part joined as the composite would join them,
// with a switch that stands for the connection and its gates.
struct Link
{
    // Neither pointer is owned. The lambdas made in join() capture this Link, so it must stay
    // where it is from then on.
    QtAbstractLxIpcPart* server = nullptr;
    QtAbstractLxIpcPart* client = nullptr;
    bool up = false;
    QList<QVariantHash> toClient;

    void join()
    {
        QObject::connect(server, &QtAbstractLxIpcPart::sendLx, client, [this](const QVariantHash& hash) {
            if (up) {
                toClient.append(hash);
                client->processLx(hash);
            }
        });
        QObject::connect(client, &QtAbstractLxIpcPart::sendLx, server, [this](const QVariantHash& hash) {
            if (up)
                server->processLx(hash);
        });
    }
    void setUp(bool value)
    {
        // The switch is set first because the client sends its snapshot request from within
        // onConnectChanged(true). With `up` still false that request would be dropped and the
        // mirror would never become ready.
        up = value;
        client->onConnectChanged(value);
    }
};

// One set of keepers. The same type stands for the engine and for the user interface's mirror,
// which lets forms() compare the two.
struct Engine
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previews =
        QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    QSharedPointer<MirrorsTestInfos3Keeper> infos3 = QSharedPointer<MirrorsTestInfos3Keeper>::create();
};

// The user interface's end: the four mirrors and the remote infos3 keeper,
// each behind its client part, joined to one engine.
struct Ui
{
    // Declared before the client parts, whose initialisers below take these keepers. Members are
    // built in the order of declaration, so moving the mirror or infos3 after them would hand over
    // pointers that are not yet built.
    Engine mirror;
    QSharedPointer<RemoteDownloadsInfos3Keeper> infos3 = QSharedPointer<RemoteDownloadsInfos3Keeper>::create();
    std::unique_ptr<LxIpcDownloadsInfosServer> infosServer;
    std::unique_ptr<LxIpcDownloadsRunTimeInfosServer> runTimeServer;
    std::unique_ptr<LxIpcDownloadsScheduleRecordsServer> schedulesServer;
    std::unique_ptr<LxIpcDownloadsPreviewsInfosServer> previewsServer;
    std::unique_ptr<LxIpcRemoteDownloadsInfos3KeeperServer> infos3Server;
    LxIpcDownloadsInfosClient infosClient {mirror.infos};
    LxIpcDownloadsRunTimeInfosClient runTimeClient {mirror.runTime};
    LxIpcDownloadsScheduleRecordsClient schedulesClient {mirror.schedules};
    LxIpcDownloadsPreviewsInfosClient previewsClient {mirror.previews};
    LxIpcRemoteDownloadsInfos3KeeperClient infos3Client {infos3};
    Link links[5];

    explicit Ui(Engine& engine)
        : infosServer(new LxIpcDownloadsInfosServer(engine.infos)),
          runTimeServer(new LxIpcDownloadsRunTimeInfosServer(engine.runTime)),
          schedulesServer(new LxIpcDownloadsScheduleRecordsServer(engine.schedules)),
          previewsServer(new LxIpcDownloadsPreviewsInfosServer(engine.previews)),
          infos3Server(new LxIpcRemoteDownloadsInfos3KeeperServer(engine.infos3))
    {
        // Servers and clients are paired by index, so both arrays have to keep the same order, and
        // their length has to match links[5] and the loop below.
        QtAbstractLxIpcPart* servers[] = {infosServer.get(), runTimeServer.get(), schedulesServer.get(),
                                          previewsServer.get(), infos3Server.get()};
        QtAbstractLxIpcPart* clients[] = {&infosClient, &runTimeClient, &schedulesClient, &previewsClient,
                                          &infos3Client};
        for (int i = 0; i < 5; ++i) {
            links[i].server = servers[i];
            links[i].client = clients[i];
            links[i].join();
        }
    }
    void setConnected(bool value)
    {
        for (Link& link : links)
            link.setUp(value);
    }
    bool allReady() const
    {
        return infosClient.isReady() && runTimeClient.isReady() && schedulesClient.isReady() &&
               previewsClient.isReady() && infos3Client.isReady();
    }
};

// The fields that vary are derived from the id, so a record stored under the wrong id shows up in
// a comparison. Id 4 gets the title "file-4.bin", the child 1004 and a creation time of 1700000004
// seconds.
AbstractDownloadPersistentInfo persistentRecord(qint64 id)
{
    AbstractDownloadPersistentInfo info;
    info.title = QStringLiteral("file-%1.bin").arg(id);
    info.moduleUid = QStringLiteral("downloadsweb");
    info.flags = AbstractDownloadPersistentInfo::FlagFinished;
    info.rarelySet.edit().childrenDownloadsIds = {id + 1000};
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + id, Qt::UTC);
    return info;
}

// Follows the id in the same way: id 5 gets a speed of 5000 and storage 5 % 3 = 2, which a later
// test changes to 7.
AbstractDownloadRunTimeInfo runTimeRecord(qint64 id)
{
    AbstractDownloadRunTimeInfo info;
    info.live.edit().downloadSpeed = 1000 * id;
    info.flags = AbstractDownloadRunTimeInfo::FlagAutoStartAllowed;
    info.storageId = int(id % 3);
    return info;
}

void fill(Engine& engine, int count)
{
    AbstractDownloadsInfosKeeper::InfosHash infos;
    AbstractDownloadsRunTimeInfosKeeper::InfosList runTime;
    AbstractDownloadsScheduleRecordsKeeper::Records schedules;
    AbstractDownloadsPreviewsInfosKeeper::Infos previews;
    for (qint64 id = 1; id <= count; ++id) {
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(persistentRecord(id)));
        runTime.append({id, runTimeRecord(id)});
        // The first field runs from 1 to 127 and is never 0: id 7 gives 8, id 126 gives 127, and
        // id 127 starts again at 1.
        schedules.insert(id, DownloadScheduleRecord {int(id % 127) + 1, 60, 120});
        previews.insert(id, AbstractDownloadPreviewsInfo {id * 10, id * 10 + 1, 0});
    }
    // Each keeper takes its records in one call, so a filled engine has made no run of single
    // additions.
    engine.infos->reset(infos);
    engine.runTime->reset(runTime);
    engine.schedules->setRecords(schedules);
    engine.previews->reset(previews);
}

// The key/value form of every record, by kind and id, for equality checks.
QHash<QString, QVariantHash> forms(const Engine& e)
{
    // The prefixes p, r, s and v keep the four kinds of record apart under one id. Without them a
    // run-time record would replace the persistent record with the same id, and a loss on one side
    // could go unseen.
    QHash<QString, QVariantHash> result;
    for (qint64 id : e.infos->ids())
        result.insert(QStringLiteral("p%1").arg(id), toVariantHash(e.infos->info(id)));
    // The local copy keeps both iterators on one container, however infos() returns it.
    const auto runTime = e.runTime->infos();
    for (auto it = runTime.cbegin(); it != runTime.cend(); ++it)
        result.insert(QStringLiteral("r%1").arg(it.key()), toVariantHash(it.value()));
    const auto schedules = e.schedules->records();
    for (auto it = schedules.cbegin(); it != schedules.cend(); ++it)
        result.insert(QStringLiteral("s%1").arg(it.key()), toVariantHash(it.value()));
    const auto previews = e.previews->infos();
    for (auto it = previews.cbegin(); it != previews.cend(); ++it)
        result.insert(QStringLiteral("v%1").arg(it.key()), toVariantHash(it.value()));
    return result;
}

// A persistent record whose title is `units` long, of one repeated character.
AbstractDownloadPersistentInfo wideRecord(qint64 id, qsizetype units, QChar fill)
{
    AbstractDownloadPersistentInfo info = persistentRecord(id);
    info.title = QString(units, fill);
    return info;
}

// The engine's messages held back, so a test hands them to the client one by
// one, changed or not at all.
struct HeldSnapshot
{
    QSharedPointer<AbstractDownloadsInfosKeeper> engine = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsInfosKeeper> mirror = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    LxIpcDownloadsInfosServer server {engine};
    LxIpcDownloadsInfosClient client {mirror};
    QList<QVariantHash> outbox;
    QList<QVariantHash> requests;

    // Without `compact` the engine is one that predates the compact form.
    explicit HeldSnapshot(bool compact = true)
    {
        // Nothing reaches the client from here; a test passes the held messages on itself. The
        // lambdas capture this object, whose address must not change while the parts are
        // connected.
        QObject::connect(&server, &QtAbstractLxIpcPart::sendLx, [this](const QVariantHash& h) { outbox.append(h); });
        QObject::connect(&client, &QtAbstractLxIpcPart::sendLx, [this, compact](QVariantHash h) {
            // The request is logged as the client sent it, before the key is taken out of the
            // local copy. The server then sees a request that names no compact form and answers
            // with maps.
            requests.append(h);
            if (!compact)
                h.remove("recordsForm");
            server.processLx(h);
        });
    }
    // Connects and waits until the engine has sent the whole run.
    bool connectAndCollect()
    {
        // Without this, the end mark of an earlier run would satisfy the wait below at once.
        outbox.clear();
        client.onConnectChanged(true);
        // The first batch is already there when onConnectChanged() returns. Each later one is a
        // queued call, and qWaitFor() runs the event loop that delivers it.
        return QTest::qWaitFor([this] { return !outbox.isEmpty() && outbox.constLast().value("last").toBool(); });
    }
};

// The ids of a batch's records, in either form.
QList<qint64> batchIds(const QVariantHash& message)
{
    QList<std::pair<qint64, AbstractDownloadPersistentInfo>> records;
    QString why;
    // A message that cannot be read is only warned about here. The caller still notices, because
    // its count of expected ids then falls short.
    if (!MirrorSnapshotReceiver::readRecords(message, "infos", &persistentInfoFromVariantHash, &records, &why))
        qWarning() << why;
    QList<qint64> ids;
    for (const auto& record : records)
        ids.append(record.first);
    return ids;
}

} // namespace

class TestRemoteMirrors : public QObject
{
    Q_OBJECT

private slots:
    // Follows one connection from the first snapshot through additions, changes and removals,
    // comparing both sides at the start and the end and counting the signals the mirror gives in
    // between.
    void snapshotsArriveEqualAndEventsFollow()
    {
        Engine engine;
        fill(engine, 50);
        Ui ui(engine);
        QVERIFY(!ui.allReady());
        // Fifty records fit in the first batch, which is sent inside this call, so the mirrors are
        // ready without the event loop running.
        ui.setConnected(true);
        QVERIFY(ui.allReady());
        // Fifty records of each of the four kinds; the exact number guards against two empty sides
        // comparing equal.
        QCOMPARE(forms(ui.mirror).size(), 200);
        QCOMPARE(forms(ui.mirror), forms(engine));

        // Three added in one suspended batch: one UI-side signal, three ids.
        QSignalSpy added(ui.mirror.infos.data(), &AbstractDownloadsInfosKeeper::added);
        engine.infos->suspendNotifications();
        for (qint64 id : {101, 102, 103})
            engine.infos->add(id, persistentRecord(id));
        engine.infos->resumeNotifications();
        QCOMPARE(added.size(), 1);
        // The signal's id order is not part of what is tested, so the ids are sorted before they
        // are compared.
        auto ids = added.at(0).at(0).value<QList<qint64>>();
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64> {101, 102, 103}));

        QSignalSpy runTimeAdded(ui.mirror.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        engine.runTime->suspendNotifications();
        for (qint64 id : {101, 102, 103})
            engine.runTime->add(id, runTimeRecord(id));
        engine.runTime->resumeNotifications();
        QCOMPARE(runTimeAdded.size(), 1);
        QCOMPARE(runTimeAdded.at(0).at(0).value<QList<qint64>>().size(), 3);

        // An equal run-time record gives no UI-side change; a different one does.
        QSignalSpy runTimeChanged(ui.mirror.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        // Emitted by hand with the record left as it was: the message crosses the link, and the
        // mirror has to find nothing new in it.
        emit engine.runTime->changed({5}, AbstractDownloadsRunTimeInfosKeeper::AnyFlagMoved, true);
        QCOMPARE(runTimeChanged.size(), 0);
        // Record 5 starts with storage 2, so 7 is a real change and has to give exactly one
        // signal.
        engine.runTime->setStorageId(5, 7);
        QCOMPARE(runTimeChanged.size(), 1);

        // Each kind is changed on its own: schedule 7 goes from {8, 60, 120} to {3, 10, 20},
        // schedule 8 and preview 9 go away, preview 200 is new, and id 10 loses its persistent and
        // run-time records but keeps the other two. The final comparison would show any of these
        // that did not cross.
        engine.schedules->setRecord(7, DownloadScheduleRecord {3, 10, 20});
        engine.schedules->remove(8);
        engine.previews->setInfo(200, AbstractDownloadPreviewsInfo {5, 6, 0});
        engine.previews->remove({9});
        engine.infos->remove({10});
        engine.runTime->forceRemove({10});
        QCOMPARE(forms(ui.mirror), forms(engine));
    }

    void removalsWhileDisconnectedVanishByResetAtReconnect()
    {
        Engine engine;
        fill(engine, 5);
        Ui ui(engine);
        ui.setConnected(true);
        ui.setConnected(false);
        QVERIFY(!ui.infosClient.isReady());
        QVERIFY(!ui.infos3Client.isReady());
        // The link is down, so no message about these removals gets through; only the snapshot at
        // the next connection can make the mirror forget them.
        engine.infos->remove({2, 3});
        engine.previews->remove({2});
        // The last records stay readable while disconnected.
        QVERIFY(ui.mirror.infos->contains(2));

        // The spies start before the reconnection so that they see how the mirror catches up: as
        // one whole replacement, with no removal reported for ids 2 and 3.
        QSignalSpy removed(ui.mirror.infos.data(), &AbstractDownloadsInfosKeeper::removed);
        QSignalSpy reseted(ui.mirror.infos.data(), &AbstractDownloadsInfosKeeper::reseted);
        ui.setConnected(true);
        QVERIFY(ui.allReady());
        QCOMPARE(removed.size(), 0);
        QCOMPARE(reseted.size(), 1);
        QVERIFY(!ui.mirror.infos->contains(2));
        QCOMPARE(forms(ui.mirror), forms(engine));
    }

    // Hands messages straight to the clients without connecting them. A missing or textual id
    // would turn into 0 in a plain number conversion, so the mirror's ids are checked to be
    // exactly {4}.
    void malformedElementsAreSkippedNotStoredUnderIdZero()
    {
        Engine engine;
        Ui ui(engine);
        QVariantHash good = toVariantHash(persistentRecord(4));
        good.insert("id", 4);
        QVariantHash noId = toVariantHash(persistentRecord(5));
        QVariantHash textId = noId;
        textId.insert("id", "five");
        // One good element and four bad ones: no id, an id that is no number, a number and a text
        // in place of a record. The good one has to be kept although the others are skipped.
        const QVariantList list {good, noId, textId, QVariant(42), QStringLiteral("x")};
        ui.infosClient.processLx({{"name", "downloadsInfos"}, {"reason", "allInfos"}, {"infos", list}});
        QCOMPARE(ui.mirror.infos->ids(), QList<qint64> {4});
        QVERIFY(ui.infosClient.isReady());

        // These are persistent records given to the run-time client; only the handling of the ids
        // matters here, and the same single id has to survive.
        ui.runTimeClient.processLx({{"name", "downloadsRunTimeInfos"}, {"reason", "added"}, {"infos", list}});
        QCOMPARE(ui.mirror.runTime->infos().keys(), QList<qint64> {4});

        // Events naming no download, a missing list and unknown reasons.
        ui.schedulesClient.processLx({{"reason", "added"}, {"record", toVariantHash(DownloadScheduleRecord {1, 2, 3})}});
        ui.previewsClient.processLx({{"reason", "changed"}, {"id", "?"}, {"info", QVariantHash()}});
        // A single-message snapshot without a list counts as an empty one: the previews client
        // becomes ready and holds nothing.
        ui.previewsClient.processLx({{"reason", "allInfos"}});
        // Reasons are matched exactly, so the capital letter makes this an unknown event although
        // its list is usable.
        ui.infosClient.processLx({{"reason", "Changed"}, {"infos", list}});
        ui.infosClient.processLx({{"reason", "removed"}});
        QVERIFY(ui.mirror.schedules->isEmpty());
        QVERIFY(ui.mirror.previews->infos().isEmpty());
        QVERIFY(ui.previewsClient.isReady());
        QCOMPARE(ui.mirror.infos->ids(), QList<qint64> {4});
    }

    void serverAnswersOnlyItsExactReasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("answered");
        QTest::newRow("exact") << "allInfos" << true;
        QTest::newRow("case") << "allinfos" << false;
        QTest::newRow("none") << QString() << false;
        QTest::newRow("other") << "allRecords" << false;
    }
    void serverAnswersOnlyItsExactReasons()
    {
        QFETCH(QString, reason);
        QFETCH(bool, answered);
        auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        LxIpcDownloadsInfosServer server(keeper);
        QSignalSpy sent(&server, &QtAbstractLxIpcPart::sendLx);
        // The request does not ask for batches, so the whole answer comes as one message inside
        // this call and can be counted right away.
        server.processLx({{"name", "downloadsInfos"}, {"reason", reason}});
        QCOMPARE(sent.size(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(sent.at(0).at(0).toHash().value("infos").toList(), QVariantList());
        // A change for an id the keeper no longer holds still goes out, empty.
        emit keeper->changed({77});
        // last() is used because in the answered case the snapshot message is already first in the
        // spy.
        QCOMPARE(sent.last().at(0).toHash().value("reason").toString(), QStringLiteral("changed"));
        QCOMPARE(sent.last().at(0).toHash().value("infos").toList(), QVariantList());
    }

    // Snapshots of either framing go in messages of at most 32 MiB, records
    // in id order, each exactly once; the mirror takes them all.
    void snapshotBatchesStayBounded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("units");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<bool>("compact");
        for (bool compact : {true, false}) {
            const char* form = compact ? "compact" : "key/value";
            // Bounded by count: 12001 records make batches of 5000, 5000 and 2001. The next two
            // rows are bounded by size instead. A title of 200000 units is estimated at 600009
            // bytes as key/value, so about 27 such records fit in the 16 MiB of a batch.
            QTest::addRow("many small, %s", form) << 12001 << 20 << QChar('a') << compact;
            QTest::addRow("long ASCII titles, %s", form) << 300 << 200000 << QChar('a') << compact;
            // Three bytes each in CBOR's UTF-8, two in QDataStream's UTF-16.
            QTest::addRow("wide-character titles, %s", form) << 300 << 120000 << QChar(0x4E2D) << compact;
        }
    }
    void snapshotBatchesStayBounded()
    {
        QFETCH(int, count);
        QFETCH(int, units);
        QFETCH(QChar, fill);
        QFETCH(bool, compact);
        HeldSnapshot link(compact);
        AbstractDownloadsInfosKeeper::InfosHash infos;
        // Filled backwards into a hash that keeps no order, so ascending ids in the messages can
        // only come from sorting on the way out.
        for (qint64 id = count; id >= 1; --id)
            infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(wideRecord(id, units, fill)));
        link.engine->reset(infos);
        QVERIFY(link.connectAndCollect());
        // With at least three messages, one of them is neither the first nor the last, and the
        // checks below cover that case too.
        QVERIFY(link.outbox.size() > 2);
        qint64 expected = 1;
        for (int i = 0; i < link.outbox.size(); ++i) {
            const QVariantHash& message = link.outbox.at(i);
            QCOMPARE(message.value("batch").toLongLong(), qint64(i));
            QCOMPARE(message.value("last").toBool(), i + 1 == link.outbox.size());
            // The server does not know which framing the socket will use, so each message has to
            // fit in both.
            for (bool cbor : {false, true})
                QVERIFY2(QtAbstractSocketLxIpc::encode(message, cbor).size() <= 32 * 1024 * 1024,
                         qPrintable(QStringLiteral("batch %1, cbor %2").arg(i).arg(cbor)));
            QCOMPARE(message.contains("records"), compact);
            QCOMPARE(message.contains("infos"), !compact);
            // `expected` runs on across the batches, so a gap, a repeat or a swapped pair fails at
            // that id. The check after the loop catches a run that ends too early.
            for (qint64 id : batchIds(message))
                QCOMPARE(id, expected++);
        }
        QCOMPARE(expected, qint64(count) + 1);

        QSignalSpy reseted(link.mirror.data(), &AbstractDownloadsInfosKeeper::reseted);
        QSignalSpy added(link.mirror.data(), &AbstractDownloadsInfosKeeper::added);
        for (int i = 0; i < link.outbox.size(); ++i) {
            // Checked before each message, the last one included: only the batch with the end mark
            // may make the client ready.
            QCOMPARE(link.client.isReady(), false);
            link.client.processLx(link.outbox.at(i));
        }
        QVERIFY(link.client.isReady());
        // One signal per batch.
        QCOMPARE(reseted.size(), 1);
        // The first batch replaces what the mirror held and the others add to it, so three
        // messages give one reset and two additions.
        QCOMPARE(added.size(), link.outbox.size() - 1);
        QCOMPARE(link.mirror->ids().size(), count);
        QCOMPARE(link.mirror->info(count).title, QString(units, fill));
    }

    // A batch that is out of order or malformed is refused whole with a
    // logged reason, the half-taken snapshot is dropped and asked for once
    // more; the rest of the refused run is ignored. A cut does the same.
    void brokenBatchesAreRefusedWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("compact");
        for (bool compact : {true, false}) {
            const char* form = compact ? "compact" : "key/value";
            QTest::addRow("skipped batch, %s", form) << "skip" << "batch 2 came where 1 was due" << compact;
            QTest::addRow("no end mark, %s", form)
                << "no last" << "without its snapshot number, index or end mark" << compact;
            QTest::addRow("cut connection, %s", form) << "cut" << "the connection was cut inside a snapshot" << compact;
        }
        // These two rows change the "infos" list, which only key/value batches carry; the rows
        // after them change the "records" bytes and so need the compact form. Records are counted
        // from 0 in the log, so "record 1 of 2" is the second.
        QTest::newRow("record without id") << "no id" << "record 1 of 2 names no download" << false;
        QTest::newRow("records not a list") << "not a list" << "its records are no list" << false;
        QTest::newRow("records cut short") << "cut blob" << "record 1 of 2 is cut short or malformed" << true;
        QTest::newRow("count above the records") << "count" << "record 2 of 3 is cut short or malformed" << true;
        QTest::newRow("unknown form") << "form" << "its records are in form 2, which this client does not read"
                                      << true;
        QTest::newRow("records not bytes") << "not bytes" << "its records are no byte string" << true;
    }
    void brokenBatchesAreRefusedWhole()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        QFETCH(bool, compact);
        HeldSnapshot link(compact);
        AbstractDownloadsInfosKeeper::InfosHash infos;
        // Two records fill a batch: three batches of two. The size estimate
        // of the key/value form takes three bytes a character, the compact
        // form two.
        const qsizetype units = compact ? 3500000 : 2400000;
        // As key/value a title is estimated at 3 * 2400000 + 9 = 7200009 bytes: two make about
        // 14.4 million, under the bound of 16777216, and a third would bring 21.6 million. In the
        // compact form a title takes about 7 million bytes, so again two fit and a third does not.
        for (qint64 id = 1; id <= 6; ++id)
            infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(wideRecord(id, units, QChar('x'))));
        link.engine->reset(infos);
        QVERIFY(link.connectAndCollect());
        QCOMPARE(link.outbox.size(), 3);
        const QList<QVariantHash> run = link.outbox;
        // The number the client gave its first request; the request it makes after the fault has
        // to carry a higher one.
        const qint64 firstSerial = link.requests.constLast().value("snapshot").toLongLong();

        TestLogCapture log;
        // A good first batch comes first, so that the fault meets a snapshot that is half taken
        // and there is something to drop.
        link.client.processLx(run.at(0));
        QCOMPARE(link.mirror->ids().size(), 2);
        // Batch 2 handed over where 1 is due is the skipped batch. The other faults change batch
        // 1, and "cut" does not send it at all.
        QVariantHash broken = fault == "skip" ? run.at(2) : run.at(1);
        if (fault == "no id") {
            QVariantList records = broken.value("infos").toList();
            QVariantHash second = records.at(1).toHash();
            second.remove("id");
            records[1] = second;
            broken.insert("infos", records);
        } else if (fault == "not a list") {
            broken.insert("infos", QStringLiteral("records"));
        } else if (fault == "no last") {
            // The mark is false in this batch, but it has to be present: a missing one is refused,
            // not read as false.
            broken.remove("last");
        } else if (fault == "cut blob") {
            broken.insert("records", broken.value("records").toByteArray().chopped(3));
        } else if (fault == "count") {
            // The blob still holds two records, 0 and 1, and now claims three, so reading fails at
            // record 2.
            QByteArray blob = broken.value("records").toByteArray();
            CompactDownloadRecords::setCount(blob, 3);
            broken.insert("records", blob);
        } else if (fault == "form") {
            broken.insert("recordsForm", 2);
        } else if (fault == "not bytes") {
            broken.insert("records", QStringLiteral("records"));
        }
        // Emptied before the fault, because the client asks again from within processLx(broken)
        // and the new run starts to arrive in the outbox at once.
        link.outbox.clear();
        if (fault == "cut") {
            link.client.onConnectChanged(false);
        } else {
            link.client.processLx(broken);
        }
        QVERIFY2(log.text().contains(logged), qPrintable(log.text()));
        QVERIFY(!link.client.isReady());
        QVERIFY(link.mirror->ids().isEmpty());
        // What is left of the refused run changes nothing and logs no more.
        const int lines = log.text().count('\n');
        // This batch still carries the first snapshot's number. The client has to pass over it
        // without a second refusal, or each leftover would be logged and might start another
        // request.
        link.client.processLx(run.at(2));
        QVERIFY(link.mirror->ids().isEmpty());
        QCOMPARE(log.text().count('\n'), lines);

        if (fault == "cut")
            link.client.onConnectChanged(true);
        // After a refusal the client has already asked again; after a cut it does so on connecting
        // just above. Either way the later batches of the new run need the event loop.
        QVERIFY(QTest::qWaitFor([&] { return !link.outbox.isEmpty() && link.outbox.constLast().value("last").toBool(); }));
        QVERIFY(link.requests.constLast().value("snapshot").toLongLong() > firstSerial);
        for (const QVariantHash& message : std::as_const(link.outbox))
            link.client.processLx(message);
        QVERIFY(link.client.isReady());
        QCOMPARE(link.mirror->ids().size(), 6);
    }

    // Each pair of peers speaks the newest form both know: a user interface
    // that asks without batches gets the one message, one that asks for
    // batches without the compact form gets maps, and only one that names the
    // compact form gets it. This client reads each of these forms, for both
    // kinds of record, into a mirror equal to the engine's.
    void peersSpeakTheNewestFormBothKnow_data()
    {
        QTest::addColumn<QVariantHash>("asked");
        QTest::addColumn<int>("form"); // -1: one message; 0: batches of maps
        const QVariantHash batches{{"inBatches", true}, {"snapshot", 1}};
        QVariantHash compact = batches;
        compact.insert("recordsForm", 1);
        QVariantHash newer = batches;
        newer.insert("recordsForm", 7);
        QTest::newRow("client before batches") << QVariantHash() << -1;
        // The compact form exists only inside batches, so naming it without "inBatches" changes
        // nothing and the peer gets the one message.
        QTest::newRow("compact form named without batches") << QVariantHash{{"recordsForm", 1}} << -1;
        QTest::newRow("client before the compact form") << batches << 0;
        QTest::newRow("client of the compact form") << compact << 1;
        // The peer names form 7 and the engine still writes its own form 1, because a peer is
        // taken to read the forms below the one it names.
        QTest::newRow("client of a newer form") << newer << 1;
    }
    void peersSpeakTheNewestFormBothKnow()
    {
        QFETCH(QVariantHash, asked);
        QFETCH(int, form);
        Engine engine;
        fill(engine, 12001);
        Engine mirror;
        LxIpcDownloadsInfosServer infosServer(engine.infos);
        LxIpcDownloadsRunTimeInfosServer runTimeServer(engine.runTime);
        LxIpcDownloadsInfosClient infosClient(mirror.infos);
        LxIpcDownloadsRunTimeInfosClient runTimeClient(mirror.runTime);
        // Each batch after the first is taken in one step: one signal for it.
        QSignalSpy infosAdded(mirror.infos.data(), &AbstractDownloadsInfosKeeper::added);
        QSignalSpy runTimeAdded(mirror.runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::added);
        const std::tuple<QString, QtAbstractLxIpcPart*, QtAbstractLxIpcPart*> parts[] = {
            {LxIpcDownloadsInfosServer::name(), &infosServer, &infosClient},
            {LxIpcDownloadsRunTimeInfosServer::name(), &runTimeServer, &runTimeClient}};
        // Each pair is tested in two halves: the server's answer to the given request is recorded
        // and checked first, and only then replayed to a client of its own.
        for (const auto& [name, server, client] : parts) {
            QSignalSpy sent(server, &QtAbstractLxIpcPart::sendLx);
            QVariantHash request = asked;
            request.insert({{"name", name}, {"reason", "allInfos"}});
            server->processLx(request);
            // processLx() has already sent at least one message, which constLast() relies on. The
            // single message has no "batch" key and ends the wait at once; a run of batches ends
            // it with its end mark.
            QVERIFY(QTest::qWaitFor([&] {
                const QVariantHash last = sent.constLast().at(0).toHash();
                return !last.contains("batch") || last.value("last").toBool();
            }));
            for (const QList<QVariant>& args : std::as_const(sent)) {
                const QVariantHash message = args.at(0).toHash();
                QCOMPARE(message.contains("batch"), form >= 0);
                QCOMPARE(message.contains("infos"), form <= 0);
                // A message without the key reads as 0, and the -1 that stands for the single
                // message is raised to 0 to match.
                QCOMPARE(message.value("recordsForm").toInt(), std::max(form, 0));
                QCOMPARE(message.contains("records"), form > 0);
            }
            QCOMPARE(sent.size(), form < 0 ? 1 : 3);

            QSignalSpy asks(client, &QtAbstractLxIpcPart::sendLx);
            // This client is not joined to the server, so its own request goes only to the spy. It
            // numbers its first snapshot 1, the number the rows above ask for, and therefore
            // accepts the recorded batches as its answer.
            client->onConnectChanged(true);
            const QVariantHash ask = asks.at(0).at(0).toHash();
            QVERIFY(ask.value("inBatches").toBool());
            QCOMPARE(ask.value("recordsForm").toInt(), 1);
            QCOMPARE(ask.value("snapshot").toLongLong(), 1);
            for (const QList<QVariant>& args : std::as_const(sent))
                client->processLx(args.at(0).toHash());
            QVERIFY(client->isReady());
        }
        // Only the persistent and run-time records travelled.
        auto recordForms = [](const Engine& e) {
            // The mirror never received schedules or previews, while fill() gave the engine both,
            // so those kinds are left out before comparing.
            auto all = forms(e);
            all.removeIf([](const auto& it) { return !it.key().startsWith('p') && !it.key().startsWith('r'); });
            return all;
        };
        QCOMPARE(recordForms(mirror), recordForms(engine));
        QCOMPARE(mirror.infos->ids().size(), 12001);
        QCOMPARE(mirror.runTime->infos().size(), 12001);
        QCOMPARE(infosAdded.size(), form < 0 ? 0 : 2);
        QCOMPARE(runTimeAdded.size(), form < 0 ? 0 : 2);

        // The keeper's own reset reaches each peer in the form it asked for.
        QSignalSpy sent(&infosServer, &QtAbstractLxIpcPart::sendLx);
        // An empty reset makes a single message in either form, sent inside this call. Its shape
        // shows that the server remembers the form of the last request.
        engine.infos->reset({});
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toHash().contains("batch"), form >= 0);
        QCOMPARE(sent.at(0).at(0).toHash().contains("records"), form > 0);
    }

    void infos3QueryOnOneConnectionAnswersBoth()
    {
        Engine engine;
        AbstractDownloadPersistentInfo3 record;
        record.mp3.dir = QStringLiteral("/music");
        record.mp3.files = {{QStringLiteral("a.mp3"), 10}};
        engine.infos3->records.insert(3, record);
        Ui first(engine);
        Ui second(engine);
        first.setConnected(true);
        second.setConnected(true);
        QSignalSpy firstInfo(first.infos3.data(), &AbstractDownloadsInfos3Keeper::info);
        QSignalSpy secondInfo(second.infos3.data(), &AbstractDownloadsInfos3Keeper::info);
        // The request passes through the first link to the engine's keeper, whose info() signal is
        // heard by the servers of both connections. The second user interface gets the answer
        // without having asked.
        first.infos3->query(3);
        QCOMPARE(firstInfo.size(), 1);
        QCOMPARE(secondInfo.size(), 1);
        QCOMPARE(secondInfo.at(0).at(1).value<AbstractDownloadPersistentInfo3>(), record);
        // The remote keeper stores nothing.
        QVERIFY(!first.infos3->isInfoAvailable(3));
        QVERIFY(first.infos3->availableInfo(3).isEmpty());

        // An update reaches the engine with its mask; a full one with all ones.
        first.infos3->update(3, record, AbstractDownloadPersistentInfo3::Mp3Part);
        first.infos3->update(3, record, AbstractDownloadPersistentInfo3::AllFields);
        QCOMPARE(engine.infos3->updates, (QList<std::pair<qint64, quint64>> {
                                             {3, AbstractDownloadPersistentInfo3::Mp3Part},
                                             {3, AbstractDownloadPersistentInfo3::AllFields}}));
        QSignalSpy removed(second.infos3.data(), &AbstractDownloadsInfos3Keeper::removed);
        // An empty list is still passed on as a request and still announced to the other
        // connection.
        first.infos3->remove({});
        QCOMPARE(engine.infos3->removals, QList<QList<qint64>> {{}});
        QCOMPARE(removed.size(), 1);

        // Disconnected: the request is dropped, never answered.
        first.setConnected(false);
        first.infos3->query(3);
        QCOMPARE(firstInfo.size(), 1);
    }

    void remoteInfos3KeeperEmitsInItsOwnThread()
    {
        // The keeper belongs to the test's thread, so the calls made from the worker below come
        // from a foreign one.
        auto keeper = QtThreadAwareDeleter::share(new RemoteDownloadsInfos3Keeper);
        QThread* emittedIn = nullptr;
        // With a direct connection the lambda runs in the thread that emits, so the pointer shows
        // where the signal was raised. A queued delivery would run it in the keeper's thread and
        // hide a signal raised in the wrong one.
        connect(keeper.data(), &RemoteDownloadsInfos3Keeper::queryRequested, keeper.data(),
                [&] { emittedIn = QThread::currentThread(); }, Qt::DirectConnection);
        QThread* infoIn = nullptr;
        connect(keeper.data(), &AbstractDownloadsInfos3Keeper::info, keeper.data(),
                [&] { infoIn = QThread::currentThread(); }, Qt::DirectConnection);
        std::unique_ptr<QThread> worker(QThread::create([&] {
            keeper->query(9);
            keeper->gotInfo(9, {});
        }));
        worker->start();
        // Waiting here blocks the test's thread, so the posted calls run only inside the
        // QTRY_COMPARE lines, which keep the event loop going until the pointers are set.
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE(emittedIn, QThread::currentThread());
        QTRY_COMPARE(infoIn, QThread::currentThread());
    }

    void threadAwareDeleterDeletesInTheObjectsThread()
    {
        QThread other;
        other.start();
        QPointer<QObject> far = new QObject;
        far->moveToThread(&other);
        QSharedPointer<QObject> farOwner = QtThreadAwareDeleter::share(far.data());
        QPointer<QObject> near = new QObject;
        QSharedPointer<QObject> nearOwner = QtThreadAwareDeleter::share(near.data());
        // This object lives in the current thread and has to be gone as soon as its last owner
        // lets go. The far one is deleted by its own thread, at a moment this thread can only wait
        // for.
        nearOwner.reset();
        QVERIFY(near.isNull());
        farOwner.reset();
        QTRY_VERIFY(far.isNull());
        // The thread is ended only after the deletion has been seen, since its event loop is
        // needed for it. It also has to be finished before `other` goes out of scope, because
        // destroying a running QThread aborts the program.
        other.quit();
        other.wait();
    }

    void idsTravelAsLongLongs()
    {
        // A set has no fixed order, so only the number of elements and their type are checked
        // here.
        const QVariantList list = idsToVariantList(QSet<qint64> {5, 6});
        QCOMPARE(list.size(), 2);
        for (const QVariant& v : list)
            QCOMPARE(v.metaType(), QMetaType::fromType<qlonglong>());
        // Reading is more lenient than writing: an int, a text holding a number and a double all
        // become ids, in the order of the list.
        QCOMPARE(idsFromVariant(QVariantList {1, QStringLiteral("2"), 3.0}), (QList<qint64> {1, 2, 3}));
    }
};

// Provides a core application without a user interface, enough for the event loop that queued
// batches and posted calls depend on.
QTEST_GUILESS_MAIN(TestRemoteMirrors)
#include "tst_remotemirrors.moc"
