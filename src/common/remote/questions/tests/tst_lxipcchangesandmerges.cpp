/*
 * Tests the changer and merge chooser parts by joining an engine end and a user interface end
 * through PartPair. ChangerRig puts a real engine changer behind the server part, so tests send
 * changes and then compare the engine's records. MergeUi adds one simulated user interface to a
 * united chooser, and RecordingChooser logs what reaches it. Tests call settle() after sending and
 * before they look at the results.
 */
#include <QSignalSpy>
#include <QTest>

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadpriority.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcdownloadsinfoschangerclient.h"
#include "lxipcdownloadsinfoschangerserver.h"
#include "lxipcremotedownloadsmergeoptionschooserclient.h"
#include "lxipcremotedownloadsmergeoptionschooserserver.h"
#include "managerrig.h"
#include "partpair.h"
#include "remotedownloadsinfoschanger.h"
#include "remotedownloadsmergeoptionschooser.h"

namespace {

using Info = AbstractDownloadPersistentInfo;

// The files get indices 0 to count - 1, all at normal priority, so any change of priority made by
// a test stands out.
Info recordWithFiles(int count)
{
    Info info = ManagerRig::record();
    for (int i = 0; i < count; ++i) {
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("f%1").arg(i);
        file.priority = DownloadPriorityNormal;
        info.files.append(file);
    }
    info.destination = {DdtFolder, QStringLiteral("/home/user/Downloads"), {}};
    return info;
}

// The engine's real changer behind its part, and a user interface's part.
struct ChangerRig
{
    ChangerRig()
    {
        // Download 1 has files 0 to 3 for the priority tests; download 2 shows whether a change
        // reaches a record it should not. Both are stored before the engine starts.
        engine.store(1, recordWithFiles(4));
        engine.store(2, ManagerRig::record());
        engine.start();
        changer = QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(engine.infos, engine.manager);
        server = QSharedPointer<LxIpcDownloadsInfosChangerServer>::create(changer);
        pair = std::make_unique<PartPair>(server, client);
        pair->setConnected(true);
    }
    Info info(qint64 id) const { return engine.infos->info(id); }
    // Hands the message straight to the server part, bypassing the client, so tests can send what
    // the client's typed calls would not produce. It settles before returning, and the records can
    // be compared at once.
    void send(const QVariantHash& args)
    {
        auto hash = args;
        hash.insert("name", "downloadsInfosChanger");
        server->processLx(hash);
        PartPair::settle();
    }

    ManagerRig engine;
    QSharedPointer<DownloadsManagerDownloadsInfosChanger> changer;
    QSharedPointer<LxIpcDownloadsInfosChangerServer> server;
    QSharedPointer<LxIpcDownloadsInfosChangerClient> client = QSharedPointer<LxIpcDownloadsInfosChangerClient>::create();
    // Created in the constructor body because it needs the server, which is made there. Being
    // declared last, it is destroyed first, while both parts still exist.
    std::unique_ptr<PartPair> pair;
};

// A user interface's chooser that records what it is asked.
class RecordingChooser : public AbstractDownloadsMergeOptionsChooser
{
public:
    QStringList calls;
    AbstractDownloadMergeTaskOptions lastAll;

    // Logs the ids as text, for example "choose 10 4", and keeps only the full set of options; the
    // preselected ones are ignored.
    void choose(qint64 n, qint64 e, AbstractDownloadMergeTaskOptions, AbstractDownloadMergeTaskOptions all) override
    {
        calls.append(QStringLiteral("choose %1 %2").arg(n).arg(e));
        lastAll = all;
    }
    void abortChoose(qint64 n, qint64 e) override { calls.append(QStringLiteral("abort %1 %2").arg(n).arg(e)); }
    // Plays the user's decision: the false is the abort flag, so the options count as a real
    // choice.
    void answer(qint64 n, qint64 e, const AbstractDownloadMergeTaskOptions& o) { emit choosen(n, e, false, o); }
};

// One connected user interface: the engine's chooser part and its own.
struct MergeUi
{
    explicit MergeUi(UnitedDownloadsMergeOptionsChooser& united) : united(united)
    {
        united.addChooser(enginePart->chooser());
        pair.setConnected(true);
    }
    // Must be called by the test itself, since destroying a MergeUi does not take its chooser out
    // of the united one.
    void release() { united.removeChooser(enginePart->chooser()); }

