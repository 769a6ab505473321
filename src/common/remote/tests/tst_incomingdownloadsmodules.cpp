/*
 * Checks the path by which a list of URLs becomes a job with an id and reaches a processor, and
 * the lifetime of the objects along it. The incoming module holds the id counter and the requests
 * keeper; the UI module passes both to the processor factory and puts its tools on top of the
 * result. Jobs are recorded rather than downloaded, so the tests can look at what the tools built.
 */
#include <QSignalSpy>
#include <QTest>

#include "appfrontendchannelfactory.h"
#include "appurlcallprocessor.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "testlogcapture.h"
#include "uifrontendincomingdownloadsmodule.h"
#include "uifrontendincomingdownloadstools.h"

namespace {

// Keeps every job; ids from the shared counter.
class TestRecordingProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    explicit TestRecordingProcessor(QSharedPointer<std::atomic<qint64>> ids) : ids(std::move(ids)) {}
    AbstractNewDownloadsRequestJob createJob() override { return makeNewDownloadsRequestJob(*ids); }
    void process(AbstractNewDownloadsRequestJob job) override { jobs.append(job); }

    QSharedPointer<std::atomic<qint64>> ids;
    QList<AbstractNewDownloadsRequestJob> jobs;
    // Stays empty unless the factory in the last test fills it, to show what the module passed.
    AppFrontendChannelFactory::ProcessorArgs args;
};

} // namespace

class TstIncomingDownloadsModules : public QObject
{
    Q_OBJECT
private slots:
    // The factory instance outlives a test, and the last test's lambda refers to one of its
    // locals. Qt Test runs cleanup() after a failed test as well, so that lambda can't be called
    // later.
    void cleanup() { AppFrontendChannelFactory::instance() = {}; }
    void incomingDownloadsModuleSharesTheCounter();
    void createIncomingDownload();
    void uiModuleBuildsAndDropsItsObjects();
};

void TstIncomingDownloadsModules::incomingDownloadsModuleSharesTheCounter()
{
    TestLogCapture log;
    auto counter = QSharedPointer<std::atomic<qint64>>::create(10);
    IncomingDownloadsModule module(counter);
    QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
    module.initialize(true);
    QVERIFY(!module.initFailed(true));
    // Compares the pointers: the module has to hand out the given counter itself, not another one
    // with the same value.
    QCOMPARE(module.requestIdSource(), counter);
    QVERIFY(module.requestsKeeper());
    // A single initialize(true) signals twice.
    QCOMPARE(running.count(), 2);
    module.initialize(false);
    QVERIFY(!module.requestIdSource() && !module.requestsKeeper());
    QVERIFY(log.text().contains("[IncomingDownloadsModule]: initialize(1) started"));
    QVERIFY(log.text().contains("[IncomingDownloadsModule]: initialize(0) finished"));
}

void TstIncomingDownloadsModules::createIncomingDownload()
{
    auto counter = QSharedPointer<std::atomic<qint64>>::create(41);
    auto processor = QSharedPointer<TestRecordingProcessor>::create(counter);
    UiFrontendIncomingDownloadsTools tools(processor);

    // An empty list makes no job and uses up no id, so the counter stays at 41.
    tools.createIncomingDownload({});
    QCOMPARE(processor->jobs.size(), 0);
    QCOMPARE(counter->load(), 41);

    // One id taken from the counter before, the next one is this job's.
    const qint64 last = (*counter)++;
    // `last` is 41 and the counter now 42, so the job must get id 42.
    tools.createIncomingDownload({"a b", "http://x/"});
    QCOMPARE(processor->jobs.size(), 1);
    const auto& job = processor->jobs.first();
    QCOMPARE(job.id, last + 1);
    QCOMPARE(job.request.flags, 2);
    QCOMPARE(job.request.downloads.size(), 2);
    // Both bits are set: each download starts out selected.
    QCOMPARE(job.request.selectedDownloads, QBitArray(2, true));
    // Not a valid URL: still an entry, the processor decides.
    QCOMPARE(job.request.downloads[0]->source.url, QUrl("a b", QUrl::TolerantMode));
    QCOMPARE(job.request.downloads[1]->source.url, QUrl("http://x/"));
    for (const auto& info : job.request.downloads)
        QCOMPARE(info->createdBy, 1);
}

void TstIncomingDownloadsModules::uiModuleBuildsAndDropsItsObjects()
{
    TestLogCapture log;
    auto counter = QSharedPointer<std::atomic<qint64>>::create(1);
    auto incoming = QSharedPointer<IncomingDownloadsModule>::create(counter);
    // Done before the UI module starts, as the processor is to receive this module's keeper.
    incoming->initialize(true);
    // Weak, so that the test doesn't keep the processor alive. The strong references taken below
    // last for one statement each; a lasting one would make the final check on `made` fail.
    QWeakPointer<TestRecordingProcessor> made;
    AppFrontendChannelFactory::instance().incomingDownloadsProcessor =
        [&made](const AppFrontendChannelFactory::ProcessorArgs& args) {
            auto p = QSharedPointer<TestRecordingProcessor>::create(args.requestIds);
            p->args = args;
            made = p;
            return qSharedPointerCast<AbstractIncomingDownloadsProcessor>(p);
        };

    UiFrontendIncomingDownloadsModule module(nullptr, incoming, nullptr);
    module.initialize(true);
    QVERIFY(module.urlCallProcessor() && module.tools());
    QVERIFY(made);
    QCOMPARE(module.processor(), made.toStrongRef());
    QCOMPARE(made.toStrongRef()->args.requestIds, counter);
    QCOMPARE(made.toStrongRef()->args.requestsKeeper, incoming->requestsKeeper());
    QCOMPARE(made.toStrongRef()->args.urlCalls, module.urlCallProcessor());

    // The tools reach the processor the module made.
    module.tools()->createIncomingDownload({"https://example.com/f"});
    QCOMPARE(made.toStrongRef()->jobs.size(), 1);

    module.initialize(false);
    QVERIFY(!module.processor() && !module.tools() && !module.urlCallProcessor());
    // The module and its tools held the last references, so dropping them destroys the processor.
    QVERIFY(!made);
    QVERIFY(log.text().contains("[UiFrontendIncomingDownloadsModule]: initialize(0) finished"));
}

QTEST_GUILESS_MAIN(TstIncomingDownloadsModules)
#include "tst_incomingdownloadsmodules.moc"
