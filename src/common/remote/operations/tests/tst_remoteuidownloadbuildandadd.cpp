// The remote build-and-add against the engine's part over a scripted
// build-and-add, the two ends cross-wired: builds come back as downloads
// with their records, marks and versions, changes go out as requests, and a
// lost connection fails every open request.
#include <QSignalSpy>
#include <QTest>

#include "download/abstractuidownloadinfo.h"
#include "errorfromvariant.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "lxipcuidownloadbuildandaddserver.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "partpair.h"
#include "recordingpart.h"
#include "remoteuidownloadbuildandadd.h"
#include "scriptedbuildandadd.h"
#include "uiresourceversion.h"

namespace {
// The caller owns the returned request and wraps it in a unique_ptr. The id is the one the user
// interface uses; the engine gives the build an id of its own.
AbstractUiNewDownloadsRequest* makeRequest(qint64 id, int downloads)
{
    AbstractNewDownloadsRequestJob job;
    job.id = id;
    for (int i = 0; i < downloads; ++i)
        job.request.downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create());
    return new AbstractUiNewDownloadsRequest(job);
}
} // namespace

// Each test plays both ends in one thread. A step at one end shows at the other after
// PartPair::settle(), so a check placed before settle() tells what the remote answers on its own,
// without the engine.
class TstRemoteUiDownloadBuildAndAdd : public QObject
{
    Q_OBJECT

private slots:
    void buildsComeBackAsDownloads();
    void changesAndChoicesTravelAndComeBack();
    void connectionLossFailsTheOpenRequests();
    void eventsReadAsTheProtocolSays();
};

// Follows one request through its whole life: create, built, a further report, add, added. The
// user interface says 3 throughout while the engine says build, and the checks on either side use
// that side's id.
void TstRemoteUiDownloadBuildAndAdd::buildsComeBackAsDownloads()
{
    auto engine = QSharedPointer<ScriptedBuildAndAdd>::create();
    auto incoming = QSharedPointer<IncomingDownloadsModule>::create(
        QSharedPointer<IncomingDownloadsModule::IdCounter>::create(700));
    incoming->initialize(true);
    auto server = QSharedPointer<LxIpcUiDownloadBuildAndAddServer>::create(engine, incoming);
    // With a null preprocessor there is nothing to hold the request back, so create() goes out
    // directly.
    auto client = QSharedPointer<LxIpcUiDownloadBuildAndAddClient>::create(nullptr, QThread::currentThread());
    PartPair pair(client, server);
    pair.setConnected(true);
    auto& remote = *client->buildAndAdd();

    std::unique_ptr<AbstractUiNewDownloadsRequest> request(makeRequest(3, 2));
    QSignalSpy built(&remote, &AbstractUiDownloadBuildAndAdd::built);
    QSignalSpy more(&remote, &AbstractUiDownloadBuildAndAdd::finishedRetrievingMoreDownloads);
    remote.create(request.get());
    // Asked before settle(), so the engine has not seen the request yet; the 2 comes from the
    // records in the request itself.
    QCOMPARE(remote.downloadCount(3), 2); // the creation records until built
    PartPair::settle();
    QCOMPARE(engine->created.size(), 1);
    const qint64 build = engine->created.at(0).first;
    engine->addDownload(build, 700, "first");
    // The mark and the versions are set through the returned reference before built is emitted,
    // because that signal is what makes the server report the download.
    auto& second = engine->addDownload(build, -1, "second");
    second.excluded = true;
    // The first download gets no selector, which is why the remote must return null for index 0
    // and an object for index 1 further down.
    second.selector = QSharedPointer<ListedVersionSelector>::create();
    second.selector->formats = {"mp4", "webm", "ogg"};
    second.selector->selected = 1;
    emit engine->built(build);
    PartPair::settle();
    QCOMPARE(built.size(), 1);
    QCOMPARE(built.at(0).at(0).toLongLong(), 3);
    QCOMPARE(remote.downloadCount(3), 2);
    // The info comes without a parent, so the caller has to delete it; hence the unique_ptr. The
    // selector below is used as a plain pointer and not deleted here.
    std::unique_ptr<AbstractUiDownloadInfo> info(remote.downloadInfo(3, 0));
    QVERIFY(info && !info->parent());
    QCOMPARE(info->title(), "first");
    QVERIFY(!remote.isDownloadMarkedAsExcluded(3, 0));
    QVERIFY(remote.isDownloadMarkedAsExcluded(3, 1));
    QVERIFY(!remote.resourceVersionSelector(3, 0));
    auto* selector = remote.resourceVersionSelector(3, 1);
    QVERIFY(selector);
    QCOMPARE(selector->versionCount(), 3);
    QCOMPARE(selector->selectedVersion(), 1);
    QCOMPARE(selector->format(2), "ogg");
    // Three formats give the indices 0 to 2, so 3 is one past the end and reads as -1 instead of
    // failing.
    QCOMPARE(selector->size(3), -1);
    QCOMPARE(remote.ignoredInvalidDownloadsCount(3), 2);
    // One index past the end of two downloads, then two request ids that were never created: each
    // gives null, so callers have to check the pointer.
    QVERIFY(!remote.downloadInfo(3, 2) && !remote.downloadInfo(-1, 0) && !remote.downloadInfo(4, 0));

    // A second report appends, whatever its name.
    engine->addDownload(build, 701, "third");
    emit engine->finishedRetrievingMoreDownloads(build);
    PartPair::settle();
    QCOMPARE(more.size(), 1);
    // Two downloads from the first report plus one from the second make 3, and the new one is
    // found at index 2. Indices handed out earlier stay valid.
    QCOMPARE(remote.downloadCount(3), 3);
    std::unique_ptr<AbstractUiDownloadInfo> third(remote.downloadInfo(3, 2));
    QCOMPARE(third->title(), "third");

    remote.add(3, true);
    PartPair::settle();
    // The 3 has become the engine's id on the way, and the flag is written as 1 in the recorded
    // call.
    QCOMPARE(engine->calls.last(), QStringLiteral("add %1 1").arg(build));
    QSignalSpy added(&remote, &AbstractUiDownloadBuildAndAdd::added);
    emit engine->added(build, false);
    PartPair::settle();
    QCOMPARE(added.size(), 1);
    // Once added, the request is forgotten and its count reads 0. A reported failure behaves
    // differently and keeps the downloads, as the last test of this class shows.
    QCOMPARE(remote.downloadCount(3), 0);
}

