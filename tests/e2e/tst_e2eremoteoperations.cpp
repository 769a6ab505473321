// Another program builds, adds and commands downloads in a running vlt over
// its local socket: the engine's remote objects and the mirror's list model
// take a download from a typed URL to its removal, and a client that is not
// on the engine's machine hands a local .torrent over as a short blob.
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "lxipcdownloadsinfoschangerclient.h"
#include "lxipcshortbloburlsmanagerclient.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "qtlocalsocket.h"
#include "remotedownloadsinfoschanger.h"
#include "remoteuidownloadbuildandadd.h"
#include "remoteuidownloadsmanager.h"
#include "scenario/uidownloadscenario.h"
#include "trackers/abstractuidownloadslogics.h"
#include "vltprocessfixture.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>

namespace {

// Returns a client that is not connected yet: the caller has to call initialize(true) and wait for
// isReady() before using its processor. Both kinds of client reach the same local socket on this
// machine; localBackend alone makes one of them act as if the engine ran elsewhere.
QSharedPointer<AppRemoteBackendClientModule> engineClient(bool localBackend)
{
    // Connect field 0: the engine already runs, nothing is launched.
    return QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false,
        localBackend, false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()),
        QThread::currentThread());
}

// A two-file torrent in bencode, keys in order.
QByteArray twoFileTorrent()
{
    // The two files hold 5 + 7 = 12 bytes, which fit into one piece of 16384, so there is a single
    // hash of 20 bytes. Its content is filler.
    const QByteArray pieces(20, '\x11');
    // Each string carries its length in front, so a changed name needs a changed number: "x.txt"
    // is 5, "piece length" is 12. The closing "ee" ends the info dictionary and the outer one.
    return "d4:infod5:filesld6:lengthi5e4:pathl5:x.txteed6:lengthi7e4:pathl5:y.bineee4:name1:a"
           "12:piece lengthi16384e6:pieces20:" +
           pieces + "ee";
}

} // namespace

// One test in two halves against a single engine: the first client stays connected while the
// second works, and in the end shuts the engine down for both.
class TestE2eRemoteOperations : public QObject
{
    Q_OBJECT
private slots:
    void anotherProgramRunsDownloadsInVlt();
};