    UnitedDownloadsMergeOptionsChooser& united;
    QSharedPointer<RecordingChooser> chooser = QSharedPointer<RecordingChooser>::create();
    QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserClient> enginePart =
        QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserClient>::create();
    QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserServer> uiPart =
        QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserServer>::create(chooser);
    // Members are initialised in declaration order, so the pair has to stay below the two parts it
    // joins.
    PartPair pair{enginePart, uiPart};
};

AbstractDownloadMergeTaskOptions startOption()
{
    AbstractDownloadMergeTaskOptions o;
    o.start = true;
    return o;
}

} // namespace

class TstLxIpcChangesAndMerges : public QObject
{
    Q_OBJECT
private slots:
    // Registers the argument types by name before any test runs, since Qt looks types up by name
    // when it queues a call.
    void initTestCase()
    {
        qRegisterMetaType<Info>("AbstractDownloadPersistentInfo");
        qRegisterMetaType<BitFlagsUpdateMode>("BitFlagsUpdateMode");
        qRegisterMetaType<AbstractDownloadPriority>("AbstractDownloadPriority");
    }
    void clientCallsChangeEngineRecords();
    void filePriorityKeysInAnyOrder();
    void refusedChangesChangeNothing_data();
    void refusedChangesChangeNothing();
    void oneChangerPerIdWhileHeld();
    void firstAnswerWinsOthersAreAborted();
    void releasedConnectionIsNoLongerAsked();
    void unconvertibleIdsAreDropped_data();
    void unconvertibleIdsAreDropped();
};

void TstLxIpcChangesAndMerges::clientCallsChangeEngineRecords()
{
    ChangerRig rig;
    const auto remote = rig.client->changer();
    remote->downloadInfoChanger(1)->changeFlags(Info::FlagUploadRatioLimitIgnored, true);
    remote->downloadInfoChanger(1)->setFilePriority(1, 2, DownloadPriorityHigh);
    // Ids and orders are matched by position: download 1 gets 20 and download 2 gets 10. The
    // orders run against the ids, so a mix-up would show.
    remote->setDownloadsOrder({1, 2}, {20, 10});
    PartPair::settle();

    QVERIFY(rig.info(1).isUploadRatioLimitIgnored());
    const auto files = rig.info(1).files;
    // The range 1 to 2 includes both ends, so files 1 and 2 become high while their neighbours 0
    // and 3 stay normal.
    QCOMPARE(files[0].priority, int(DownloadPriorityNormal));
    QCOMPARE(files[1].priority, int(DownloadPriorityHigh));
    QCOMPARE(files[2].priority, int(DownloadPriorityHigh));
    QCOMPARE(files[3].priority, int(DownloadPriorityNormal));
    QCOMPARE(rig.info(1).order, 20);
    QCOMPARE(rig.info(2).order, 10);
    // The engine answers nothing on this part.
    QCOMPARE(rig.pair->fromA.size(), 0);

    // The same flag with false must clear it, which shows that the "enable" value is carried over
    // and not just the flag bits.
    remote->downloadInfoChanger(1)->changeFlags(Info::FlagUploadRatioLimitIgnored, false);
    PartPair::settle();
    QVERIFY(!rig.info(1).isUploadRatioLimitIgnored());
}

