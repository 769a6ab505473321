/*
 * Checks where UiFrontendIncomingDownloadsProcessor sends a job: to m_keeper for the dialog, to
 * m_build for a silent build, or to m_urlCalls for a link addressed to the program itself. Tests
 * pass a job to process(), then play the engine by emitting m_build's signals with the job's id or
 * URL, and read the answers from the finished, handedOn and retryPending signals. A dialog job
 * succeeds as soon as added comes, while a silent one also needs addedBuildEnded. init() builds a
 * fresh processor on a temporary database for each run, and cleanup() undoes the process-wide
 * browser detector.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appabstracterrortostring.h"
#include "appmiscdata.h"
#include "appsettings.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "appurlcallhandler.h"
#include "incomingdownloadsprocessorcontract.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "recordingbuildandadd.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "testlogcapture.h"
#include "uifrontendincomingdownloadsprocessor.h"
#include "uifrontendincomingdownloadssettingsapply.h"

namespace {
// Leaves the choice of links to isRemoteControlUrl() and stores the accepted URL instead of acting
// on it, so a test can compare what arrived.
class RecordingUrlCalls : public AppUrlCallHandler
{
    Q_OBJECT
public:
    bool canProcess(const QUrl& url) const override { return isRemoteControlUrl(url); }
    void process(const QUrl& url) override { urls.append(url); }
    QList<QUrl> urls;
};

// The downloads the engine has set to retry, as the test sets them.
class SettableAutoRetry : public AbstractUiDownloadsAutoRetryManager
{
    Q_OBJECT
public:
    // Fixed at false. A test grants the user's permission through userAllowed, which
    // allowedErrors() returns.
    bool isErrorAutoRetryAllowedByUser(AbstractUiError*) const override { return false; }
    void setErrorAllowAutoRetryByUser(AbstractUiError*, bool) override {}
    // Forwards to the shared rule instead of a canned answer, so the tests depend on which errors
    // that rule lets the engine retry.
    bool isErrorAutoRetryAllowedByCore(AbstractUiError* error) const override { return isAllowedByCoreRule(error); }
    bool isDownloadSetToAutoRetry(qint64 id) const override { return times.contains(id); }
    QList<qint64> downloadsIds() const override { return times.keys(); }
    QSet<DownloadErrorAllowedToAutoRetry> allowedErrors() const override { return userAllowed; }
    // An id with no retry set gives an invalid QDateTime.
    QDateTime retryTime(qint64 id) const override { return times.value(id); }
    // Stores the time before emitting, so a slot reacting to the signal already finds the id and
    // its retry time.
    void set(qint64 id, const QDateTime& at)
    {
        times.insert(id, at);
        emit downloadsIdsChanged();
    }
    QHash<qint64, QDateTime> times;
    QSet<DownloadErrorAllowedToAutoRetry> userAllowed;
};
} // namespace

// Qt Test calls init() and cleanup() around each test, and for data-driven tests around each row,
// so every row starts with a new processor and no open jobs.
class TstUiIncomingProcessor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void silentOrAsking_data();
    void silentOrAsking();
    void browserHints();
    void preferredTypeChoosesTheModule_data();
    void preferredTypeChoosesTheModule();
    void silentAddWhoseQueryFailsIsAnsweredWithTheError();
    void silentJobStillOpenIsHandedOnInTime();
    void failedAddIsTakenOnOnlyWithItsRetrySet_data();
    void failedAddIsTakenOnOnlyWithItsRetrySet();
    void jobsOnOneUrlWaitForOneAnswer();
    void failuresAndAborts();
    void remoteControlLinkIsNeverReported();
    void silentModeSetting_data();
    void silentModeSetting();
    void requestWithoutDownloadsIsDropped_data();
    void requestWithoutDownloadsIsDropped();
    void keepsTheContract();

private:
    // Makes a job with one selected download. In flags, 0 follows the processor's silent mode, 1
    // asks for a silent build and 2 always asks the user.
    AbstractNewDownloadsRequestJob job(const QString& url, int flags, int preferredType = 0);

    // Owns the directory that holds the database file. It is declared before m_db, so on
    // destruction the directory goes after the database object.
    std::unique_ptr<QTemporaryDir> m_home;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_db;
    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> m_keeper;
    QSharedPointer<RecordingBuildAndAdd> m_build;
    QSharedPointer<RecordingUrlCalls> m_urlCalls;
    QSharedPointer<AppSystemDefaultUserAgentManager> m_userAgent;
    QSharedPointer<AppSystemDefaultWebBrowserManager> m_browser;
    QSharedPointer<UiFrontendIncomingDownloadsProcessor> m_processor;
};

void TstUiIncomingProcessor::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_home->filePath("db.sqlite"), QString());
    // When a check fails in init(), Qt Test skips the test function, so no test runs on a database
    // that did not open.
    QVERIFY(m_db->openDatabase());
    m_miscData = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db));
    // The detector and its cache are static and so shared by the whole process. Clearing the cache
    // first keeps a browser found earlier from hiding the fixed answer 2, which browserHints()
    // relies on.
    AppSystemDefaultWebBrowserManager::resetDetectionCache();
    AppSystemDefaultWebBrowserManager::setDetector([] { return 2; });
    m_keeper = QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create();
    m_build = QSharedPointer<RecordingBuildAndAdd>::create();
    m_urlCalls = QSharedPointer<RecordingUrlCalls>::create();
    m_userAgent = QSharedPointer<AppSystemDefaultUserAgentManager>::create(m_miscData);
    m_browser = QSharedPointer<AppSystemDefaultWebBrowserManager>::create(m_miscData);
    m_processor = QSharedPointer<UiFrontendIncomingDownloadsProcessor>::create(
        QSharedPointer<std::atomic<qint64>>::create(1), m_keeper, m_build, m_urlCalls, m_userAgent, m_browser);
}

void TstUiIncomingProcessor::cleanup()
{
    // Users are let go before what they use: the processor, then the two managers, then the data
    // they read, and the database last. The keeper and the recorders are simply replaced by the
    // next init().
    m_processor.reset();
    m_userAgent.reset();
    m_browser.reset();
    m_miscData.reset();
    m_db.reset();
    // Takes the fixed detector out again and drops what it reported, so neither lasts beyond this
    // test.
    AppSystemDefaultWebBrowserManager::setDetector({});
    AppSystemDefaultWebBrowserManager::resetDetectionCache();
}

// The job comes from the processor's own createJob(), and its id is what ties later signals to it.
// The selection has one bit for the one download, so a test that adds a download sets its own
// selection where that matters.
AbstractNewDownloadsRequestJob TstUiIncomingProcessor::job(const QString& url, int flags, int preferredType)
{
    AbstractNewDownloadsRequestJob j = m_processor->createJob();
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl(url);
    j.request.downloads.append(info);
    j.request.selectedDownloads = QBitArray(1, true);
    j.request.flags = flags;
    j.request.preferredDownloadType = preferredType;
    return j;
}

void TstUiIncomingProcessor::silentOrAsking_data()
{
    QTest::addColumn<bool>("silentMode");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("built");
    // Flags 1 and 2 decide by themselves. Just the rows with 0 change their result with silent
    // mode.
    QTest::newRow("off, 0: dialog") << false << 0 << false;
    QTest::newRow("off, 1 silent: built") << false << 1 << true;
    QTest::newRow("off, 2 ask: dialog") << false << 2 << false;
    QTest::newRow("on, 0: built") << true << 0 << true;
    QTest::newRow("on, 1: built") << true << 1 << true;
    QTest::newRow("on, 2 always ask: dialog") << true << 2 << false;
}

void TstUiIncomingProcessor::silentOrAsking()
{
    QFETCH(bool, silentMode);
    QFETCH(int, flags);
    QFETCH(bool, built);
    m_processor->setSilentMode(silentMode);
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    QSignalSpy handedOn(m_processor.data(), &AbstractIncomingDownloadsProcessor::handedOn);
    const auto j = job("https://example.com/file.zip", flags);
    m_processor->process(j);
    // A job goes to exactly one place: whenever the keeper has it, nothing was built, and the
    // reverse.
    QCOMPARE(m_keeper->hasRequests(), !built);
    // The dialog's sender hears at once that the user decides.
    QCOMPARE(handedOn.count(), built ? 0 : 1);
    if (!built)
        QCOMPARE(handedOn.first().first().toLongLong(), j.id);
    QCOMPARE(m_build->created.size(), built ? 1 : 0);
    if (built) {
        QCOMPARE(m_build->created.first().id, j.id);
        QVERIFY(m_build->created.first().silent);
        QCOMPARE(m_build->addCalls, (QList<QPair<qint64, bool>>{{j.id, false}}));
    } else {
        QCOMPARE(m_keeper->nextRequest().id, j.id);
    }
    // The dialog, or the silent build, adds it under the job's id; a silent
    // sender hears once the download's first query ended.
    emit m_build->added(j.id, built);
    // For a silent job, added alone is not the answer yet, since the download's first query may
    // still fail.
    if (built) {
        QCOMPARE(finished.count(), 0);
        emit m_build->addedBuildEnded(j.id, AbstractError());
    }
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(4).toString().isEmpty());
    QCOMPARE(finished.at(0).at(0).toLongLong(), j.id);
    QVERIFY(finished.at(0).at(1).toBool());
    // Argument 5 tells the listener whether the job was handled silently.
    QCOMPARE(finished.at(0).at(5).toBool(), built);
    // The job was forgotten once it was answered, so the same signals again must not produce a
    // second answer.
    emit m_build->added(j.id, built);
    emit m_build->addedBuildEnded(j.id, AbstractError());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_processor->requestsInProgress(), 0);
}

void TstUiIncomingProcessor::silentAddWhoseQueryFailsIsAnsweredWithTheError()
{
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    const auto failing = job("https://example.com/missing", 1), other = job("https://example.com/other", 1),
               unreachable = job("https://offline.example/x", 1);
    // All three jobs are added before any query ends, so they are open together and each answer
    // has to be matched by its id.
    for (const auto& j : {failing, other, unreachable}) {
        m_processor->process(j);
        emit m_build->added(j.id, true);
    }
    // Answers come per job, in the order the queries end; no host found is
    // tried again by the engine, so the download waits, added.
    emit m_build->addedBuildEnded(unreachable.id, AbstractError(3, "QtNetworkError", "www,1", "Could not resolve"));
    QCOMPARE(finished.count(), 1);
    // An empty text means success, although the query ended with error 3. Taking the entry out of
    // the spy makes the indexes below start again at 0.
    QCOMPARE(finished.takeFirst().at(4).toString(), QString());
    emit m_build->addedBuildEnded(other.id, AbstractError());
    const AbstractError notFound(404, "HttpError", "www,1", "HTTP Error 404");
    emit m_build->addedBuildEnded(failing.id, notFound);
    emit m_build->addedBuildEnded(failing.id, notFound); // once per job
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(0).at(0).toLongLong(), other.id);
    QVERIFY(finished.at(0).at(4).toString().isEmpty());
    QCOMPARE(finished.at(1).at(0).toLongLong(), failing.id);
    // Added, so the list keeps it, and failed with the server's status.
    QVERIFY(finished.at(1).at(1).toBool());
    // Argument 1 says the download was added and argument 2 that the job was aborted. Here it is
    // added, not aborted, and still carries an error text.
    QVERIFY(!finished.at(1).at(2).toBool());
    QCOMPARE(finished.at(1).at(4).toString(), QString("HTTP Error 404"));
    QVERIFY(finished.at(1).at(5).toBool());
    QCOMPARE(m_processor->requestsInProgress(), 0);
}

void TstUiIncomingProcessor::failedAddIsTakenOnOnlyWithItsRetrySet_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("errorCategory");
    // -1: never set; 0: before the query's end; 1: after it.
    QTest::addColumn<int>("retrySet");
    QTest::addColumn<bool>("userAllows");
    QTest::addColumn<bool>("takenOn");
    // A list's error is one of its links': no retry is ever set under the list's own id.
    QTest::addColumn<int>("links");
    QTest::newRow("refused connection, retry set first") << 1 << "QtNetworkError" << 0 << false << true << 1;
    QTest::newRow("refused connection, retry set later") << 1 << "QtNetworkError" << 1 << false << true << 1;
    // No retry ever comes, so the sender must get the error itself once the processor stops
    // waiting for one.
    QTest::newRow("refused connection, retries off") << 1 << "QtNetworkError" << -1 << false << false << 1;
    // A retry is set here, yet the error is reported as a failure: without the user's permission
    // this kind of error does not count as one to be retried. The next row differs in having that
    // permission.
    QTest::newRow("refused login") << 67 << "libcurl" << 0 << false << false << 1;
    QTest::newRow("refused login the user lets retry") << 67 << "libcurl" << 1 << true << true << 1;
    QTest::newRow("a list's refused connection") << 1 << "QtNetworkError" << -1 << false << true << 2;
    QTest::newRow("a list's refused login") << 67 << "libcurl" << -1 << false << false << 2;
}

void TstUiIncomingProcessor::failedAddIsTakenOnOnlyWithItsRetrySet()
{
    QFETCH(int, errorCode);
    QFETCH(QString, errorCategory);
    QFETCH(int, retrySet);
    QFETCH(bool, userAllows);
    QFETCH(bool, takenOn);
    QFETCH(int, links);
    auto retries = QSharedPointer<SettableAutoRetry>::create();
    if (userAllows)
        retries->userAllowed.insert({errorCategory, errorCode});
    m_processor->setAutoRetry(retries);
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    // One list for both signals, because their order matters as well: retryPending has to come
    // before finished.
    QList<QString> events;
    connect(m_processor.data(), &AbstractIncomingDownloadsProcessor::retryPending, this,
            [&](qlonglong, QString error, QDateTime) { events << "retry pending: " + error; });
    // Takes just the first five arguments of finished, as Qt allows a slot to ignore trailing
    // ones.
    connect(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished, this,
            [&](qlonglong, bool added, bool, AbstractDownloadAbortReason, QString error) {
                events << QString("finished %1: %2").arg(added).arg(error);
            });
    auto j = job("ftp://anna@127.0.0.1:1/file.bin", 1);
    // Turns the job into a list of two links and widens the selection to two bits to match.
    if (links == 2) {
        j.request.downloads.append(job("http://127.0.0.1:1/other.bin", 1).request.downloads);
        j.request.selectedDownloads = QBitArray(2, true);
    }
    m_processor->process(j);
    emit m_build->added(j.id, true);
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(4);
    if (retrySet == 0)
        retries->set(j.id, at);
    const AbstractError error(errorCode, errorCategory.toStdString(), "www,1", "Refused");
    emit m_build->addedBuildEnded(j.id, error);
    // With the retry set only after the query ended, the processor must hold its answer back until
    // the retry appears.
    if (retrySet == 1) {
        QCOMPARE(finished.count(), 0);
        retries->set(j.id, at);
    }
    // Twice the processor's own waiting time, which leaves room for the row where no retry is set
    // and the wait has to run out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2 * UiFrontendIncomingDownloadsProcessor::RetryScheduleWaitMs);
    // Built with the same converter and arguments as the expected answer, so the test does not
    // depend on the wording.
    const QString shown = AppAbstractErrorToString().toString(error, true);
    // When taken on, the error text goes out with retryPending and finished follows with an empty
    // text, giving "finished 1: ". Otherwise a single finished carries the error.
    if (takenOn)
        QCOMPARE(events, (QList<QString>{"retry pending: " + shown, "finished 1: "}));
    else
        QCOMPARE(events, QList<QString>{"finished 1: " + shown});
    // Leaves time for a late second answer, which must not come.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_processor->requestsInProgress(), 0);
}

void TstUiIncomingProcessor::browserHints()
{
    auto j = job("https://example.com/a", 0);
    // Source 1 is what makes the processor take hints about the browser from a request. The last
    // job here leaves it unset, and its hints are ignored.
    j.request.source = 1;
    // With -1 no browser is named, so the manager falls back on the detector from init(), which
    // answers 2.
    j.request.sourceWebBrowser = -1;
    j.request.downloads.first()->rarelySet.edit().userAgent = "Mozilla/5.0 Test";
    m_processor->process(j);
    QCOMPARE(m_browser->browser(), 2); // left to the detected default
    QCOMPARE(m_userAgent->userAgent(), QString("Mozilla/5.0 Test"));

    auto k = job("https://example.com/b", 0);
    k.request.source = 1;
    // A named browser replaces the detected one, so 8 is stored and must survive the next job.
    k.request.sourceWebBrowser = 8;
    m_processor->process(k);
    QCOMPARE(m_browser->browser(), 8);
    QCOMPARE(m_userAgent->userAgent(), QString("Mozilla/5.0 Test")); // an empty one changes nothing

    auto notBrowser = job("https://example.com/c", 0);
    notBrowser.request.sourceWebBrowser = 1;
    notBrowser.request.downloads.first()->rarelySet.edit().userAgent = "Other";
    m_processor->process(notBrowser);
    QCOMPARE(m_browser->browser(), 8);
    QCOMPARE(m_userAgent->userAgent(), QString("Mozilla/5.0 Test"));
}

void TstUiIncomingProcessor::preferredTypeChoosesTheModule_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("module");
    // The test prefers type 4. The value 6 contains it as a bit (4 + 2) while 1 does not, so
    // module b is chosen; in the next row neither 1 nor 2 contains it and no module is named.
    QTest::newRow("[1, 6]: b") << QList<int>{1, 6} << "b";
    QTest::newRow("[1, 2]: none") << QList<int>{1, 2} << "";
    QTest::newRow("[4, 4]: the first") << QList<int>{4, 4} << "a";
    // There are two module ids but one type. The second module has no type to compare, and the
    // processor must not read past the end of the list.
    QTest::newRow("shorter than the uids") << QList<int>{1} << "";
}

void TstUiIncomingProcessor::preferredTypeChoosesTheModule()
{
    QFETCH(QList<int>, types);
    QFETCH(QString, module);
    // The space in the URL makes its encoded form differ from the plain one, which shows that the
    // query and its answer are matched by the encoded text.
    const auto j = job("https://video.example/watch?v=1 2", 1, 4);
    m_processor->process(j);
    // With a preferred type the build has to wait until the modules for the URL are known.
    QCOMPARE(m_build->created.size(), 0);
    const QString text = j.request.downloads.first()->source.url.toString(QUrl::FullyEncoded);
    QCOMPARE(m_build->checked, QStringList{text});
    // An answer about another URL must not release the job, even though it offers a module of the
    // right type.
    emit m_build->acceptableUrl("https://other.example/", true, {"a"}, {""}, {4}, false);
    QCOMPARE(m_build->created.size(), 0);
    // The job is built even though the answer says the URL is not acceptable; the lists of modules
    // still decide which one is named.
    emit m_build->acceptableUrl(text, false, {"a", "b"}, {"", ""}, types, false);
    QCOMPARE(m_build->created.size(), 1);
    QCOMPARE(m_build->created.first().moduleUid, module);
    QCOMPARE(m_build->addCalls, (QList<QPair<qint64, bool>>{{j.id, false}}));
    // No job waits for this URL any more, so a repeated answer must not build it again.
    emit m_build->acceptableUrl(text, true, {"a", "b"}, {"", ""}, types, false);
    QCOMPARE(m_build->created.size(), 1);
}

// A silent job whose outcome waits (a question to the user, a slow server)
// is told handed on after the set time, and still answered later.
void TstUiIncomingProcessor::silentJobStillOpenIsHandedOnInTime()
{
    // Shortened so that the test can wait for the limit to pass.
    m_processor->setSilentAnswerWithinMs(50);
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    QSignalSpy handedOn(m_processor.data(), &AbstractIncomingDownloadsProcessor::handedOn);
    const auto open = job("https://example.com/slow", 1), quick = job("https://example.com/quick", 1),
               building = job("https://example.com/building", 1);
    for (const auto& j : {open, quick, building})
        m_processor->process(j);
    // This job gets its full answer within the limit, so it must not be handed on later.
    emit m_build->added(quick.id, true);
    emit m_build->addedBuildEnded(quick.id, AbstractError());
    // Added, but its query has not ended, so it still counts as open and is handed on along with
    // the first job.
    emit m_build->added(building.id, true);
    QTRY_COMPARE_WITH_TIMEOUT(handedOn.count(), 2, 2000);
    QCOMPARE((QList<qint64>{handedOn.at(0).at(0).toLongLong(), handedOn.at(1).at(0).toLongLong()}),
             (QList<qint64>{open.id, building.id}));
    QCOMPARE(finished.count(), 1);
    // Being handed on does not close a job: the late result still arrives through finished. The
    // error is made without a message, so the expected text has to come from its category and
    // code.
    emit m_build->addedBuildEnded(building.id, AbstractError(404, "HttpError", "www,1"));
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(4).toString(), QString("HTTP Error 404"));
    // Twice the limit passes, showing that a job is handed on once and not at every interval.
    QTest::qWait(100);
    QCOMPARE(handedOn.count(), 2);
}

void TstUiIncomingProcessor::jobsOnOneUrlWaitForOneAnswer()
{
    const auto first = job("https://video.example/v", 1, 4);
    const auto second = job("https://video.example/v", 1, 4);
    m_processor->process(first);
    m_processor->process(second);
    // Each job asks for itself, even though the URL is the same.
    QCOMPARE(m_build->checked.size(), 2);
    // A single answer releases both waiting jobs in the order they came in, with the same module
    // for each.
    emit m_build->acceptableUrl("https://video.example/v", true, {"m"}, {""}, {4}, false);
    QCOMPARE(m_build->created.size(), 2);
    QCOMPARE(m_build->created.at(0).id, first.id);
    QCOMPARE(m_build->created.at(1).id, second.id);
    QCOMPARE(m_build->created.at(1).moduleUid, QString("m"));
    QCOMPARE(m_build->addCalls, (QList<QPair<qint64, bool>>{{first.id, false}, {second.id, false}}));
}

void TstUiIncomingProcessor::failuresAndAborts()
{
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    // The first two jobs are built silently and the third goes to the dialog, so failures and an
    // abort are seen on both paths.
    const auto a = job("https://example.com/1", 1), b = job("https://example.com/2", 1), c = job("https://example.com/3", 0);
    for (const auto& j : {a, b, c})
        m_processor->process(j);
    // An error with code 0 and no text must still give the sender some text, because an empty one
    // would read as success.
    emit m_build->failed_nonQml(a.id, AbstractError(0, "", ""), true);
    const AbstractError real(3, "QtNetworkError", "test,1");
    emit m_build->failed_nonQml(b.id, real, true);
    emit m_build->aborted(c.id, AbstractDownloadsUi::AbortedByAlreadyExists);
    // Signals about an id the processor does not know are ignored, so the count below stays at
    // three.
    emit m_build->failed_nonQml(999, real, true); // no such job
    QCOMPARE(finished.count(), 3);
    QCOMPARE(finished.at(0).at(4).toString(), QString("Unexpected error"));
    QVERIFY(!finished.at(0).at(1).toBool() && !finished.at(0).at(2).toBool());
    QCOMPARE(finished.at(1).at(4).toString(), AppAbstractErrorToString().toString(real, true));
    QVERIFY(!finished.at(1).at(4).toString().isEmpty());
    QVERIFY(finished.at(2).at(2).toBool());
    // Fixes the number behind AbortedByAlreadyExists, so changing the enum's values would fail
    // here.
    QCOMPARE(finished.at(2).at(3).value<int>(), 2);
    QVERIFY(!finished.at(2).at(5).toBool()); // it went to the dialog
    QCOMPARE(m_processor->requestsInProgress(), 0);
}

void TstUiIncomingProcessor::remoteControlLinkIsNeverReported()
{
    TestLogCapture log;
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    QSignalSpy handedOn(m_processor.data(), &AbstractIncomingDownloadsProcessor::handedOn);
    // Silent mode would build an ordinary download with flags 0. The program's own link must go to
    // the URL handler all the same.
    m_processor->setSilentMode(true);
    const auto link = job("vlt://remote_control?id=peer7&password=s3cr3tPw", 0);
    m_processor->process(link);
    // Its sender waits for no answer.
    QCOMPARE(handedOn.count(), 1);
    QCOMPARE(handedOn.first().first().toLongLong(), link.id);
    QCOMPARE(m_urlCalls->urls.size(), 1);
    // The handler needs the whole query, password included, while the log checks at the end make
    // sure that none of it is written out.
    QCOMPARE(m_urlCalls->urls.first().query(), QString("id=peer7&password=s3cr3tPw"));
    QVERIFY(!m_keeper->hasRequests());
    QVERIFY(m_build->created.isEmpty());
    // The link is not kept as an open job, so nothing remains to be answered for it.
    QCOMPARE(m_processor->requestsInProgress(), 0);
    // Not the program's own link: another host, or one of two downloads.
    const auto otherHost = job("vlt://remote-control?id=1", 0);
    m_processor->process(otherHost);
    auto two = job("vlt://remote_control?id=2", 0);
    // A second entry is enough to make the request an ordinary one, even with the program's link
    // as its first.
    two.request.downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create());
    m_processor->process(two);
    QCOMPARE(m_urlCalls->urls.size(), 1);
    QCOMPARE(m_processor->requestsInProgress(), 2);
    QCOMPARE(finished.count(), 0);
    // Waits for the notice to show up in the log first. Without it, the checks below for absent
    // text would also pass on a log that is still empty.
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("is a call of the program"), 2000);
    QVERIFY(!log.text().contains("s3cr3tPw"));
    QVERIFY(!log.text().contains("remote_control"));
}

void TstUiIncomingProcessor::silentModeSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("silent");
    QTest::newRow("1") << "1" << true;
    // Any number other than 0 turns the mode on, while text that is not a number counts as off.
    QTest::newRow("7") << "7" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("yes") << "yes" << false;
}

void TstUiIncomingProcessor::silentModeSetting()
{
    QFETCH(QString, value);
    QFETCH(bool, silent);
    const QString name = AppSettings::settingName(AppSettings::SilentModeForNewDownloads);
    // Fixes the key under which the setting is looked up, since the value is set and read by this
    // name.
    QCOMPARE(name, QString("SilentModeForNewDownloads"));
    auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    settings->setDefaultValue(name, "0");
    settings->setValues({{name, value}});
    // Applies the stored value on construction and then follows the changes made through the
    // settings manager.
    UiFrontendIncomingDownloadsSettingsApply apply(settings, m_processor);
    QCOMPARE(m_processor->silentMode(), silent);
    settings->setValues({{name, silent ? "0" : "1"}});
    QCOMPARE(m_processor->silentMode(), !silent);
    // Back to the default of "0" set above, so the mode goes off whichever row is running.
    settings->resetToDefaults();
    QVERIFY(!m_processor->silentMode());
    // Puts the processor out of step with the setting, which is "0" at this point. If a change to
    // another setting applied this one again, the mode would drop back to off.
    m_processor->setSilentMode(true);
    settings->setValues({{"SomethingElse", "1"}});
    QVERIFY(m_processor->silentMode()); // other settings do not re-apply
}

void TstUiIncomingProcessor::requestWithoutDownloadsIsDropped_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("nullRecord");
    QTest::newRow("no downloads, asking") << 0 << false;
    QTest::newRow("no downloads, silent") << 1 << false;
    QTest::newRow("a record that did not convert") << 0 << true;
}

void TstUiIncomingProcessor::requestWithoutDownloadsIsDropped()
{
    QFETCH(int, flags);
    QFETCH(bool, nullRecord);
    TestLogCapture log;
    QSignalSpy finished(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished);
    AbstractNewDownloadsRequestJob j = nullRecord ? job("https://example.com/a.zip", flags) : m_processor->createJob();
    j.request.flags = flags;
    // The list then holds one good record followed by a null one, and the whole job is refused
    // instead of being carried out in part.
    if (nullRecord)
        j.request.downloads.append(nullptr);
    m_processor->process(j);
    QVERIFY(!m_keeper->hasRequests());
    QVERIFY(m_build->created.isEmpty());
    // The sender is answered within process() itself, although the job reaches neither the keeper
    // nor the build.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toLongLong(), j.id);
    QVERIFY(!finished.at(0).at(1).toBool());
    QVERIFY(!finished.at(0).at(2).toBool());
    QCOMPARE(finished.at(0).at(4).toString(), QString("The request names no download."));
    // Only the row with flags 1 is reported as silent, so a refused job still tells which way it
    // would have gone.
    QCOMPARE(finished.at(0).at(5).toBool(), flags == 1);
    QVERIFY(log.text().contains(QStringLiteral("[UiFrontendIncomingDownloadsProcessor]: WARNING: job %1 dropped").arg(j.id)));
}

void TstUiIncomingProcessor::keepsTheContract()
{
    // The check returns its finding as text. Comparing with an empty string, rather than testing
    // for emptiness, puts that text in the failure message.
    QCOMPARE(checkIncomingDownloadsProcessorContract(*m_processor), QString());
}

// Runs on a QCoreApplication, so no display is needed while timers and queued calls still work.
// The moc include below is required because classes with Q_OBJECT are declared in this source
// file.
QTEST_GUILESS_MAIN(TstUiIncomingProcessor)
#include "tst_uiincomingprocessor.moc"
