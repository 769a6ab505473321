// The engine's questions and changes with the engine in a process of its own,
// over a real local socket: credentials and certificates through the real web
// module against loopback servers, merge choices of a duplicate, and changes
// that come back to the user interface's mirror.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcdownloadsinfoschangerclient.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlocalsocket.h"
#include "remotedownloadsinfoschanger.h"
#include "remotetestengineprocess.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

namespace {

using Info = AbstractDownloadPersistentInfo;

// Unusual values on purpose: the logs are searched for them later, and a common word could turn up
// there by chance.
const QByteArray kUser = "vault-keeper-7";
const QByteArray kPassword = "s3cr3t-pw-9";

// Makes 96 KiB that depend on the seed. With seed 1, byte 0 is 1, byte 1 is 8, and byte 251 is 1 +
// 1757 + 1 = 1759, which wraps to 223. The i / 251 term keeps the pattern from repeating every 256
// bytes, so a misplaced block shows up. Two different seeds used here differ at every position.
QByteArray payload(char seed)
{
    // May stay uninitialised because the loop below writes every byte.
    QByteArray data(96 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(seed + i * 7 + i / 251);
    return data;
}

// A file that cannot be opened gives an empty array, which then fails the comparison with a
// payload.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The engine asks this address whether the machine is online before it
// transfers anything; the test engine writes it into its settings.
struct ServicesAddress
{
    // Must be built before the engine it is meant for, because a child process takes its copy of
    // the environment when it starts.
    ServicesAddress()
    {
        // The route is in place before the address is published, so the first check already gets
        // an answer.
        server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
        qputenv("VLT_TEST_SERVICES_BASE_URL", server.url("/"));
    }
    // The variable is removed while the server still runs, since members are destroyed after this
    // body. Engines started later then do not inherit the address of a closed server.
    ~ServicesAddress() { qunsetenv("VLT_TEST_SERVICES_BASE_URL"); }
    WwwTestServer server;
};

// An engine process over a home of its own with the web and local-files modules.
struct Engine
{
    Engine(const QStringList& args = {})
    {
        // The home has to be complete before the process starts: the modules are copied into it
        // from the directory named by VLT_BIN_DIR.
        QDir().mkpath(home.filePath("modules"));
        for (const char* name : {"libdownloadsweb.so", "libdownloadslocal.so"})
            QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, home.filePath("modules/") + name);
        // The result is kept instead of checked here, because a QTest check in a constructor would
        // only leave the constructor. Tests look at started themselves.
        started = process.start(home.path(), args);
    }
    ~Engine()
    {
        // The engine's log is otherwise lost with the process, so a failed test prints its last
        // 6000 bytes.
        if (QTest::currentTestFailed())
            qWarning().noquote() << "engine log:" << process.log().right(6000);
        // Asks the engine to end by itself first and kills it only after 30 seconds. If the
        // process has already ended, waitForFinished returns false at once and the kill does
        // nothing.
        process.process.terminate();
        if (!process.process.waitForFinished(30000))
            process.process.kill();
    }

    // Declared before the process, so the directory is removed only after the process object is
    // gone.
    QTemporaryDir home;
    RemoteTestEngineProcess process;
    bool started = false;
};

// A user interface connected to the engine with all its records; null when
// it does not get there.
QSharedPointer<AppRemoteBackendClientModule> readyClient()
{
    auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
        false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
    client->initialize(true);
    // Runs the event loop while waiting, which the connection needs to make progress. Callers must
    // check for null before they use the result.
    if (QTest::qWaitFor([&] { return client->isReady(); }, 15000))
        return client;
    // Shuts the module down before its last reference is dropped.
    client->initialize(false);
    return {};
}

// Returns a fresh copy of the record on each call, so polling macros see new states. The processor
// can be null while there is no connection; the result is then a default record.
Info mirrored(const QSharedPointer<AppRemoteBackendClientModule>& client, qint64 id)
{
    return client->processor ? client->processor->downloadsInfos->info(id) : Info();
}

// Answers 401 with a Basic challenge until the request carries the credentials.
void serveLocked(WwwTestServer& server, const QByteArray& path, const QByteArray& data)
{
    // The data is captured by value, because the route is called long after this function has
    // returned.
    server.route(path, [data](const WwwTestServer::Request& request) {
        // Compares the whole header value: the word Basic, a space, and the base64 form of user,
        // colon and password.
        if (request.headers.value("authorization") == "Basic " + (kUser + ":" + kPassword).toBase64())
            return WwwTestServer::fileResponse(request, data, "\"l1\"");
        WwwTestServer::Response r;
        r.status = 401;
        // The realm in this header is what later appears as the realm of the scope in the
        // question.
        r.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
        return r;
    });
}

// An engine whose download from the loopback server has asked its one user
// interface: for credentials, or (over TLS) whether to trust the host's key.
struct EngineAsking
{
    // With tls the server speaks HTTPS and the question is about the host's key; without it the
    // question is about credentials.
    explicit EngineAsking(bool tls) : www(tls) {}