void TstLxIpcChangesAndMerges::filePriorityKeysInAnyOrder()
{
    ChangerRig rig;
    // A hash keeps no key order; the values are read by key, not position.
    // Start and end differ, so a swap of the two would change nothing.
    QVariantHash hash{{"priority", int(DownloadPriorityLow)}, {"fileEndIndex", 3}, {"fileStartIndex", 2}};
    hash.insert("reason", "setFilePriority");
    hash.insert("id", 1);
    rig.send(hash);
    QCOMPARE(rig.info(1).files[1].priority, int(DownloadPriorityNormal));
    QCOMPARE(rig.info(1).files[2].priority, int(DownloadPriorityLow));
    // Index 3 is the last of four files and still accepted as an end; the refused rows below start
    // at 4.
    QCOMPARE(rig.info(1).files[3].priority, int(DownloadPriorityLow));
}

void TstLxIpcChangesAndMerges::refusedChangesChangeNothing_data()
{
    // One record that differs in destination, first file path and parent, shared by the updateWith
    // rows. Each row picks by "fields" what would be copied from it.
    Info moved = recordWithFiles(4);
    moved.destination = {DdtFolder, "/tmp/elsewhere", {}};
    moved.files[0].path = "../../etc/passwd";
    moved.parentDownloadId = 2;
    QTest::addColumn<QVariantHash>("message");
    // With files 0 to 3, end 4 is one too far. Files 2 and 3 must stay unchanged as well: the
    // range is refused as a whole, not cut to fit.
    QTest::newRow("priority past the last file")
        << QVariantHash{{"reason", "setFilePriority"}, {"id", 1}, {"fileStartIndex", 2}, {"fileEndIndex", 4},
                        {"priority", int(DownloadPriorityHigh)}};
    // File 0 lies inside the range, yet it must keep its priority because the start is negative.
    QTest::newRow("priority from before the first file")
        << QVariantHash{{"reason", "setFilePriority"}, {"id", 1}, {"fileStartIndex", -1}, {"fileEndIndex", 0},
                        {"priority", int(DownloadPriorityHigh)}};
    // Two ids but a single order: download 1 must not get the 5 even though it has a partner in
    // the list.
    QTest::newRow("orders of unequal lengths")
        << QVariantHash{{"reason", "changeOrders"}, {"ids", QVariantList{1, 2}}, {"orders", QVariantList{5}}};
    QTest::newRow("destination") << QVariantHash{
        {"reason", "updateWith"}, {"id", 1}, {"info", toVariantHash(moved)}, {"fields", 0x1}, {"fum", 0}};
    QTest::newRow("file paths") << QVariantHash{
        {"reason", "updateWith"}, {"id", 1}, {"info", toVariantHash(moved)}, {"fields", 0x20}, {"fum", 0}};
    // As a field mask, -1 has all bits set, so a mask that asks for everything must not let the
    // refused fields through.
    QTest::newRow("every field") << QVariantHash{
        {"reason", "updateWith"}, {"id", 1}, {"info", toVariantHash(moved)}, {"fields", -1}, {"fum", 0}};
    QTest::newRow("setFilePath") << QVariantHash{
        {"reason", "setFilePath"}, {"id", 1}, {"fileIndex", 0}, {"path", "/etc/passwd"}, {"sanitizePath", false}};
    // Differs from the accepted "changeFlags" only in its first letter, so reasons must match in
    // case too.
    QTest::newRow("unknown reason") << QVariantHash{{"reason", "ChangeFlags"}, {"id", 1}, {"flags", 0xffff},
                                                    {"enable", true}};
    // Values outside the enums were cast into them: undefined behaviour that a
    // client could send (a fuzzed message gave the mode 0xff000000).
    Info retitled = recordWithFiles(4);
    retitled.title = "renamed";
    // As a 32-bit value, -16777216 is 0xff000000. The record differs from the stored one only in
    // its title, so an applied update would show there.
    QTest::newRow("update mode outside the enum") << QVariantHash{
        {"reason", "updateWith"}, {"id", 1}, {"info", toVariantHash(retitled)}, {"fields", 0x100}, {"fum", -16777216}};
    QTest::newRow("priority outside the enum")
        << QVariantHash{{"reason", "setFilePriority"}, {"id", 1}, {"fileStartIndex", 0}, {"fileEndIndex", 1},
                        {"priority", 1000}};
}