// Covers what can be changed after a build: the download's record and the chosen version. In both
// cases the remote sends a request and takes over the new value when the engine's answer arrives.
void TstRemoteUiDownloadBuildAndAdd::changesAndChoicesTravelAndComeBack()
{
    auto engine = QSharedPointer<ScriptedBuildAndAdd>::create();
    auto incoming = QSharedPointer<IncomingDownloadsModule>::create(
        QSharedPointer<IncomingDownloadsModule::IdCounter>::create(700));
    incoming->initialize(true);
    auto server = QSharedPointer<LxIpcUiDownloadBuildAndAddServer>::create(engine, incoming);
    auto client = QSharedPointer<LxIpcUiDownloadBuildAndAddClient>::create(nullptr, QThread::currentThread());
    PartPair pair(client, server);
    pair.setConnected(true);
    auto& remote = *client->buildAndAdd();
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(makeRequest(5, 1));
    remote.create(request.get());
    PartPair::settle();
    const qint64 build = engine->created.at(0).first;
    auto& d = engine->addDownload(build, 900, "x");
    d.selector = QSharedPointer<ListedVersionSelector>::create();
    d.selector->formats = {"a", "b", "c"};
    d.selector->selected = 1;
    emit engine->built(build);
    PartPair::settle();

    // A record change is asked of the engine; the copy follows its answer.
    std::unique_ptr<AbstractUiDownloadInfo> info(remote.downloadInfo(5, 0));
    // Goes through the copy's changer, which does not write into the copy. The call has to turn up
    // at the engine's changer with the same index, path and flag.
    info->persistentInfoManager()->changer()->setFilePath(0, "sub/name.bin", true);
    PartPair::settle();
    QCOMPARE(d.changer->pathCalls, (QList<RecordingInfoChanger::PathCall>{{0, "sub/name.bin", true}}));
    QSignalSpy changed(info.get(), &AbstractUiDownloadInfo::changed);
    // Writing the title alone tells nobody; the infoChanged signal after it makes the server send
    // the record. The spy is set up before that, so it sees the update caused by this change.
    d.manager->infoRef().infoPtr->title = "renamed";
    emit d.manager->infoChanged();
    PartPair::settle();
    // Asks for at least one signal and not for an exact number, since the test does not settle how
    // many an update may cause.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(info->title(), "renamed");

    // A choice reads as made once the engine confirms it.
    auto* selector = remote.resourceVersionSelector(5, 0);
    QSignalSpy selected(selector, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
    selector->setSelectedVersion(2);
    // Still the old version 1, because the request has not reached the engine. After settle() both
    // ends read 2 and the change was signalled once, on the confirmation and not on the click.
    QCOMPARE(selector->selectedVersion(), 1);
    PartPair::settle();
    QCOMPARE(d.selector->selected, 2);
    QCOMPARE(selector->selectedVersion(), 2);
    QCOMPARE(selected.size(), 1);
}

void TstRemoteUiDownloadBuildAndAdd::connectionLossFailsTheOpenRequests()
{
    // This end records messages and gives no answers, so both requests are still open when the
    // connection goes.
    auto engineEnd = QSharedPointer<RecordingPart>::create("uiDownloadBuildAndAdd");
    auto client = QSharedPointer<LxIpcUiDownloadBuildAndAddClient>::create(nullptr, QThread::currentThread());
    PartPair pair(client, engineEnd);
    pair.setConnected(true);
    auto& remote = *client->buildAndAdd();
    std::unique_ptr<AbstractUiNewDownloadsRequest> one(makeRequest(1, 1)), two(makeRequest(2, 1));
    remote.create(one.get());
    remote.create(two.get());
    QSignalSpy failed(&remote, &AbstractUiDownloadBuildAndAdd::failed_nonQml);
    pair.setConnected(false);
    // There is no settle() in between: the failures are emitted while setConnected(false) runs,
    // one for each of the two requests.
    QCOMPARE(failed.size(), 2);
    for (const auto& args : failed) {
        const auto error = args.at(1).value<AbstractError>();
        QCOMPARE(QString::fromStdString(error.description), "Service connection terminated.");
        QCOMPARE(QString::fromStdString(error.category), "GenericError");
        QCOMPARE(error.code, 1);
        QVERIFY(args.at(2).toBool());
    }
    // A lost connection drops the requests, so both counts are 0. No answer could come for them
    // any more, unlike after a failure the engine itself reports.
    QCOMPARE(remote.downloadCount(1), 0);
    QCOMPARE(remote.downloadCount(2), 0);
}

void TstRemoteUiDownloadBuildAndAdd::eventsReadAsTheProtocolSays()
{
    // A peer that sends only a description is understood.
    const AbstractError plain = errorFromVariant(QStringLiteral("disk full"));
    // A bare string carries no code or category, so they are filled in as 1 and GenericError, and
    // the text becomes the description.
    QCOMPARE(plain.code, 1);
    QCOMPARE(QString::fromStdString(plain.category), "GenericError");
    QCOMPARE(QString::fromStdString(plain.description), "disk full");
    QCOMPARE(errorFromVariant(QVariantHash{{"code", 7}, {"category", "HttpError"}}).code, 7);
    // An invalid variant, as read from a hash without the key, means no error.
    QVERIFY(!errorFromVariant(QVariant()).isError());

    // Here the remote stands alone, without client part or engine. Messages are handed straight to
    // processResponse(), which allows forms that the server part in the other tests may not
    // produce.
    RemoteUiDownloadBuildAndAdd remote;
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(makeRequest(9, 2));
    remote.create(request.get());
    QSignalSpy built(&remote, &AbstractUiDownloadBuildAndAdd::built);
    // Records with nothing but an id are accepted; the checks below concern the marks and versions
    // beside them.
    const QVariantList infos{QVariantHash{{"id", -1}}, QVariantHash{{"id", -1}}};
    // Excluded marks as bytes or as bits; versions in their key/value form.
    remote.processResponse({{"reason", "built"}, {"id", 9}, {"infos", infos}, {"excluded", QByteArray("\x00\x01", 2)},
                            {"resourcesVersions",
                             QVariantList{QVariantHash(),
                                          QVariantHash{{"resourceVersions",
                                                        uiResourceVersionsToVariantList({{2, "mp4", "hd", 5, "en", 30}})},
                                                       {"selectedResourceVersion", 0}}}}});
    QCOMPARE(built.size(), 1);
    // One byte for each download: 0 leaves index 0 unmarked, 1 marks index 1. The length 2 is
    // passed with the literal because it starts with a zero byte, where a plain C string would
    // end.
    QVERIFY(!remote.isDownloadMarkedAsExcluded(9, 0) && remote.isDownloadMarkedAsExcluded(9, 1));
    // The entry {2, "mp4", "hd", 5, "en", 30} must give back 5 as its size. The list of versions
    // runs parallel to the downloads, so the empty hash in front belongs to index 0.
    QCOMPARE(remote.resourceVersionSelector(9, 1)->size(0), 5);
    QBitArray bits(2);
    bits.setBit(1);
    remote.processResponse({{"reason", "finishedRetrievingMoreDownloads"}, {"id", 9}, {"infos", infos}, {"excluded", bits}});
    // Marks count from the start of their own report. With two downloads already there, bit 0
    // belongs to index 2 and bit 1 to index 3.
    QVERIFY(!remote.isDownloadMarkedAsExcluded(9, 2) && remote.isDownloadMarkedAsExcluded(9, 3));
    QSignalSpy failed(&remote, &AbstractUiDownloadBuildAndAdd::failed_nonQml);
    remote.processResponse({{"reason", "failed"}, {"id", 9}, {"error", "no"}, {"allowedToReport", true}});
    remote.processResponse({{"reason", "failed"}, {"id", 10}, {"error", "foreign"}});
    // The second failure names request 10, which this remote never created, so it is ignored and
    // the count stays at 1.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(remote.downloadCount(9), 4); // a failure keeps the request
    QSignalSpy urls(&remote, &AbstractUiDownloadBuildAndAdd::acceptableUrl);
    remote.processResponse({{"reason", "checkIfOkUrlResult"}, {"text", "t"}, {"result", true},
                            {"downloadsTypes", QVariantList{qlonglong(2)}}});
    // The answer to a URL check carries its text instead of a request id. The types arrive as
    // 64-bit integers in a variant list and must leave the signal as a QList<int>.
    QCOMPARE(urls.at(0).at(4).value<QList<int>>(), QList<int>{2});
}

QTEST_MAIN(TstRemoteUiDownloadBuildAndAdd)
#include "tst_remoteuidownloadbuildandadd.moc"