    // Follows a fixed order: the client is ready and the spy attached before the download starts,
    // so the question cannot be missed. Returns false if the engine did not start, no client got
    // ready, or there was not exactly one question within 20 seconds.
    bool ask(const QByteArray& path)
    {
        if (!engine.started || !(client = readyClient()))
            return false;
        // The kind of question to watch for is read from the server's own URL, so it cannot
        // disagree with the constructor's flag.
        if (www.url("/").startsWith("https"))
            asked = std::make_unique<QSignalSpy>(client->sslErrorsRequestor.data(),
                                                 &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);
        else
            asked = std::make_unique<QSignalSpy>(client->networkAuthRequestor.data(),
                                                 &QtTwoWayNetworkAuthRequestor::authRequested);
        engine.process.download(QUrl(www.url(path)));
        return QTest::qWaitFor([&] { return asked->count() == 1; }, 20000);
    }

    // The order of the members is part of the setup: the address is in the environment before the
    // engine starts. On the way out the spy and the client go first, then the engine, and the two
    // servers last.
    ServicesAddress services;
    WwwTestServer www;
    Engine engine;
    QSharedPointer<AppRemoteBackendClientModule> client;
    std::unique_ptr<QSignalSpy> asked;
};

// A user interface's chooser that records what it is asked.
class AnsweringUiChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
public:
    QStringList calls;
    // Keeps the options from the question, so that answer() can send them back unchanged.
    AbstractDownloadMergeTaskOptions offered;
    void choose(qint64 n, qint64 e, AbstractDownloadMergeTaskOptions chosen, AbstractDownloadMergeTaskOptions) override
    {
        calls.append(QStringLiteral("choose %1 %2").arg(n).arg(e));
        offered = chosen;
        lastPair = {n, e};
    }
    void abortChoose(qint64 n, qint64 e) override { calls.append(QStringLiteral("abort %1 %2").arg(n).arg(e)); }
    // Answers the most recent choose, so it must not be called before one has arrived. An abort
    // leaves the remembered pair as it is.
    void answer() { emit choosen(lastPair.first, lastPair.second, false, offered); }
    QPair<qint64, qint64> lastPair;
};

} // namespace

class TstRemoteQuestionsEngineProcess : public QObject
{
    Q_OBJECT
private:
    // One runtime directory serves all tests of this class and outlives their engines and clients.
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        // The spies below read these types back out of QVariant, so they are registered before the
        // first test runs.
        qRegisterMetaType<QtNetworkAuthScope>("QtNetworkAuthScope");
        qRegisterMetaType<QtNetworkAuthRecord>("QtNetworkAuthRecord");
        qRegisterMetaType<QtSslHost>("QtSslHost");
        AbstractDownloadMergeTaskOptions::registerMetaType();
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before an engine is started, so the child process inherits the same value that this
        // process uses.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void credentialsAnsweredThroughTheSocket();
    void disconnectWhileAskedEndsWithTheAuthError();
    void certificateWithTwoUserInterfaces();
    void refusedCertificateFailsWithTheTlsError();
    void questionStaysOpenWhenTheEngineIsGone();
    void changesComeBackToTheMirror();
    void mergeChoiceWithTwoUserInterfaces();
};