// Runs once per row, each time with a fresh rig. Whole records of both downloads are compared, so
// a side effect on another field or on the other download also fails the test.
void TstLxIpcChangesAndMerges::refusedChangesChangeNothing()
{
    QFETCH(QVariantHash, message);
    ChangerRig rig;
    const Info before1 = rig.info(1);
    const Info before2 = rig.info(2);
    rig.send(message);
    QCOMPARE(rig.info(1), before1);
    QCOMPARE(rig.info(2), before2);
}

void TstLxIpcChangesAndMerges::oneChangerPerIdWhileHeld()
{
    RemoteDownloadsInfosChanger remote;
    QSignalSpy sent(&remote, &RemoteDownloadsInfosChanger::sendRequest);
    auto first = remote.downloadInfoChanger(7);
    QCOMPARE(remote.downloadInfoChanger(7), first);
    first->setFilePath(0, "a", true);
    // Two lookups but one message: the second lookup returned the same changer and did not connect
    // it to sendRequest again.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent[0][0].toHash().value("id").toLongLong(), 7);
    QCOMPARE(sent[0][0].toHash().value("name").toString(), QString("downloadsInfosChanger"));
    first.reset();
    // Deletion may be deferred, and no event loop runs inside the test, so such events are
    // delivered by hand. The table's weak reference to the first changer has expired by then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto second = remote.downloadInfoChanger(7);
    QVERIFY(second);
    second->changeFlags(1, true);
    // The count goes from 1 to 2, so the replacement changer is connected as well and sends its
    // message once.
    QCOMPARE(sent.count(), 2);
    // Unequal lists go out as given; the engine refuses them.
    remote.setDownloadsOrder({1, 2}, {3});
    // The single order arrives alone, neither padded to two entries nor dropped.
    QCOMPARE(sent.last()[0].toHash().value("orders").toList().size(), 1);
}

void TstLxIpcChangesAndMerges::firstAnswerWinsOthersAreAborted()
{
    AbstractDownloadMergeTaskOptions::registerMetaType();
    UnitedDownloadsMergeOptionsChooser united;
    MergeUi first(united);
    MergeUi second(united);
    QSignalSpy decided(&united, &AbstractDownloadsMergeOptionsChooser::choosen);

    // The full set has start and restart, the preselected one only start, so the check of lastAll
    // below would notice if the two arguments were swapped.
    AbstractDownloadMergeTaskOptions all = startOption();
    all.restart = true;
    united.choose(10, 4, startOption(), all);
    PartPair::settle();
    QCOMPARE(first.chooser->calls, QStringList{"choose 10 4"});
    QCOMPARE(second.chooser->calls, QStringList{"choose 10 4"});
    QCOMPARE(second.chooser->lastAll, all);

    // The second interface answers, so the outcome cannot depend on the first one added always
    // winning.
    second.chooser->answer(10, 4, startOption());
    PartPair::settle();
    QCOMPARE(decided.count(), 1);
    QCOMPARE(decided[0][0].toLongLong(), 10);
    QCOMPARE(decided[0][1].toLongLong(), 4);
    // Argument 2 of the signal is the abort flag and argument 3 holds the options.
    QCOMPARE(decided[0][3].value<AbstractDownloadMergeTaskOptions>(), startOption());
    // Only the interface that did not answer is told to abort; the one that answered has its
    // question closed already.
    QCOMPARE(first.chooser->calls, (QStringList{"choose 10 4", "abort 10 4"}));
    QCOMPARE(second.chooser->calls, QStringList{"choose 10 4"});

    // The loser's late answer changes nothing.
    first.chooser->answer(10, 4, {});
    PartPair::settle();
    QCOMPARE(decided.count(), 1);
}

