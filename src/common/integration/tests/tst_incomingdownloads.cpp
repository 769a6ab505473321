#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appremotefrontendclientlxipcprocessor.h"
#include "frontendtestrig.h"
#include "incomingdownloadsprocessorcontract.h"
#include "lxipcincomingdownloadsclient.h"
#include "lxipcincomingdownloadsserver.h"
#include "remoteincomingdownloadsprocessor.h"

namespace {
struct Outcome
{
    qint64 id;
    bool added;
    bool aborted;
    int reason;
    QString error;
    bool silent;
};

QList<Outcome> outcomes(const QSignalSpy& spy)
{
    QList<Outcome> out;
    for (const QList<QVariant>& a : spy)
        out.append({a.at(0).toLongLong(), a.at(1).toBool(), a.at(2).toBool(), a.at(3).value<int>(),
                    a.at(4).toString(), a.at(5).toBool()});
    return out;
}
} // namespace

class TstIncomingDownloads : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void twoClientsWithOneIdGetTheirOwnAnswers();
    void handedOnJobIsToldAndStillAnswered();
    void lostConnectionFailsSentJobs();
    void queuedJobsFailTogetherAfterTheLast();
    void serverComingLateGetsTheQueuedJob();
    void badMessagesAreReadAsTheyCome();
    void processorsKeepTheContract();

private:
    QTemporaryDir m_runtime;
};

void TstIncomingDownloads::init()
{
    useRuntimeFolder(m_runtime.path());
}

void TstIncomingDownloads::twoClientsWithOneIdGetTheirOwnAnswers()
{
    FrontendTestServer server("incoming1");
    FrontendTestClient a, b;
    a.connection.connectTo("incoming1");
    b.connection.connectTo("incoming1");
    QTRY_VERIFY_WITH_TIMEOUT(a.connection.socket->isConnected() && b.connection.socket->isConnected(), 3000);
    QSignalSpy aDone(a.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    QSignalSpy bDone(b.processor.data(), &AbstractIncomingDownloadsProcessor::finished);

    const auto jobA = jobWithUrl(*a.processor, "https://example.com/a.zip");
    const auto jobB = jobWithUrl(*b.processor, "https://example.com/b.zip");
    QCOMPARE(jobA.id, jobB.id);
    a.processor->process(jobA);
    b.processor->process(jobB);
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 2, 3000);
    const auto& jobs = server.processor->jobs;
    QVERIFY(jobs.at(0).id != jobs.at(1).id);
    for (const auto& job : jobs) {
        QCOMPARE(job.request.downloads.size(), 1);
        QCOMPARE(job.request.downloads.first()->createdBy, 1); // 0 reaches the processor as 1
    }
    const bool firstIsA = jobs.at(0).request.downloads.first()->source.url.path() == "/a.zip";
    const qint64 localA = firstIsA ? jobs.at(0).id : jobs.at(1).id;
    const qint64 localB = firstIsA ? jobs.at(1).id : jobs.at(0).id;

    server.processor->answer(localB, false, true, 2, QString(), true);
    server.processor->answer(localA, true, false, 0, QString(), false);
    server.processor->answer(localA, true, false, 0, QString(), false); // a second outcome goes nowhere
    QTRY_COMPARE_WITH_TIMEOUT(aDone.count(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(bDone.count(), 1, 3000);
    const Outcome oa = outcomes(aDone).first(), ob = outcomes(bDone).first();
    QCOMPARE(oa.id, jobA.id);
    QVERIFY(oa.added && !oa.aborted);
    QCOMPARE(ob.id, jobB.id);
    QVERIFY(!ob.added && ob.aborted && ob.silent);
    QCOMPARE(ob.reason, 2);
    QTest::qWait(50);
    QCOMPARE(aDone.count(), 1);
    QCOMPARE(a.root->incomingDownloadsPart()->sentCount(), 0);
}

// A job the main program hands on to its user is told at once under the
// client's id; the user's later answer still reaches the client.
void TstIncomingDownloads::handedOnJobIsToldAndStillAnswered()
{
    FrontendTestServer server("incoming-handed-on");
    FrontendTestClient client;
    client.connection.connectTo("incoming-handed-on");
    QTRY_VERIFY_WITH_TIMEOUT(client.connection.socket->isConnected(), 3000);
    QSignalSpy handedOn(client.processor.data(), &AbstractIncomingDownloadsProcessor::handedOn);
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto job = jobWithUrl(*client.processor, "https://example.com/ask.zip");
    client.processor->process(job);
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 3000);
    const qint64 local = server.processor->jobs.first().id;
    QVERIFY(local != job.id);
    server.processor->handOn(local + 1); // no job of this connection
    server.processor->handOn(local);
    QTRY_COMPARE_WITH_TIMEOUT(handedOn.count(), 1, 3000);
    QCOMPARE(handedOn.first().first().toLongLong(), job.id);
    QCOMPARE(done.count(), 0);
    server.processor->answer(local, true, false, 0, QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 3000);
    QCOMPARE(outcomes(done).first().id, job.id);
    QCOMPARE(handedOn.count(), 1);
}

void TstIncomingDownloads::lostConnectionFailsSentJobs()
{
    FrontendTestServer server("incoming2");
    FrontendTestClient client;
    client.connection.connectTo("incoming2");
    QTRY_VERIFY_WITH_TIMEOUT(client.connection.socket->isConnected(), 3000);
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto first = jobWithUrl(*client.processor, "https://example.com/1");
    const auto second = jobWithUrl(*client.processor, "https://example.com/2");
    client.processor->process(first);
    client.processor->process(second);
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 2, 3000);

    server.server->closeAllConnections(true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 3000);
    const QList<Outcome> got = outcomes(done);
    QCOMPARE(got.at(0).id, first.id);
    QCOMPARE(got.at(1).id, second.id);
    for (const Outcome& o : got) {
        QVERIFY(!o.added && !o.aborted && !o.silent);
        QCOMPARE(o.error, QString("Connection failure"));
    }
    // An outcome for a failed job, when it still comes, is passed on as it came.
    client.root->incomingDownloadsPart()->processLx(
        {{"name", "incomingDownloads"}, {"reason", "finished"}, {"id", first.id}, {"added", true}});
    QCOMPARE(done.count(), 3);
}