void TstRemoteQuestionsEngineProcess::credentialsAnsweredThroughTheSocket()
{
    TestLogCapture log;
    const QByteArray data = payload(1);
    // Different from the first payload, so a mix-up of the two files would show.
    const QByteArray other = payload(7);
    EngineAsking rig(false);
    serveLocked(rig.www, "/locked.bin", data);
    serveLocked(rig.www, "/other.bin", other);
    // The build asks already, and the download is added once it is answered.
    QVERIFY(rig.ask("/locked.bin"));
    const auto& client = rig.client;
    auto& engine = rig.engine;
    const auto scope = rig.asked->at(0).at(0).value<QtNetworkAuthScope>();
    QCOMPARE(scope.realm, QString("vault"));
    // A second download of the same scope waits for the same question.
    engine.process.download(QUrl(rig.www.url("/other.bin")));
    // One request for each file means that both downloads have met the 401 and now depend on the
    // credentials.
    QTRY_COMPARE_WITH_TIMEOUT(rig.www.requests().size(), 2, 10000);
    // Leaves time for a second question to appear before the count is checked.
    QTest::qWait(300);
    QCOMPARE(rig.asked->count(), 1);

    // One answer has to release both downloads, since they share the scope.
    client->networkAuthRequestor->setAuth(scope, {QString(kUser), QString(kPassword)}, true);
    // The two may be added in either order, which is why the contents are compared as a set
    // further down.
    const QList<qint64> ids{engine.process.waitForAdded(), engine.process.waitForAdded()};
    QVERIFY(ids[0] > 0 && ids[1] > 0);
    QTRY_VERIFY_WITH_TIMEOUT(mirrored(client, ids[0]).isFinished() && mirrored(client, ids[1]).isFinished(), 20000);
    QSet<QByteArray> arrived;
    for (const qint64 id : ids)
        arrived.insert(fileBytes(mirrored(client, id).filePath(0, true)));
    QCOMPARE(arrived, (QSet<QByteArray>{data, other}));

    // Closed before the logs are read, so that messages from the shutdown are searched as well.
    client->initialize(false);
    const QByteArray logs = log.text().toUtf8() + engine.process.log();
    // Shows that the log really covers the refused request; without this the search for secrets
    // could pass on an empty log.
    QVERIFY(logs.contains("HTTP Error 401"));
    // The third value is the encoded form in which the credentials travel in the header.
    for (const QByteArray& secret : {kUser, kPassword, (kUser + ":" + kPassword).toBase64()})
        QVERIFY2(!logs.contains(secret), secret.constData());
}

void TstRemoteQuestionsEngineProcess::disconnectWhileAskedEndsWithTheAuthError()
{
    EngineAsking rig(false);
    serveLocked(rig.www, "/locked.bin", payload(2));
    QVERIFY(rig.ask("/locked.bin"));
    auto& client = rig.client;
    auto& engine = rig.engine;

    // The engine finishes the question with empty credentials: the download
    // fails with the 401 at once, having sent no credentials.
    client->initialize(false);
    // Drops the last reference the rig holds, so no user interface is left when the engine's
    // result is read.
    client.reset();
    // The value -1 means that the download was not added.
    QCOMPARE(engine.process.waitForAdded(20000), -1);
    QVERIFY(engine.process.log().contains("HTTP Error 401"));
    // Checks each request the server received, so the empty credentials must not have been sent
    // either.
    for (const auto& request : rig.www.requests())
        QVERIFY(!request.headers.contains("authorization"));

    // Nothing was kept: the next user interface is not asked and finds no download.
    auto next = readyClient();
    QVERIFY(next);
    QSignalSpy askedAgain(next->networkAuthRequestor.data(), &QtTwoWayNetworkAuthRequestor::authRequested);
    // A question kept by the engine would be sent to the new user interface within this time.
    QTest::qWait(300);
    QCOMPARE(askedAgain.count(), 0);
    QVERIFY(next->processor->downloadsInfos->ids().isEmpty());
    next->initialize(false);
}

void TstRemoteQuestionsEngineProcess::certificateWithTwoUserInterfaces()
{
    ServicesAddress services;
    WwwTestServer www(true);
    const QByteArray data = payload(3);
    www.serveFile("/secure.bin", data);
    // Started after the services address exists. EngineAsking is not used because two user
    // interfaces must be ready before the download begins.
    Engine engine;
    QVERIFY(engine.started);
    auto first = readyClient();
    auto second = readyClient();
    QVERIFY(first && second);
    using Ssl = QtTwoWayIgnoreSslCertificateErrorsRequestor;
    QSignalSpy firstAsked(first->sslErrorsRequestor.data(), &Ssl::addKnownHostRequested);
    QSignalSpy secondAsked(second->sslErrorsRequestor.data(), &Ssl::addKnownHostRequested);

    engine.process.download(QUrl(www.url("/secure.bin")));
    QTRY_VERIFY_WITH_TIMEOUT(firstAsked.count() == 1 && secondAsked.count() == 1, 20000);
    const auto host = firstAsked[0][0].value<QtSslHost>();
    // Both were asked about the same host key, so an answer from either one can close the
    // question.
    QCOMPARE(secondAsked[0][0].value<QtSslHost>(), host);

    first->sslErrorsRequestor->acceptAddKnownHost(host, true);
    // The download is added only after the answer, so this waits for the effect of the first user
    // interface's consent.
    const qint64 id = engine.process.waitForAdded();
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(mirrored(first, id).isFinished(), 20000);
    QCOMPARE(fileBytes(mirrored(first, id).filePath(0, true)), data);

    // The second's later refusal reaches a closed question: nothing changes.
    second->sslErrorsRequestor->acceptAddKnownHost(host, false);
    // Nothing signals that a refusal was ignored, so the test waits a little and then checks that
    // the state is unchanged.
    QTest::qWait(300);
    // Read from the second user interface's mirror, the one that refused.
    QVERIFY(mirrored(second, id).isFinishedWithNoError());
    QVERIFY(second->sslErrorsRequestor->pendingHosts().isEmpty());
    first->initialize(false);
    second->initialize(false);
}