void TstLxIpcChangesAndMerges::releasedConnectionIsNoLongerAsked()
{
    AbstractDownloadMergeTaskOptions::registerMetaType();
    UnitedDownloadsMergeOptionsChooser united;
    MergeUi staying(united);
    auto leaving = std::make_unique<MergeUi>(united);
    // The connection goes down first and the chooser is released after it, while both parts still
    // exist.
    leaving->pair.setConnected(false);
    leaving->release();

    united.choose(11, 5, {}, startOption());
    PartPair::settle();
    // The united chooser must skip the released part and still ask the remaining one, so the merge
    // can be decided.
    QCOMPARE(leaving->chooser->calls, QStringList{});
    QCOMPARE(staying.chooser->calls, QStringList{"choose 11 5"});

    // Destroying the released parts later changes nothing for the others.
    QSignalSpy decided(&united, &AbstractDownloadsMergeOptionsChooser::choosen);
    // The question is still open at this point. Destroying the released parts must neither decide
    // it nor keep the answer below from counting once.
    leaving.reset();
    PartPair::settle();
    staying.chooser->answer(11, 5, startOption());
    PartPair::settle();
    QCOMPARE(decided.count(), 1);
}

// Each row gives the two ids and whether a message holding them gets through. Numeric text such as
// "10" converts and is accepted; the text "ten" and a missing key are not.
void TstLxIpcChangesAndMerges::unconvertibleIdsAreDropped_data()
{
    QTest::addColumn<QVariantHash>("ids");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("numbers") << QVariantHash{{"newDownloadId", 10}, {"existingDownloadId", 4}} << true;
    QTest::newRow("numeric text") << QVariantHash{{"newDownloadId", "10"}, {"existingDownloadId", 4}} << true;
    QTest::newRow("text new id") << QVariantHash{{"newDownloadId", "ten"}, {"existingDownloadId", 4}} << false;
    QTest::newRow("no existing id") << QVariantHash{{"newDownloadId", 10}} << false;
}

// Feeds the same ids to both ends without a connection, since each end reads the pair for itself
// and must drop a bad one.
void TstLxIpcChangesAndMerges::unconvertibleIdsAreDropped()
{
    QFETCH(QVariantHash, ids);
    QFETCH(bool, accepted);
    AbstractDownloadMergeTaskOptions::registerMetaType();

    // User-interface side: "choose" and "abortChoose"; no "allOptions" reads as empty options.
    auto chooser = QSharedPointer<RecordingChooser>::create();
    // Set to something other than empty, so finding empty options later means that choose() really
    // replaced it.
    chooser->lastAll = startOption();
    LxIpcRemoteDownloadsMergeOptionsChooserServer uiPart(chooser);
    for (const char* reason : {"choose", "abortChoose"}) {
        auto hash = ids;
        hash.insert("name", "downloadsMergeOptionsChooser");
        hash.insert("reason", reason);
        uiPart.processLx(hash);
    }
    // An accepted pair yields one call for each of the two reasons, and a refused pair none.
    QCOMPARE(chooser->calls.size(), accepted ? 2 : 0);
    if (accepted)
        QCOMPARE(chooser->lastAll, AbstractDownloadMergeTaskOptions());

    // Engine side: "choosen".
    LxIpcRemoteDownloadsMergeOptionsChooserClient enginePart;
    QSignalSpy choosen(enginePart.chooser().data(), &AbstractDownloadsMergeOptionsChooser::choosen);
    auto hash = ids;
    hash.insert("reason", "choosen");
    hash.insert("abort", true);
    enginePart.processLx(hash);
    QCOMPARE(choosen.count(), accepted ? 1 : 0);
    if (accepted) {
        // Holds for the row with the text "10" too: the id leaves as the number 10.
        QCOMPARE(choosen[0][0].toLongLong(), 10);
        // The abort arrives although the message carries no "choosenOptions".
        QCOMPARE(choosen[0][2].toBool(), true);
    }
}

// Starts the tests under a QCoreApplication, which gives them event handling without needing a
// display.
QTEST_GUILESS_MAIN(TstLxIpcChangesAndMerges)
#include "tst_lxipcchangesandmerges.moc"