void TestE2eRemoteOperations::anotherProgramRunsDownloadsInVlt()
{
    VltUser user;
    // The clients resolve the server's name in vlt's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path(QStringLiteral("run"))));
    user.setIni(QStringLiteral("localSocketsServer"), true);
    const QString www = user.path(QStringLiteral("www"));
    // The answer is put into the folder before the server and vlt start, so it is there for the
    // first request.
    QVERIFY(LoopbackWww::addOnlineCheckAnswer(www));
    LoopbackWww services(www);
    QVERIFY2(!services.base().isEmpty(), "the loopback server listens");
    // Points vlt's services at the loopback server, so it has to be set before the start.
    user.setServicesBaseUrl(services.base());

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitForLogLine(ReadyLine, 1, 60000), qPrintable(user.logLines().join('\n').right(3000)));

    // The engine's machine: the scenario over the remote objects.
    auto local = engineClient(true);
    local->initialize(true);
    QTRY_VERIFY_WITH_TIMEOUT(local->isReady(), 15000);
    const auto& p = *local->processor;
    // The pointers are checked once the module is ready and before the next line dereferences
    // them. Being ready does not yet mean that each object is connected, hence the second wait.
    QVERIFY(p.buildAndAddClient && p.downloadsManagerClient);
    QTRY_VERIFY_WITH_TIMEOUT(p.buildAndAddClient->isConnected() && p.downloadsManagerClient->isConnected(), 10000);
    auto changer = p.downloadsInfosChangerClient->changer();
    // The infos and the model are built over the same mirrors and the same changer, so a command
    // and the list it alters concern the same records.
    auto infos = QSharedPointer<AbstractUiDownloadsInfos>::create(p.downloadsInfos, p.downloadsRunTimeInfos, nullptr,
                                                                 changer, p.downloadsScheduleRecords);
    AbstractUiDownloadsModel model(p.downloadsInfos, p.downloadsRunTimeInfos, nullptr, p.downloadsScheduleRecords,
                                   nullptr, QSharedPointer<AbstractUiDownloadsLogics>::create(infos), changer);
    // Checks the model's signals and indexes whenever it changes and reports a broken rule as a
    // test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AbstractUiNewDownloadsRequests requests(nullptr, QSharedPointer<std::atomic<qint64>>::create(1));
    UiDownloadScenario scenario;
    // The scenario holds plain pointers and owns nothing; the model, the requests and the client
    // have to live until it has run.
    scenario.requests = &requests;
    scenario.creator = p.buildAndAddClient->buildAndAdd().data();
    scenario.model = &model;
    scenario.manager = p.downloadsManagerClient->manager().data();
    // An empty string means success; otherwise the comparison prints the text that the scenario
    // returned.
    QCOMPARE(runUiDownloadScenario(scenario), QString());

    // Another machine: the .torrent goes up as a blob first.
    auto remote = engineClient(false);
    remote->initialize(true);
    QTRY_VERIFY_WITH_TIMEOUT(remote->isReady(), 15000);
    const auto& r = *remote->processor;
    QVERIFY(r.preprocessor);
    QTRY_VERIFY_WITH_TIMEOUT(r.buildAndAddClient->isConnected() && r.shortBlobUrlsClient->isConnected(), 10000);
    QFile torrent(user.path(QStringLiteral("a.torrent")));
    // The file is written and closed before the request is made, so the client reads it complete.
    QVERIFY(torrent.open(QIODevice::WriteOnly) && torrent.write(twoFileTorrent()) > 0);
    torrent.close();
    auto& creator = *r.buildAndAddClient->buildAndAdd();
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(
        requests.createRequest(QUrl::fromLocalFile(torrent.fileName()), {}));
    // Both spies exist before create(), and the wait below ends on either outcome, so a refusal is
    // reported at once with its description instead of as a timeout.
    QSignalSpy built(&creator, &AbstractUiDownloadBuildAndAdd::built);
    QSignalSpy failed(&creator, &AbstractUiDownloadBuildAndAdd::failed_nonQml);
    creator.create(request.get());
    QTRY_VERIFY_WITH_TIMEOUT(!built.isEmpty() || !failed.isEmpty(), 30000);
    QVERIFY2(failed.isEmpty(),
             failed.isEmpty() ? "" : failed.first().at(1).value<AbstractError>().description.c_str());
    // One torrent makes one download however many files it lists; the two files are counted on the
    // download itself.
    QCOMPARE(creator.downloadCount(request->id()), 1);
    // Its caller owns it, as QML does.
    const std::unique_ptr<AbstractUiDownloadInfo> info(creator.downloadInfo(request->id(), 0));
    QVERIFY(info);
    // The file list may arrive after the built signal, so the count is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(info->filesCount(), 2, 10000);
    creator.add(request->id(), true);
    // Matches a name followed by two numbers, as in "blob:a.torrent/12/3". A file: URL in the
    // record would not match, so this proves that the upload was used.
    const QRegularExpression blob(QStringLiteral("^blob:a\\.torrent/\\d+/\\d+$"));
    // Searches the second client's mirror of the engine's list and returns 0 while no record
    // matches, which the wait below takes as not there yet.
    const auto blobRow = [&] {
        for (qint64 id : r.downloadsInfos->ids())
            if (blob.match(r.downloadsInfos->info(id).source.url.toString()).hasMatch())
                return id;
        return qint64(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(blobRow() != 0, 20000);

    // The second client leaves first. The first must still be connected to send the shutdown, so
    // it is closed only afterwards.
    remote->initialize(false);
    local->shutdownServer(true);
    local->initialize(false);
    // An exit code means something only once the process has ended, so the state is waited for
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
    QCOMPARE(vlt->exitCode(), 0);
}

QTEST_MAIN(TestE2eRemoteOperations)
#include "tst_e2eremoteoperations.moc"