void TstRemoteQuestionsEngineProcess::refusedCertificateFailsWithTheTlsError()
{
    EngineAsking rig(true);
    rig.www.serveFile("/secure.bin", payload(4));
    QVERIFY(rig.ask("/secure.bin"));

    // The answer must name the very host that was asked about, so it is taken from the recorded
    // signal.
    rig.client->sslErrorsRequestor->acceptAddKnownHost(rig.asked->at(0).at(0).value<QtSslHost>(), false);
    QCOMPARE(rig.engine.process.waitForAdded(20000), -1);
    // Matches the engine's log text literally, so a change to how errors are written there has to
    // be made here too.
    QVERIFY(rig.engine.process.log().contains("|CODE|: 6, |CATEGORY|: AbstractDownloadError"));
    QCOMPARE(rig.asked->count(), 1);
    // The refusal ends the connection before an HTTP request is sent, so the server has recorded
    // none.
    QVERIFY(rig.www.requests().isEmpty());
    rig.client->initialize(false);
}

void TstRemoteQuestionsEngineProcess::questionStaysOpenWhenTheEngineIsGone()
{
    EngineAsking rig(true);
    rig.www.serveFile("/secure.bin", payload(6));
    QVERIFY(rig.ask("/secure.bin"));
    const auto& client = rig.client;
    const auto host = rig.asked->at(0).at(0).value<QtSslHost>();

    // Killed rather than terminated: the engine gets no chance to finish or withdraw its question
    // first.
    rig.engine.process.process.kill();
    QVERIFY(rig.engine.process.process.waitForFinished(5000));
    // The client learns of the loss from the broken socket, through the event loop, so its state
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), 5000);
    // The user still sees it; the answer goes nowhere and closes it.
    QCOMPARE(client->sslErrorsRequestor->pendingHosts(), QSet<QtSslHost>{host});
    client->sslErrorsRequestor->acceptAddKnownHost(host, true);
    QTest::qWait(100);
    QVERIFY(client->sslErrorsRequestor->pendingHosts().isEmpty());
    client->initialize(false);
}

void TstRemoteQuestionsEngineProcess::changesComeBackToTheMirror()
{
    // The engine starts with two downloads of its own. Nothing is fetched here, so no web server
    // or services address is needed.
    Engine engine({"--seed", "2"});
    QVERIFY(engine.started);
    auto client = readyClient();
    QVERIFY(client);
    const auto& mirror = client->processor->downloadsInfos;
    QList<qint64> ids = mirror->ids();
    // The order in which the mirror lists its ids is not relied on; sorting makes a the smaller id
    // and b the larger in every run.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids.size(), 2);
    const qint64 a = ids[0], b = ids[1];
    const QString pathBefore = mirrored(client, a).filePath(0, true);
    // Attached before the first change, so it collects the signals of all of them.
    QSignalSpy changed(mirror.data(), &AbstractDownloadsInfosKeeper::changed);
    const auto changer = client->processor->downloadsInfosChangerClient->changer();

    // Refused changes first: the socket keeps the order, so once the good
    // ones show, the refused ones were handled.
    changer->setDownloadsOrder({a, b}, {5});
    // Works on a copy of the mirrored record. Only the copy gets the new destination, and both
    // updates offer it to the engine, which must leave the real path alone.
    Info moved = mirrored(client, a);
    moved.destination.path = engine.home.filePath("elsewhere");
    changer->downloadInfoChanger(a)->updateWith(moved, 0x1);
    changer->downloadInfoChanger(a)->updateWith(moved, 0x20);
    // From here on the changes are valid ones: a flag on the first download, a file priority on
    // the second, and then the order of both.
    changer->downloadInfoChanger(a)->changeFlags(Info::FlagUploadRatioLimitIgnored, true);
    changer->downloadInfoChanger(b)->setFilePriority(0, 0, DownloadPriorityHigh);
    // Ids and values are paired by position: a gets 20 and b gets 10. Sent last, so once these
    // values show in the mirror, the earlier changes have been handled.
    changer->setDownloadsOrder({a, b}, {20, 10});

    QTRY_VERIFY_WITH_TIMEOUT(mirrored(client, a).order == 20 && mirrored(client, b).order == 10, 10000);
    QVERIFY(mirrored(client, a).isUploadRatioLimitIgnored());
    // value(0) gives a default entry when the list is empty, so a missing file fails the
    // comparison and does not crash.
    QCOMPARE(mirrored(client, b).files.value(0).priority, int(DownloadPriorityHigh));
    QCOMPARE(mirrored(client, a).filePath(0, true), pathBefore);
    QVERIFY(QFile::exists(pathBefore));
    QVERIFY(changed.count() > 0);
    // One signal can carry several ids, and the number of signals is not fixed, so the ids are
    // collected from all of them before checking.
    QList<qint64> changedIds;
    for (const auto& args : changed)
        changedIds += args[0].value<QList<qint64>>();
    QVERIFY(changedIds.contains(a) && changedIds.contains(b));
    client->initialize(false);
}