void TstIncomingDownloads::queuedJobsFailTogetherAfterTheLast()
{
    qint64 now = 0;
    FrontendTestClient client; // no server: never connects
    auto part = client.root->incomingDownloadsPart();
    part->waitingTimer()->setClock([&now] { return now; });
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto first = jobWithUrl(*client.processor, "https://example.com/1");
    const auto second = jobWithUrl(*client.processor, "https://example.com/2");
    client.processor->process(first);
    QVERIFY(client.root->isRequiringServer());
    now = 20000;
    client.processor->process(second);
    now = 49999;
    part->waitingTimer()->tick();
    QCOMPARE(done.count(), 0);
    now = 50000;
    part->waitingTimer()->tick();
    const QList<Outcome> got = outcomes(done);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).id, first.id);
    QCOMPARE(got.at(1).id, second.id);
    QCOMPARE(got.at(1).error, QString("Connection failure"));
    QVERIFY(!client.root->isRequiringServer());
    QCOMPARE(part->pendingCount(), 0);
}

void TstIncomingDownloads::serverComingLateGetsTheQueuedJob()
{
    qint64 now = 0;
    FrontendTestClient client;
    client.root->incomingDownloadsPart()->waitingTimer()->setClock([&now] { return now; });
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto job = jobWithUrl(*client.processor, "https://example.com/late");
    client.processor->process(job);
    QVERIFY(client.root->isRequiringServer());

    now = 10000;
    FrontendTestServer server("incoming3");
    client.connection.connectTo("incoming3");
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 3000);
    QVERIFY(!client.root->isRequiringServer());
    client.root->incomingDownloadsPart()->waitingTimer()->tick();
    server.processor->answer(server.processor->jobs.first().id, true, false, 0, QString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 3000);
    QCOMPARE(outcomes(done).first().id, job.id);
    QVERIFY(outcomes(done).first().added);
}

void TstIncomingDownloads::badMessagesAreReadAsTheyCome()
{
    auto processor = QSharedPointer<RecordingIncomingDownloadsProcessor>::create();
    LxIpcIncomingDownloadsServer part(processor);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    // Another case, no id, a request that is no map, downloads that are no maps.
    part.processLx({{"name", "incomingDownloads"}, {"reason", "ADD"}, {"id", 5}});
    QCOMPARE(processor->jobs.size(), 0);
    part.processLx({{"name", "incomingDownloads"}, {"reason", "add"}, {"request", "text"}});
    part.processLx({{"name", "incomingDownloads"},
                    {"reason", "add"},
                    {"id", "x"},
                    {"request", QVariantHash{{"downloads", QVariantList{1, "two", QVariantHash()}}}}});
    QCOMPARE(processor->jobs.size(), 2);
    QCOMPARE(processor->jobs.at(0).request.downloads.size(), 0);
    QCOMPARE(processor->jobs.at(1).request.downloads.size(), 3);
    QCOMPARE(processor->jobs.at(1).request.downloads.at(0)->createdBy, 1);
    QCOMPARE(sent.count(), 0); // the server part never answers an "add" itself
    processor->answer(processor->jobs.at(1).id, false, false, 0, "failed", false);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toHash().value("id").toLongLong(), 0);

    FrontendTestClient client;
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    client.root->incomingDownloadsPart()->processLx({{"name", "incomingDownloads"}, {"reason", "Finished"}});
    QCOMPARE(done.count(), 0);
    client.root->incomingDownloadsPart()->processLx({{"name", "incomingDownloads"}, {"reason", "finished"}});
    QCOMPARE(done.count(), 1);
    QCOMPARE(outcomes(done).first().id, 0);
}

void TstIncomingDownloads::processorsKeepTheContract()
{
    RemoteIncomingDownloadsProcessor remote(QSharedPointer<std::atomic<qint64>>::create(7));
    QCOMPARE(checkIncomingDownloadsProcessorContract(remote), QString());
    QCOMPARE(remote.createJob().id, 9);
}

QTEST_GUILESS_MAIN(TstIncomingDownloads)
#include "tst_incomingdownloads.moc"
