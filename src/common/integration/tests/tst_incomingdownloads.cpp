/*
 * Follows download jobs from a client to the main program and their outcomes back. A job from the
 * client's processor passes through its part and the socket to the server's part, which hands it
 * to the recording processor under an id of the server's own; the test's answer returns under the
 * client's id. Waits for a server run on a replaced clock and hand-called ticks, so no test sits
 * through 30 seconds. Malformed and older messages go straight into processLx(), without a socket.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appremotefrontendclientlxipcprocessor.h"
#include "frontendtestrig.h"
#include "incomingdownloadsprocessorcontract.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "lxipcincomingdownloadsclient.h"
#include "lxipcincomingdownloadsserver.h"
#include "remoteincomingdownloadsprocessor.h"

namespace {
// One finished signal, unpacked. The fields stand in the order of the signal's arguments, which
// the braces in outcomes() rely on.
struct Outcome
{
    qint64 id;
    bool added;
    bool aborted;
    int reason;
    QString error;
    bool silent;
};

// Turns each recorded emission into an Outcome, read by position; the list keeps the order of
// emission, which the tests on failing jobs compare.
QList<Outcome> outcomes(const QSignalSpy& spy)
{
    QList<Outcome> out;
    for (const QList<QVariant>& a : spy)
        out.append({a.at(0).toLongLong(), a.at(1).toBool(), a.at(2).toBool(), a.at(3).value<int>(),
                    a.at(4).toString(), a.at(5).toBool()});
    return out;
}

// A list of links as a second vlt reads it from a file: each its own URL, some
// with a user agent or a creator of their own, one left unselected.
AbstractNewDownloadsRequestJob jobWithLinks(AbstractIncomingDownloadsProcessor& processor, int links)
{
    AbstractNewDownloadsRequestJob job = processor.createJob();
    for (int i = 0; i < links; ++i) {
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        // The index is padded to six digits, so 42 gives f000042.bin; each link has its own URL
        // and a swapped pair would be noticed.
        info->source.url = QUrl(QStringLiteral("http://127.0.0.1:8080/many/f%1.bin").arg(i, 6, 10, QLatin1Char('0')));
        // Links 0, 7, 14 and so on carry an agent of their own, so the list mixes records with and
        // without the rarely set fields.
        if (i % 7 == 0)
            info->rarelySet.edit().userAgent = QStringLiteral("Agent/%1").arg(i);
        // Links 0, 3, 6 and so on name creator 4, which must survive the trip; the others keep 0,
        // which the server replaces.
        info->createdBy = i % 3 == 0 ? 4 : 0;
        job.request.downloads.append(info);
    }
    job.request.selectedDownloads = QBitArray(links, true);
    // Clears the middle bit: 250 of 500 links. With a single link it is bit 0, so that list
    // arrives with nothing selected.
    job.request.selectedDownloads.clearBit(links / 2);
    job.request.flags = AbstractNewDownloadsRequest::Silent;
    return job;
}

// The job as the running vlt must take it: every link in order, field for field.
void compareArrived(const AbstractNewDownloadsRequest& sent, const AbstractNewDownloadsRequest& got)
{
    // The sizes are compared first, so the loop below stays within both lists. A failed check
    // returns from this helper only; the test is marked as failed, but its caller goes on.
    QCOMPARE(got.downloads.size(), sent.downloads.size());
    for (qsizetype i = 0; i < sent.downloads.size(); ++i) {
        AbstractDownloadPersistentInfo expected = *sent.downloads.at(i);
        // The server's part gives jobs without a creator the value 1, so the expected copy is
        // changed in the same way; 4 stays 4.
        if (expected.createdBy == 0)
            expected.createdBy = 1;
        // Compares the key/value forms, which covers each field that toVariantHash() writes. The
        // null test has to come before the dereference, and the message names the index that
        // differs.
        QVERIFY2(got.downloads.at(i) && toVariantHash(*got.downloads.at(i)) == toVariantHash(expected),
                 qPrintable(QString::number(i)));
    }
    QCOMPARE(got.selectedDownloads, sent.selectedDownloads);
    QCOMPARE(got.flags, sent.flags);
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
    void listsArriveWholeAndInOrder_data();
    void listsArriveWholeAndInOrder();
    void olderClientsListStillAdds();
    void damagedListAddsNothingAndSaysWhy();
    void processorsKeepTheContract();

private:
    QTemporaryDir m_runtime;
};

// The folder is shared by the whole class, so the tests keep their servers apart by socket name.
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
    // Each client counts from 1 on its own, so both first jobs have the same id. This clash is
    // what the server has to resolve.
    QCOMPARE(jobA.id, jobB.id);
    a.processor->process(jobA);
    b.processor->process(jobB);
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 2, 3000);
    const auto& jobs = server.processor->jobs;
    // On the server the ids must differ, or an answer could not be led back to one client.
    QVERIFY(jobs.at(0).id != jobs.at(1).id);
    for (const auto& job : jobs) {
        QCOMPARE(job.request.downloads.size(), 1);
        QCOMPARE(job.request.downloads.first()->createdBy, 1); // 0 reaches the processor as 1
    }
    // The two sockets may be read in either order, so the URL's path tells which server id belongs
    // to which client.
    const bool firstIsA = jobs.at(0).request.downloads.first()->source.url.path() == "/a.zip";
    const qint64 localA = firstIsA ? jobs.at(0).id : jobs.at(1).id;
    const qint64 localB = firstIsA ? jobs.at(1).id : jobs.at(0).id;

    // B gets an aborted, silent outcome and A a plain success, so an answer sent to the wrong
    // client would show in the fields as well as in the count.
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
    // Leaves time for the repeated outcome to arrive, had it been sent.
    QTest::qWait(50);
    QCOMPARE(aDone.count(), 1);
    // The answer has settled the job, so the part no longer counts it as sent; a lost connection
    // would have nothing left to fail.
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
    // Without a difference between the two ids the check of the id below would prove nothing.
    QVERIFY(local != job.id);
    // Sent ahead of the real one: if it were passed on, the first recorded id would not be the
    // job's.
    server.processor->handOn(local + 1); // no job of this connection
    server.processor->handOn(local);
    QTRY_COMPARE_WITH_TIMEOUT(handedOn.count(), 1, 3000);
    QCOMPARE(handedOn.first().first().toLongLong(), job.id);
    // Being handed on is not an outcome, so the job stays open for the user's answer.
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
    // Both jobs must have reached the server before the connection is cut; otherwise they might
    // still be queued, which is another case than the one tested here.
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 2, 3000);

    server.server->closeAllConnections(true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 3000);
    const QList<Outcome> got = outcomes(done);
    // The jobs fail in the order they were sent.
    QCOMPARE(got.at(0).id, first.id);
    QCOMPARE(got.at(1).id, second.id);
    for (const Outcome& o : got) {
        // A lost connection is a plain failure: neither added nor aborted, and not silent, with
        // the reason in the error text.
        QVERIFY(!o.added && !o.aborted && !o.silent);
        QCOMPARE(o.error, QString("Connection failure"));
    }
    // An outcome for a failed job, when it still comes, is passed on as it came.
    client.root->incomingDownloadsPart()->processLx(
        {{"name", "incomingDownloads"}, {"reason", "finished"}, {"id", first.id}, {"added", true}});
    // Two failures and the late outcome make three, as neither the part nor the processor filters
    // by id.
    QCOMPARE(done.count(), 3);
}

void TstIncomingDownloads::queuedJobsFailTogetherAfterTheLast()
{
    // Declared before the client, so the clock's reference to it stays valid until the client is
    // destroyed.
    qint64 now = 0;
    FrontendTestClient client; // no server: never connects
    auto part = client.root->incomingDownloadsPart();
    // Replaced before the first job is queued, because the deadline is worked out from the clock
    // at that moment.
    part->waitingTimer()->setClock([&now] { return now; });
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto first = jobWithUrl(*client.processor, "https://example.com/1");
    const auto second = jobWithUrl(*client.processor, "https://example.com/2");
    client.processor->process(first);
    // A queued job is what makes the client ask for a server.
    QVERIFY(client.root->isRequiringServer());
    // The second job restarts the 30000 ms wait at 20000 and moves the deadline from 30000 to
    // 50000. At 49999 nothing has failed yet; at 50000 both jobs fail, including the first, which
    // has then waited 50000 ms.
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
    // With the queue empty there is no more need for a server.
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

    // 10000 is within the 30000 ms wait, so the job is still queued when the server appears.
    now = 10000;
    FrontendTestServer server("incoming3");
    client.connection.connectTo("incoming3");
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 3000);
    // The queued job has gone out, so the demand for a server ends before the answer arrives.
    QVERIFY(!client.root->isRequiringServer());
    client.root->incomingDownloadsPart()->waitingTimer()->tick();
    server.processor->answer(server.processor->jobs.first().id, true, false, 0, QString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 3000);
    QCOMPARE(outcomes(done).first().id, job.id);
    QVERIFY(outcomes(done).first().added);
}

void TstIncomingDownloads::badMessagesAreReadAsTheyCome()
{
    // The part is used without a connection: messages are handed to processLx(), and its replies
    // are caught from sendLx.
    auto processor = QSharedPointer<RecordingIncomingDownloadsProcessor>::create();
    LxIpcIncomingDownloadsServer part(processor);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    // Another case, no id, a request that is no map, downloads that are no maps.
    part.processLx({{"name", "incomingDownloads"}, {"reason", "ADD"}, {"id", 5}});
    // Reasons are matched with their case, so "ADD" is passed over.
    QCOMPARE(processor->jobs.size(), 0);
    part.processLx({{"name", "incomingDownloads"}, {"reason", "add"}, {"request", "text"}});
    part.processLx({{"name", "incomingDownloads"},
                    {"reason", "add"},
                    {"id", "x"},
                    {"request", QVariantHash{{"downloads", QVariantList{1, "two", QVariantHash()}}}}});
    // Both of the other messages become jobs despite their faults: a request that is no map reads
    // as one without downloads.
    QCOMPARE(processor->jobs.size(), 2);
    QCOMPARE(processor->jobs.at(0).request.downloads.size(), 0);
    // Each entry of the list gives a download, even the number 1 and the text "two", so the count
    // stays that of the list.
    QCOMPARE(processor->jobs.at(1).request.downloads.size(), 3);
    QCOMPARE(processor->jobs.at(1).request.downloads.at(0)->createdBy, 1);
    QCOMPARE(sent.count(), 0); // the server part never answers an "add" itself
    processor->answer(processor->jobs.at(1).id, false, false, 0, "failed", false);
    QCOMPARE(sent.count(), 1);
    // The id "x" does not convert to a number and reads as 0, so the outcome goes back under 0.
    QCOMPARE(sent.at(0).at(0).toHash().value("id").toLongLong(), 0);

    FrontendTestClient client;
    QSignalSpy done(client.processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    // The client's part reads just as literally: "Finished" is passed over, while "finished"
    // without any other field is passed on as an outcome for id 0.
    client.root->incomingDownloadsPart()->processLx({{"name", "incomingDownloads"}, {"reason", "Finished"}});
    QCOMPARE(done.count(), 0);
    client.root->incomingDownloadsPart()->processLx({{"name", "incomingDownloads"}, {"reason", "finished"}});
    QCOMPARE(done.count(), 1);
    QCOMPARE(outcomes(done).first().id, 0);
}

// Qt Test runs this slot first and then the test once for each row. The middle rows stand on both
// sides of CompactFromDownloads, the length at which the client changes its form.
void TstIncomingDownloads::listsArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("compact");
    QTest::newRow("one link") << 1 << false;
    QTest::newRow("just below the compact form") << LxIpcIncomingDownloadsClient::CompactFromDownloads - 1 << false;
    QTest::newRow("from the compact form on") << LxIpcIncomingDownloadsClient::CompactFromDownloads << true;
    QTest::newRow("ten thousand") << 10000 << true;
}

// A second vlt hands over a list: short ones in the form every running vlt
// reads, long ones as compact records; either way one job, whole and in order.
void TstIncomingDownloads::listsArriveWholeAndInOrder()
{
    QFETCH(int, links);
    QFETCH(bool, compact);
    FrontendTestServer server("incoming-list");
    FrontendTestClient client;
    client.connection.connectTo("incoming-list");
    QTRY_VERIFY_WITH_TIMEOUT(client.connection.socket->isConnected(), 3000);
    // Spies on the client's own part, so the form is checked as it was sent, not as the server
    // understood it.
    QSignalSpy sent(client.root->incomingDownloadsPart().data(), &QtAbstractLxIpcPart::sendLx);
    const auto job = jobWithLinks(*client.processor, links);
    client.processor->process(job);
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 30000);

    // The list travels in one message whatever its length.
    QCOMPARE(sent.count(), 1);
    const QVariantHash request = sent.first().first().toHash().value("request").toHash();
    // Exactly one of the two keys may be present: the records from the threshold on, the list of
    // maps below it.
    QCOMPARE(request.contains("downloadsRecords"), compact);
    QCOMPARE(request.contains("downloads"), !compact);
    compareArrived(job.request, server.processor->jobs.first().request);
}

// A vlt of before the compact form sends every list as key/value maps: a
// running vlt of today still adds all of it.
void TstIncomingDownloads::olderClientsListStillAdds()
{
    auto processor = QSharedPointer<RecordingIncomingDownloadsProcessor>::create();
    LxIpcIncomingDownloadsServer part(processor);
    const auto job = jobWithLinks(*processor, 500);
    // toVariantHash() writes the map form at any length, so 500 links arrive here as an older
    // client sends them.
    part.processLx({{"name", "incomingDownloads"}, {"reason", "add"}, {"id", 3}, {"request", toVariantHash(job.request)}});
    QCOMPARE(processor->jobs.size(), 1);
    compareArrived(job.request, processor->jobs.first().request);
}

// A list whose records do not read makes no job: the sender hears at once
// that nothing was added, and why.
void TstIncomingDownloads::damagedListAddsNothingAndSaysWhy()
{
    auto processor = QSharedPointer<RecordingIncomingDownloadsProcessor>::create();
    LxIpcIncomingDownloadsServer part(processor);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    QVariantHash request = toCompactVariantHash(jobWithLinks(*processor, 100).request);
    const QByteArray records = request.value("downloadsRecords").toByteArray();
    // Takes ten bytes off the end, so the start of the list still reads and the fault shows only
    // near the last records.
    request.insert("downloadsRecords", records.left(records.size() - 10));
    part.processLx({{"name", "incomingDownloads"}, {"reason", "add"}, {"id", 8}, {"request", request}});

    // All or nothing: the links that could still be read are not added either.
    QCOMPARE(processor->jobs.size(), 0);
    // Without a job the processor will report nothing, so the part has to answer by itself;
    // otherwise the client would wait for an outcome that does not come.
    QCOMPARE(sent.count(), 1);
    const QVariantHash answer = sent.first().first().toHash();
    QCOMPARE(answer.value("reason").toString(), QString("finished"));
    QCOMPARE(answer.value("id").toLongLong(), 8);
    // Neither added nor aborted marks a failure, with the cause in the error text.
    QVERIFY(!answer.value("added").toBool() && !answer.value("aborted").toBool());
    QVERIFY(answer.value("isSilent").toBool());
    QCOMPARE(answer.value("error").toString(),
             QString("The request's list of downloads is damaged: its links: record 99 of 100 is cut short or "
                     "malformed."));
}

void TstIncomingDownloads::processorsKeepTheContract()
{
    RemoteIncomingDownloadsProcessor remote(QSharedPointer<std::atomic<qint64>>::create(7));
    QCOMPARE(checkIncomingDownloadsProcessorContract(remote), QString());
    // The counter began at 7 and the next id is 9, so the contract check drew two ids, 7 and 8. A
    // change in how many jobs that check creates changes this number.
    QCOMPARE(remote.createJob().id, 9);
}

QTEST_GUILESS_MAIN(TstIncomingDownloads)
#include "tst_incomingdownloads.moc"