void TstRemoteQuestionsEngineProcess::mergeChoiceWithTwoUserInterfaces()
{
    ServicesAddress services;
    WwwTestServer www;
    www.serveFile("/twice.bin", payload(5));
    const QUrl url(www.url("/twice.bin"));
    Engine engine;
    QVERIFY(engine.started);
    auto first = readyClient();
    auto second = readyClient();
    QVERIFY(first && second);
    engine.process.download(url);
    const qint64 existing = engine.process.waitForAdded();
    QVERIFY(existing > 0);
    // The first download has to be complete before the same address is used again, so that the
    // second one is a duplicate of a finished download.
    QTRY_VERIFY_WITH_TIMEOUT(mirrored(first, existing).isFinished(), 20000);
    auto firstChooser = QSharedPointer<AnsweringUiChooser>::create();
    auto secondChooser = QSharedPointer<AnsweringUiChooser>::create();
    // Added after the first download is done, so the recorded calls belong to the duplicates
    // alone.
    first->mergeOptionsChooser->addChooser(firstChooser);
    second->mergeOptionsChooser->addChooser(secondChooser);

    engine.process.download(url);
    QTRY_VERIFY_WITH_TIMEOUT(firstChooser->calls.size() == 1 && secondChooser->calls.size() == 1, 20000);
    // The new download's id is known only from the question. With a new id 2 and an existing id 1
    // the expected text would be "choose 2 1".
    const qint64 fresh = firstChooser->lastPair.first;
    const QString pair = QStringLiteral("%1 %2").arg(fresh).arg(existing);
    QCOMPARE(firstChooser->calls, QStringList{"choose " + pair});
    QCOMPARE(secondChooser->calls, QStringList{"choose " + pair});

    firstChooser->answer();
    // Merged into the existing download: the duplicate is not added.
    QCOMPARE(engine.process.waitForLine("not added ", 20000), QByteArray("2"));
    // The user interface that did not answer is told to abort the same pair, so its open question
    // goes away.
    QTRY_COMPARE_WITH_TIMEOUT(secondChooser->calls, (QStringList{"choose " + pair, "abort " + pair}), 10000);
    // The mirror still holds just the first download; the duplicate's id never became a record.
    QCOMPARE(first->processor->downloadsInfos->ids(), QList<qint64>{existing});

    // Once the second has gone, only the first is asked.
    second->initialize(false);
    // Releases the module as well, so nothing of the second user interface is left to be asked.
    second.reset();
    engine.process.download(url);
    QTRY_COMPARE_WITH_TIMEOUT(firstChooser->calls.size(), 2, 20000);
    // Still the two calls from the first round, choose and abort; the new question did not reach
    // it.
    QCOMPARE(secondChooser->calls.size(), 2);
    // The new question has replaced the remembered pair, so this answers the second duplicate and
    // not the first.
    firstChooser->answer();
    QCOMPARE(engine.process.waitForLine("not added ", 20000), QByteArray("2"));
    first->initialize(false);
}

QTEST_GUILESS_MAIN(TstRemoteQuestionsEngineProcess)
#include "tst_remotequestionsengineprocess.moc"
