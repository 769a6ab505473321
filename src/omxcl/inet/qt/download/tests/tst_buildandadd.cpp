/*
 * Drives the build-and-add service through whole requests, from a job of URLs to stored download
 * records, and checks which signals it sends and in which order. A test calls create() with a job,
 * the service checks for duplicates and builds the download, and add() moves the result into the
 * infos keeper, after which the request is forgotten. Most tests work through one rig that wires
 * the service to its keepers, builder and check managers. Since add() or abort() may come at any
 * stage, many tests hold the fake download's query or leave a merge question open to stop a
 * request at a chosen point. Settings such as the held query must be in place before create(),
 * because the fake download is configured while it is being made.
 */
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadsalreadyexistslatecheckmanager.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/addedbatchwatch.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "managerrig.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <thread>

namespace {

using BnaDownloadPtr = QSharedPointer<AbstractDownload>;

// Answers every merge question the way the test set, or leaves it open.
class BnaChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
public:
    // Pairs of new id and existing id, in the order the questions came. Tests read it to learn
    // whether a check has asked yet.
    QList<QPair<qint64, qint64>> asked;
    // Records the question and sends no answer, so the check stays open until the test emits
    // choosen itself or calls justAdd().
    void choose(qint64 newId, qint64 existingId, AbstractDownloadMergeTaskOptions, AbstractDownloadMergeTaskOptions) override
    {
        asked.append({newId, existingId});
    }
    void abortChoose(qint64, qint64) override {}
    // Answers the latest question with "add the new one, merge nothing". At least one question
    // must have been asked, since last() needs a non-empty list. The signal is emitted directly,
    // so what the answer sets off in this thread has run when the call returns.
    void justAdd()
    {
        AbstractDownloadMergeTaskOptions options;
        options.dontMergeJustAddNew = true;
        emit choosen(asked.last().first, asked.last().second, false, options);
    }
};

// A source of further downloads that hands out what the test queued.
class BnaSource : public AbstractNewDownloadsSource
{
    Q_OBJECT
public:
    QList<AbstractDownloadPersistentInfo> queued;
    // What hasMoreDownloads() reports. It is independent of the queue, so a test can end the
    // source while the queue is empty or still filled.
    bool more = true;
    // Empties the queue while returning it, so each queued entry is handed out once and a second
    // call without refilling gives an empty list.
    Downloads takeDownloads() override { return {std::exchange(queued, {})}; }
    bool hasMoreDownloads() override { return more; }
    // Finishes inside the call, so tests can compare the signal count right after asking, without
    // running the event loop.
    void retrieveMoreDownloads() override { emit finishedRetrievingMoreDownloads(); }
};

// Gives a download without a folder the test's temporary one, so that nothing is written
// elsewhere.
class BnaFolderTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    QString folder;
    // The result tells whether the record was changed: false leaves it as it came, true means the
    // destination was filled in.
    bool tune(qint64, AbstractDownloadPersistentInfo& info, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        // A folder that is already set must survive. Overwriting it would pull a download out of
        // the folder chosen for it earlier, such as the one a batch shares.
        if (info.destination.type == DdtFolder && !info.destination.path.isEmpty())
            return false;
        info.destination = {DdtFolder, folder, {}};
        return true;
    }
};

// Makes a new record for each call, so two entries with the same URL can still be edited apart.
QSharedPointer<AbstractDownloadPersistentInfo> bnaEntry(const QString& url)
{
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl(url);
    return info;
}

// Builds a job whose entries keep the order of the URLs. Invalid and repeated URLs are passed on
// untouched, because sorting them out is what some of the tests check.
AbstractNewDownloadsRequestJob bnaJob(qint64 id, const QStringList& urls, int flags = 0)
{
    AbstractNewDownloadsRequestJob job;
    job.id = id;
    for (const QString& url : urls)
        job.request.downloads.append(bnaEntry(url));
    job.request.flags = flags;
    return job;
}

// Build-and-add over the real keepers, downloads manager, final builder,
// creation and batch helpers and the real test, local-file and batch modules.
struct BnaRig
{
    // The order matters: the tuner, the URL filter, the configure hook and the create helper are
    // set before rig.start(), and the service comes last because it takes nearly everything made
    // before it.
    BnaRig() : rig({"downloadsprobe", "downloadslocal", "downloadsgroup"})
    {
        tuner->folder = tmp.path();
        rig.builder->setPreBuildTuner(tuner);
        rig.fakeModule->urls = [](const QUrl& url) { return url.scheme() == QLatin1String("fake"); };
        // Runs for each fake download while it is being made. It copies holdQuery at that moment,
        // so changing the flag later does not affect downloads that exist, and the test's own hook
        // runs last and can override it.
        rig.configure = [this](BuildingFakeDownload& d) {
            fakes.append(&d);
            d.holdQuery = holdQuery;
            if (configureFake)
                configureFake(d);
        };
        // Shares the id counter with the service below, so ids come from one sequence and cannot
        // collide between the two.
        rig.createHelper = QSharedPointer<AbstractDownloadsCreateHelper>::create(counter, rig.tools, nullptr);
        rig.start();
        postBuild = QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics>::create(rig.builder, nullptr, nullptr,
                                                                                         nullptr, nullptr);
        topmost = QSharedPointer<AbstractDownloadsTopmostLogics>::create(rig.infos, rig.manager, nullptr, nullptr);
        // The test's chooser is put behind the united one, so merge questions end up in
        // chooser->asked.
        united->addChooser(chooser);
        merge = QSharedPointer<AbstractDownloadsMergeManager>::create(rig.infos, rig.manager, united, topmost, 0);
        checks = QSharedPointer<AbstractDownloadAlreadyExistsCheckManager>::create(
            QSharedPointer<AbstractDownloadAlreadyExistsChecker>::create(rig.infos, rig.runTime), merge, misc);
        // The service is not given this object. It works through the manager and the builder, and
        // the rig holds it so that it lives as long as the test.
        lateChecks = QSharedPointer<AbstractDownloadsAlreadyExistsLateCheckManager>::create(checks, rig.manager,
                                                                                           rig.builder);
        batch = QSharedPointer<BatchDownloadsHelper>::create(rig.infos);
        bna = QSharedPointer<AbstractDownloadBuildAndAdd>::create(counter, rig.createHelper, rig.builder, rig.manager,
                                                                  checks, batch, schedule, postBuild);
        // The spies are connected before any job exists, so signals sent from inside create() are
        // counted too.
        builtSpy = std::make_unique<QSignalSpy>(bna.data(), &AbstractDownloadBuildAndAdd::built);
        failedSpy = std::make_unique<QSignalSpy>(bna.data(), &AbstractDownloadBuildAndAdd::failed);
        addedSpy = std::make_unique<QSignalSpy>(bna.data(), &AbstractDownloadBuildAndAdd::added);
        abortedSpy = std::make_unique<QSignalSpy>(bna.data(), &AbstractDownloadBuildAndAdd::aborted);
        // Separate spies cannot tell which of two signals came first, so these two also append
        // their names to one shared list.
        QObject::connect(bna.data(), &AbstractDownloadBuildAndAdd::built, [this](qint64) { events.append("built"); });
        QObject::connect(bna.data(), &AbstractDownloadBuildAndAdd::added, [this](qint64, bool) { events.append("added"); });
    }
    // The stored record of an existing download with the GUID "g".
    void storeDuplicateTarget(qint64 id)
    {
        AbstractDownloadPersistentInfo info = ManagerRig::record(0x1);
        // Tests give the same GUID value to a new entry or to a build's result to make it a
        // duplicate of this record.
        info.rarelySet.edit().guid = {1, 1, "g"};
        rig.infos->add(id, info);
    }
    // The error is the second argument of failed, after the request's id. The index must be below
    // failedSpy->count().
    AbstractError failure(int i = 0) const { return failedSpy->at(i).at(1).value<AbstractError>(); }
    quint64 storedFlags(qint64 id) const { return rig.infos->info(id).flags; }

    // Declared first and so destroyed last: the folder outlives the downloads and managers that
    // may still use it.
    QTemporaryDir tmp;
    ManagerRig rig;
    // True keeps a fake download's query open until the test calls finishQuery(), which holds the
    // request in its build stage.
    bool holdQuery = false;
    std::function<void(BuildingFakeDownload&)> configureFake;
    // Fake downloads in the order they were made. The pointers own nothing and are valid only as
    // long as the download lives elsewhere.
    QList<BuildingFakeDownload*> fakes;
    QSharedPointer<BnaFolderTuner> tuner = QSharedPointer<BnaFolderTuner>::create();
    // The first id drawn is 1000, far from the small ids the tests choose for jobs. A batch of two
    // under job 7 therefore has children 1000 and 1001.
    QSharedPointer<AbstractDownloadsCreateHelper::IdCounter> counter =
        QSharedPointer<AbstractDownloadsCreateHelper::IdCounter>::create(1000);
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> postBuild;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmost;
    QSharedPointer<BnaChooser> chooser = QSharedPointer<BnaChooser>::create();
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> united = QSharedPointer<UnitedDownloadsMergeOptionsChooser>::create();
    QSharedPointer<AbstractDownloadsMiscFlagsManager> misc = QSharedPointer<AbstractDownloadsMiscFlagsManager>::create();
    QSharedPointer<AbstractDownloadsMergeManager> merge;
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checks;
    QSharedPointer<AbstractDownloadsAlreadyExistsLateCheckManager> lateChecks;
    QSharedPointer<BatchDownloadsHelper> batch;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedule =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<AbstractDownloadBuildAndAdd> bna;
    // Pointers, because a spy needs the service, which exists only near the end of the
    // constructor.
    std::unique_ptr<QSignalSpy> builtSpy, failedSpy, addedSpy, abortedSpy;
    QStringList events;
};

} // namespace

// The tests share no state: each makes its own objects, so any of them can be run alone. Checks
// with QTRY_ run the event loop until the value is reached, while plain checks right after a call
// demand that the effect came within that call.
class TestBuildAndAdd : public QObject
{
    Q_OBJECT
private slots:
    // Signals carry these types, and a spy or a queued call needs them registered. The names are
    // written out because the first type is used here through an alias.
    void initTestCase()
    {
        qRegisterMetaType<BnaDownloadPtr>("QSharedPointer<AbstractDownload>");
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>(
            "QSharedPointer<CreatingDownloadAccompanyingInfo>");
    }

    // One URL: one download under the job's id, top-level, nothing drawn from the counter.
    void singleUrlTakesTheJobId()
    {
        BnaRig r;
        AbstractNewDownloadsRequestJob job = bnaJob(7, {"test://dsd/one.bin?size=10&from=2&to=1&interval=1"});
        // The value 0 must not be taken for a parent with id 0: the stored record is expected to
        // say -1, which stands for top-level.
        job.request.downloads.first()->parentDownloadId = 0; // as a map without the key reads
        r.bna->create(job);
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QCOMPARE(r.bna->downloadCount(7), 1);
        // Valid indexes run from 0 to downloadCount() - 1. With one download, both -1 and 1 are
        // outside and give null.
        QVERIFY(!r.bna->download(7, -1) && !r.bna->download(7, 1));
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 1);
        QCOMPARE(r.addedSpy->first().at(0).toLongLong(), qint64(7));
        QVERIFY(r.rig.infos->contains(7));
        QCOMPARE(r.rig.infos->info(7).parentDownloadId, qint64(-1));
        QCOMPARE(r.rig.infos->info(7).moduleUid, QStringLiteral("downloadsprobe"));
        // The single download took id 7 from the job, so the counter still stands at its start
        // value.
        QCOMPARE(r.counter->load(), qint64(1000));
        // Adding ends the request, so the service no longer knows any download under the id.
        QCOMPARE(r.bna->downloadCount(7), 0);
    }

    // Of the six entries one repeats the first, one has no scheme and one has a scheme that no
    // module takes. These three are dropped and counted, and the request goes on with the other
    // three.
    void ignoredEntriesAreCounted()
    {
        BnaRig r;
        AbstractNewDownloadsRequestJob job = bnaJob(
            7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/a.bin?size=1&from=2&to=1&interval=1", "dsd/no-scheme",
                "zzz://nobody/takes", "test://dsd/b.bin?size=1&from=2&to=1&interval=1"});
        // Same URL but other post data: the entry is a different download, so it must not be
        // dropped as a repeat of the first.
        job.request.downloads[2]->source.rarelySet.edit().postData = "other";
        job.request.flags = AbstractNewDownloadsRequest::Silent;
        r.bna->create(job);
        QTRY_COMPARE(r.builtSpy->count(), 1);
        // One count for each reason an entry was ignored. The third entry adds to none of them.
        QCOMPARE(r.bna->ignoredCounts(7), std::make_tuple(1, 1, 1));
        // Parent and three children: the first, the one with other post data, b.bin.
        QCOMPARE(r.bna->downloadCount(7), 4);
        // Index 0 is the parent, so children start at 1. Their ids follow the list's order without
        // gaps, which shows that ignored entries draw no id.
        QCOMPARE(r.bna->download(7, 1)->id(), qint64(1000));
        QCOMPARE(r.bna->download(7, 2)->id(), qint64(1001));
        QCOMPARE(r.bna->download(7, 3)->id(), qint64(1002));
    }

    // An empty list and a list of only invalid URLs give the same general error. When the URLs are
    // valid but no module takes them, the create helper's own error is passed on instead.
    void emptyRequestsFail_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::addRow("no entries") << QStringList{} << "GenericError" << 7;
        QTest::addRow("invalid only") << QStringList{"no-scheme", ""} << "GenericError" << 7;
        QTest::addRow("unsupported only") << QStringList{"zzz://a/b"} << "AbstractDownloadsCreateHelperError" << 1;
    }
    void emptyRequestsFail()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, category);
        QFETCH(int, code);
        BnaRig r;
        r.bna->create(bnaJob(7, urls));
        // The failure is reported from inside create(), so no event loop is needed before this
        // check.
        QCOMPARE(r.failedSpy->count(), 1);
        QCOMPARE(QString::fromStdString(r.failure().category), category);
        QCOMPARE(r.failure().code, code);
        QCOMPARE(r.bna->downloadCount(7), 0);
        // A request that failed leaves nothing behind: its counts read as zero even where entries
        // were ignored.
        QCOMPARE(r.bna->ignoredCounts(7), std::make_tuple(0, 0, 0));
    }

    // A job under an id that a download or a waiting request has is refused;
    // both stay as they are.
    void collidingJobIdsAreRefused()
    {
        BnaRig r;
        AbstractDownloadPersistentInfo kept = ManagerRig::record();
        kept.title = "kept";
        r.rig.infos->add(5, kept);
        // Id 5 belongs to a stored download. Building under it would end in overwriting that
        // record, so the job fails at once.
        r.bna->create(bnaJob(5, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1"}));
        QCOMPARE(r.failedSpy->count(), 1);
        QCOMPARE(r.failure().code, 7);
        QCOMPARE(r.rig.infos->info(5).title, QStringLiteral("kept"));

        // This request is built but not added, so id 6 is taken by a waiting request only and not
        // by a stored record.
        r.bna->create(bnaJob(6, {"test://dsd/first.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        r.bna->create(bnaJob(6, {"test://dsd/second.bin?size=1&from=2&to=1&interval=1"}));
        QCOMPARE(r.failedSpy->count(), 2);
        QCOMPARE(r.bna->download(6, 0)->info().source.url, QUrl("test://dsd/first.bin?size=1&from=2&to=1&interval=1"));
        // The refused second job must not have damaged the first, which can still be added with
        // its own URL.
        r.bna->add(6, false);
        QCOMPARE(r.rig.infos->info(6).source.url, QUrl("test://dsd/first.bin?size=1&from=2&to=1&interval=1"));
    }

    // Two URLs: a batch parent titled by the host in a folder no other uses,
    // children with consecutive counter ids inside it.
    void batchParentInAUniqueFolder()
    {
        BnaRig r;
        // Takes the name the batch would get from its host, which forces the numbered form "dsd
        // (1)" for both the folder and the title.
        QVERIFY(QDir(r.tmp.path()).mkdir("dsd"));
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/b.bin?size=1&from=2&to=1&interval=1"}));
        // Asked to add before the build: built comes first.
        r.bna->add(7, false);
        // add() was called before the build ended, so it is remembered and carried out once the
        // batch is built.
        QTRY_COMPARE(r.addedSpy->count(), 1);
        QCOMPARE(r.events, (QStringList{"built", "added"}));
        const AbstractDownloadPersistentInfo parent = r.rig.infos->info(7);
        QCOMPARE(parent.title, QStringLiteral("dsd (1)"));
        QCOMPARE(parent.moduleUid, BatchDownloadsHelper::ModuleUid);
        // The parent lists its children in the order of the URLs, and each child points back to
        // it. Both directions have to agree.
        QCOMPARE(parent.rarelySet->childrenDownloadsIds, (QList<qint64>{1000, 1001}));
        const QString folder = QDir(r.tmp.path()).filePath("dsd (1)");
        // Paths are cleaned before they are compared, so a trailing slash in a stored path does
        // not matter.
        QCOMPARE(QDir::cleanPath(parent.destination.path), folder);
        for (qint64 child : {1000, 1001}) {
            QCOMPARE(r.rig.infos->info(child).parentDownloadId, qint64(7));
            QCOMPARE(QDir::cleanPath(r.rig.infos->info(child).destination.path), folder);
        }
    }

    // One child left selected is added alone in the parent's place.
    void oneSelectedChildReplacesItsParent()
    {
        BnaRig r;
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/b.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        // Read before the add, because the request and its downloads cannot be asked for
        // afterwards.
        const QString parentFolder = r.bna->download(7, 0)->info().destination.path;
        // Index 1 is a.bin, the first child, which leaves b.bin as the only one selected.
        r.bna->markDownloadAsExcluded(7, 1, true);
        QVERIFY(r.bna->isDownloadMarkedAsExcluded(7, 1));
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 1);
        // The child is stored under the job's id 7, not under its counter id 1001, so whoever sent
        // the job finds the download under the id it knows.
        QCOMPARE(r.rig.infos->ids(), QList<qint64>{7});
        const AbstractDownloadPersistentInfo alone = r.rig.infos->info(7);
        QCOMPARE(alone.source.url, QUrl("test://dsd/b.bin?size=1&from=2&to=1&interval=1"));
        QCOMPARE(alone.parentDownloadId, qint64(-1));
        // The lone child keeps the folder made for the batch, although no batch is stored.
        QCOMPARE(alone.destination.path, parentFolder);
    }

    // With no child left there is nothing to add. The request fails at the add, not at the
    // marking, and is then gone together with its schedule record.
    void everyChildExcludedFails()
    {
        BnaRig r;
        // The dialog's schedule, given before the add, goes with the request.
        r.schedule->setRecord(7, {1, 60, 120});
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/b.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        // Indexes 1 and 2 are the two children. The parent at index 0 is not marked.
        r.bna->markDownloadAsExcluded(7, 1, true);
        r.bna->markDownloadAsExcluded(7, 2, true);
        r.bna->add(7, false);
        QCOMPARE(r.failedSpy->count(), 1);
        QCOMPARE(r.failure().code, 2);
        QCOMPARE(r.addedSpy->count(), 0);
        QVERIFY(r.rig.infos->ids().isEmpty());
        QCOMPARE(r.bna->downloadCount(7), 0);
        QVERIFY(!r.schedule->contains(7));
    }

    // Two inputs decide two flags. With neither input the children get 0x4. A schedule record
    // alone takes 0x4 away, since the schedule does the starting. Disallowing auto start sets
    // 0x20, but only without a schedule record, because a download kept stopped would defeat its
    // schedule.
    void autoStartChoices_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("dontAllowAutoStart");
        QTest::addColumn<bool>("childAutoStart");
        QTest::addColumn<bool>("keepStopped");
        QTest::addRow("plain") << false << false << true << false;
        QTest::addRow("schedule record") << true << false << false << false;
        QTest::addRow("schedule record, no auto start") << true << true << false << false;
        QTest::addRow("no auto start") << false << true << false << true;
    }
    void autoStartChoices()
    {
        QFETCH(bool, scheduled);
        QFETCH(bool, dontAllowAutoStart);
        QFETCH(bool, childAutoStart);
        QFETCH(bool, keepStopped);
        BnaRig r;
        // Given before the add, as the new-download dialog gives it.
        if (scheduled)
            r.schedule->setRecord(7, {1, 60, 120});
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1", "test://dsd/b.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        r.bna->add(7, dontAllowAutoStart);
        QCOMPARE(r.addedSpy->count(), 1);
        // Adding keeps the schedule record, unlike a request that fails or is aborted.
        QCOMPARE(r.schedule->contains(7), scheduled);
        // Id 7 is the parent, 1000 and 1001 are its children. The keep-stopped flag must agree on
        // all three.
        for (qint64 id : {7, 1000, 1001}) {
            const quint64 flags = r.storedFlags(id);
            QCOMPARE(bool(flags & 0x20), keepStopped);
            // Only children may carry 0x4; the parent stays without it in each row.
            if (id != 7)
                QCOMPARE(bool(flags & 0x4), childAutoStart);
            else
                QVERIFY(!(flags & 0x4));
        }
    }

    // Duplicates whose files are missing are removed when the new download is added.
    void renewedDownloadsAreRemovedFirst()
    {
        BnaRig r;
        r.storeDuplicateTarget(3);
        AbstractDownloadRunTimeInfo missing;
        missing.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles;
        // Marks the files of download 3 as missing, which the checker reads from the run-time
        // infos and not from the stored record.
        r.rig.runTime->setInfo(3, missing);
        // A match whose files are missing then raises no merge question and is treated as
        // something to be renewed.
        r.checks->setIgnoreDownloadsWithMissingFiles(true);
        AbstractNewDownloadsRequestJob job = bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1"});
        job.request.downloads.first()->rarelySet.edit().guid = {1, 1, "g"};
        r.bna->create(job);
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QVERIFY(r.chooser->asked.isEmpty());
        // Still there after the build: the request may yet be aborted, and then the old download
        // must not have been lost.
        QVERIFY(r.rig.infos->contains(3));
        r.bna->add(7, false);
        QTRY_VERIFY(!r.rig.infos->contains(3));
        QVERIFY(r.rig.infos->contains(7));
    }

    // With a window, the adds of several jobs reach the manager together: one
    // write of all their records, each announced only once it is written; an
    // add within the window of the last write waits for its end, an aborted
    // one never comes, and what is queued at the end is not dropped.
    void addsWithinTheWindowShareOneWrite()
    {
        BnaRig r;
        // The window is long compared with the waits below, so adds made shortly after a write
        // fall inside it.
        r.bna->setAddBatchWindowMs(3000);
        const QList<qint64> jobs{7, 8, 9, 10, 11, 12};
        for (const qint64 job : jobs)
            r.bna->create(bnaJob(job, {QStringLiteral("test://dsd/%1.bin?size=10&from=2&to=1&interval=1").arg(job)}));
        QTRY_COMPARE(r.builtSpy->count(), int(jobs.size()));
        QHash<qint64, bool> writtenWhenAnnounced;
        QObject::connect(r.bna.data(), &AbstractDownloadBuildAndAdd::added, [&](qint64 id, bool) {
            // Looks into the serializer at the moment of the signal. A record announced before it
            // was written would be noted as false.
            writtenWhenAnnounced.insert(id, r.rig.serializer->stored.contains(id));
        });
        // Saves made so far are skipped in the comparisons, so only those caused by the adds
        // count.
        const qsizetype savesBefore = r.rig.serializer->saves.size();

        // The first after a quiet spell: at the next turn of the event loop.
        r.bna->add(7, false);
        // Id 8 is added twice with different choices. It must appear once in the write, and the
        // flags checked below show that the second choice replaced the first.
        r.bna->add(8, false);
        r.bna->add(8, true); // the later choice holds
        QCOMPARE(r.addedSpy->count(), 0);
        QTRY_COMPARE(r.addedSpy->count(), 2);
        // Exactly one save holding both ids, not one for each add.
        QCOMPARE(r.rig.serializer->saves.mid(savesBefore), (QList<QList<qint64>>{{7, 8}}));
        QVERIFY(r.storedFlags(8) & 0x20);
        QVERIFY(!(r.storedFlags(7) & 0x20));

        // Within the window: across turns, they wait and share the next write.
        r.bna->add(9, false);
        // Lets a turn of the event loop pass. An add after a quiet spell would be written here,
        // but this one has to wait for the window.
        QCoreApplication::processEvents();
        r.bna->add(10, false);
        r.bna->add(11, false);
        // Takes 11 out while it waits, so the next write is {9, 10} and 11 is reported as aborted
        // and never as added.
        r.bna->abort(11, AbortedByUser);
        // 200 ms is well inside the 3000 ms window, so the count must still be 2.
        QTest::qWait(200);
        QCOMPARE(r.addedSpy->count(), 2);
        // The longer timeout leaves room for the rest of the window plus the write.
        QTRY_COMPARE_WITH_TIMEOUT(r.addedSpy->count(), 4, 10000);
        QCOMPARE(r.rig.serializer->saves.mid(savesBefore + 1), (QList<QList<qint64>>{{9, 10}}));
        QCOMPARE(r.abortedSpy->count(), 1);
        QVERIFY(!r.rig.infos->contains(11));

        r.bna->add(12, false);
        // Destroying the service must write what is still queued. Download 12 was added moments
        // before, inside the window of the last write.
        r.bna.reset();
        QVERIFY(r.rig.serializer->stored.contains(12));
        // Covers the five added downloads: 12 was announced too, after its write, while 11 is
        // absent.
        QCOMPARE(writtenWhenAnnounced, (QHash<qint64, bool>{{7, true}, {8, true}, {9, true}, {10, true}, {12, true}}));
    }

    // add() during the first check runs when the check ends, during the build.
    void addDuringTheFirstCheck()
    {
        BnaRig r;
        r.holdQuery = true;
        r.storeDuplicateTarget(3);
        AbstractNewDownloadsRequestJob job = bnaJob(7, {"fake://one"});
        // The entry has the GUID of download 3 from the start, so the very first check finds the
        // match, before any build.
        job.request.downloads.first()->rarelySet.edit().guid = {1, 1, "g"};
        r.bna->create(job);
        QCOMPARE(r.chooser->asked, (QList<QPair<qint64, qint64>>{{7, 3}}));
        // The question is still open, so the add is only remembered.
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 0);
        r.chooser->justAdd();
        // Answering runs the waiting add in the same call. The download is stored while its query
        // is still held, so it is added and building at once.
        QCOMPARE(r.addedSpy->count(), 1);
        QVERIFY(r.rig.builder->isBuilding(7));
        QVERIFY(r.rig.infos->contains(7));
        // The build's result goes to the downloads manager, and the late check starts it.
        r.fakes.last()->finishQuery();
        QTRY_VERIFY(r.fakes.last()->commands.contains(AdcStart));
        // No built signal for a request that was already added, as nobody is waiting to be shown
        // the result.
        QCOMPARE(r.builtSpy->count(), 0);
        QCOMPARE(r.failedSpy->count(), 0);
    }

    void addDuringTheBuild()
    {
        BnaRig r;
        r.holdQuery = true;
        r.bna->create(bnaJob(7, {"fake://one"}));
        // Without a duplicate the first check ends inside create(), so the build is already
        // running here.
        QVERIFY(r.rig.builder->isBuilding(7));
        QVERIFY(!r.bna->infoManager(7, 0));
        // While the request is open the query may ask the user things. The add switches that off,
        // since the request is then no longer shown.
        QVERIFY(r.fakes.last()->interactive());
        r.bna->add(7, true);
        QVERIFY(!r.fakes.last()->interactive());
        QCOMPARE(r.addedSpy->count(), 1);
        QVERIFY(r.storedFlags(7) & 0x20);
        r.fakes.last()->finishQuery();
        // Gives the late check time to act, so that the missing start command below means
        // something.
        QTest::qWait(50);
        QCOMPARE(r.builtSpy->count(), 0);
        // Kept stopped: the late check does not start it.
        QVERIFY(!r.fakes.last()->commands.contains(AdcStart));
    }

    // Every add is followed by the end of its build: at once when the build
    // had ended, else when the query of the added download ends.
    void addedBuildEndedFollowsEveryAdd_data()
    {
        QTest::addColumn<bool>("addWhileBuilding");
        QTest::addColumn<int>("queryError");
        QTest::newRow("added once built") << false << 0;
        QTest::newRow("added while built, built") << true << 0;
        QTest::newRow("added while built, failed") << true << 404;
    }
    void addedBuildEndedFollowsEveryAdd()
    {
        QFETCH(bool, addWhileBuilding);
        QFETCH(int, queryError);
        BnaRig r;
        r.holdQuery = true;
        // The error is copied into the hook because the fake download applies it later, when its
        // query ends.
        r.configureFake = [queryError](BuildingFakeDownload& d) {
            if (queryError)
                d.queryError = AbstractError(queryError, "HttpError", "test,1");
        };
        QSignalSpy ended(r.bna.data(), &AbstractDownloadBuildAndAdd::addedBuildEnded);
        r.bna->create(bnaJob(7, {"fake://one"}));
        if (!addWhileBuilding) {
            r.fakes.last()->finishQuery();
            QTRY_COMPARE(r.builtSpy->count(), 1);
        }
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 1);
        // For a download added once built, the end is reported within add(). For one still
        // building, the report waits for finishQuery().
        QCOMPARE(ended.count(), addWhileBuilding ? 0 : 1);
        if (addWhileBuilding) {
            r.fakes.last()->finishQuery();
            QTRY_COMPARE(ended.count(), 1);
        }
        QCOMPARE(ended.first().at(0).toLongLong(), qint64(7));
        QCOMPARE(ended.first().at(1).value<AbstractError>().code, queryError);
        // The request was added: its build's end is not a failure of the request.
        QCOMPARE(r.failedSpy->count(), 0);
        QVERIFY(r.rig.infos->contains(7));
        // Leaves time for a second signal, which must not come: the end is reported once.
        QTest::qWait(20);
        QCOMPARE(ended.count(), 1);
    }

    // A silent list's sender hears of its links' own runs: the end waits for each to fail,
    // finish or take bytes, and carries the first failure in the list's order.
    void silentListsBuildEndsWithItsDownloadsRuns()
    {
        BnaRig r;
        QSignalSpy ended(r.bna.data(), &AbstractDownloadBuildAndAdd::addedBuildEnded);
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1",
                                 "test://dsd/b.bin?size=1&from=2&to=1&interval=1",
                                 "test://dsd/c.bin?size=1&from=2&to=1&interval=1"},
                             AbstractNewDownloadsRequest::Silent));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        // Taken before the add, because the service gives out no downloads of a request that was
        // added.
        const QList<BnaDownloadPtr> links = {r.bna->download(7, 1), r.bna->download(7, 2), r.bna->download(7, 3)};
        r.bna->add(7, true);
        QCOMPARE(r.addedSpy->count(), 1);
        // Imitates a failed run: sets only the last-error field of the download and then signals
        // the change, which is what makes the watcher look.
        const auto failWith = [](const BnaDownloadPtr& d, int code) {
            AbstractDownloadPersistentInfo info = d->info();
            info.setLastError(AbstractError(code, "HttpError", "test,1"));
            QVERIFY(d->updateInfoFields(info, AbstractDownloadPersistentInfo::LastError, BfumSet));
            emit d->changed(true); // as a run tells its record's change
        };
        // The third link fails first and the second after it. The result must follow the list and
        // not the clock, so 410 from the second link wins over 404 from the third.
        failWith(links.at(2), 404);
        failWith(links.at(1), 410);
        QTest::qWait(20);
        // The first link has neither failed nor finished, so the list has not ended although two
        // failures are known.
        QCOMPARE(ended.count(), 0);
        AbstractDownloadPersistentInfo done = links.at(0)->info();
        done.setFinished(true, true);
        QVERIFY(links.at(0)->updateInfoFields(done, AbstractDownloadPersistentInfo::Flags, BfumSet));
        emit links.at(0)->changed(true);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toLongLong(), qint64(7));
        // The finished first link has no error, so the first failure in list order is the second
        // link's.
        QCOMPARE(ended.first().at(1).value<AbstractError>().code, 410);
        QCOMPARE(r.failedSpy->count(), 0);
    }

    // A long list's watch reads only the link that changed, and only until it settled: each
    // link is read a few times however long the list is.
    void silentListsWatchReadsEachChangedLinkOnly()
    {
        // Two sizes ten times apart: reading the whole list at each change would make the count
        // grow with the square of the length.
        for (const int links : {200, 2000}) {
            QList<QSharedPointer<AbstractDownload>> downloads;
            QList<BuildingFakeDownload*> fakes;
            // Runs up to and including links, because index 0 is the list's own download and the
            // links follow from 1.
            for (int i = 0; i <= links; ++i) {
                auto* d = new BuildingFakeDownload(100 + i);
                fakes.append(d);
                // The shared pointers own the fakes. The raw list beside them is only for reaching
                // fields the base class lacks.
                downloads.append(QSharedPointer<AbstractDownload>(d));
            }
            AddedBatchWatch watch(100, downloads, 60000);
            QSignalSpy settled(&watch, &AddedBatchWatch::settled);
            watch.start();
            for (int i = 1; i <= links; ++i) {
                for (int change = 0; change < 3; ++change)
                    emit fakes.at(i)->changed(true); // a run's changes before its first bytes
                fakes.at(i)->record.setFinished(true, true);
                emit fakes.at(i)->changed(true);
                emit fakes.at(i)->changed(true); // after it settled
                // Only the last link's finish settles the watch, and the extra change after it
                // must not settle it again.
                QCOMPARE(settled.count(), i == links ? 1 : 0);
            }
            // Five reads a link: three changes, the finishing one and one more. The change after
            // the finish adds none. That makes 1000 reads for 200 links and 10000 for 2000.
            QCOMPARE(watch.reads(), qint64(links) * 5);
            QCOMPARE(settled.first().at(1).value<AbstractError>().code, 0);
        }
    }

    // A build that fails while its add waits in the batch window: the add
    // takes it with its error, as an add made before the end would have.
    void failedBuildWithItsAddQueuedIsAdded()
    {
        BnaRig r;
        r.holdQuery = true;
        r.configureFake = [](BuildingFakeDownload& d) { d.queryError = AbstractError(404, "HttpError", "test,1"); };
        r.bna->setAddBatchWindowMs(3000);
        QSignalSpy ended(r.bna.data(), &AbstractDownloadBuildAndAdd::addedBuildEnded);
        r.bna->create(bnaJob(6, {"fake://six"}));
        r.bna->create(bnaJob(7, {"fake://seven"}));
        QCOMPARE(r.fakes.size(), 2);
        // The first add is written soon and opens the window, which is what makes the add of 7
        // wait.
        r.bna->add(6, false);
        QTRY_COMPARE(r.addedSpy->count(), 1);
        r.bna->add(7, false); // waits for the window
        // Index 1 is the fake of job 7. Its build now fails while its add is still queued.
        r.fakes.at(1)->finishQuery();
        QTRY_VERIFY(!r.rig.builder->isBuilding(7));
        QCoreApplication::processEvents();
        // The failure must not end the request, since an add for it is already pending.
        QCOMPARE(r.failedSpy->count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.addedSpy->count(), 2, 10000);
        QVERIFY(r.rig.infos->contains(7));
        // Searches the signals for the one of id 7, so the test does not depend on what was
        // reported for id 6 or when.
        QTRY_VERIFY(std::any_of(ended.cbegin(), ended.cend(), [](const QList<QVariant>& e) {
            return e.at(0).toLongLong() == 7 && e.at(1).value<AbstractError>().code == 404;
        }));
        QCOMPARE(r.failedSpy->count(), 0);
    }

    // A build that fails inside create() (the name does not resolve): the add
    // asked for right after it still takes the download, with its error; with
    // no add the request fails.
    void failedInsideCreate_data()
    {
        QTest::addColumn<bool>("addAfterCreate");
        QTest::newRow("added") << true;
        QTest::newRow("not added") << false;
    }
    void failedInsideCreate()
    {
        QFETCH(bool, addAfterCreate);
        BnaRig r;
        r.configureFake = [](BuildingFakeDownload& d) {
            // The query ends while create() is still running, so the caller has no chance to add
            // before the failure.
            d.endQueryAtOnce = true;
            d.queryError = AbstractError(3, "QtNetworkError", "test,1");
        };
        QSignalSpy ended(r.bna.data(), &AbstractDownloadBuildAndAdd::addedBuildEnded);
        r.bna->create(bnaJob(7, {"fake://unresolved"}));
        QVERIFY(!r.rig.builder->isBuilding(7));
        if (addAfterCreate)
            r.bna->add(7, false);
        // Gives the failure time to be reported. It has to come after create() returns, or an add
        // made right behind it would be too late.
        QTest::qWait(50);
        QCOMPARE(r.failedSpy->count(), addAfterCreate ? 0 : 1);
        QCOMPARE(r.addedSpy->count(), addAfterCreate ? 1 : 0);
        QCOMPARE(r.rig.infos->contains(7), addAfterCreate);
        if (addAfterCreate) {
            QCOMPARE(ended.count(), 1);
            QCOMPARE(ended.first().at(1).value<AbstractError>().code, 3);
        } else {
            QCOMPARE(r.failure().code, 3);
        }
    }

    // add() during the second check waits for it: built, then added.
    void addDuringTheRecheck()
    {
        BnaRig r;
        r.holdQuery = true;
        r.storeDuplicateTarget(3);
        r.bna->create(bnaJob(7, {"fake://one"}));
        // The entry has no GUID yet, so the first check finds no match and the build begins.
        QVERIFY(r.chooser->asked.isEmpty());
        // The build finds the GUID of download 3.
        r.fakes.last()->record.rarelySet.edit().guid = {1, 1, "g"};
        // The end of the query starts a second check with the record the build produced, and that
        // one finds download 3.
        r.fakes.last()->finishQuery();
        QTRY_COMPARE(r.chooser->asked.size(), 1);
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 0);
        r.chooser->justAdd();
        // Both signals come within the answer: the open check held back built as well as the add.
        QCOMPARE(r.events, (QStringList{"built", "added"}));
        QVERIFY(r.rig.infos->contains(7));
    }

    void existingAfterTheBuildAborts()
    {
        BnaRig r;
        r.holdQuery = true;
        r.storeDuplicateTarget(3);
        r.bna->create(bnaJob(7, {"fake://one"}));
        r.fakes.last()->record.rarelySet.edit().guid = {1, 1, "g"};
        r.fakes.last()->finishQuery();
        QTRY_COMPARE(r.chooser->asked.size(), 1);
        // Default options do not ask to add the new download anyway, so this answer settles for
        // the existing one.
        AbstractDownloadMergeTaskOptions merge;
        emit r.chooser->choosen(7, 3, false, merge);
        QCOMPARE(r.abortedSpy->count(), 1);
        // The reason lets the sender tell this end from an abort by the user.
        QCOMPARE(r.abortedSpy->first().at(1).value<AbstractDownloadAbortReason>(), AbortedByAlreadyExists);
        QCOMPARE(r.bna->downloadCount(7), 0);
        QVERIFY(!r.rig.infos->contains(7));
    }

    // What the user interface sees of a request before and after it is built.
    void userInterfaceObjects()
    {
        BnaRig r;
        r.holdQuery = true;
        auto selector = QSharedPointer<AbstractDownloadResourceVersionSelector>::create();
        r.configureFake = [&](BuildingFakeDownload& d) { d.selector = selector; };
        AbstractNewDownloadsRequestJob job = bnaJob(7, {"fake://one"});
        // Sets all option bits, so that the checks below depend on the index and not on which
        // options are supported.
        job.request.downloads.first()->supportedOptions = ~quint64(0);
        r.bna->create(job);
        QVERIFY(!r.bna->infoManager(7, 0));
        // Null during the build although the fake has a selector from the start: the objects for
        // the user interface are given out only once the request is built.
        QVERIFY(!r.bna->resourceVersionSelector(7, 0));
        r.fakes.last()->finishQuery();
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QCOMPARE(r.bna->resourceVersionSelector(7, 0), selector);
        const QSharedPointer<AbstractDownloadPersistentInfoManager> manager = r.bna->infoManager(7, 0);
        QVERIFY(manager && manager->changer());
        QCOMPARE(manager->id(), qint64(7));

        // Options reach the download only for an index inside the request.
        r.bna->setDownloadOption(7, -1, 1, "minus");
        r.bna->setDownloadOption(7, 1, 1, "count");
        QVERIFY(!r.fakes.last()->option(1).isValid());
        r.bna->setDownloadOption(7, 0, 1, "zero");
        QCOMPARE(r.fakes.last()->option(1).toString(), QStringLiteral("zero"));

        // Only the field named in the mask is taken from this otherwise empty record, so the URL
        // and the rest stay as they are.
        AbstractDownloadPersistentInfo edit;
        edit.title = QStringLiteral("edited");
        manager->changer()->updateWith(edit, AbstractDownloadPersistentInfo::Title);
        // The edit must show in the manager's copy as well as in the download, and the add then
        // stores it.
        QCOMPARE(manager->infoRef().info()->title, QStringLiteral("edited"));
        QCOMPARE(r.fakes.last()->info().title, QStringLiteral("edited"));
        r.bna->add(7, false);
        QCOMPARE(r.rig.infos->info(7).title, QStringLiteral("edited"));
    }

    // A user interface in another thread may hold the last references to a
    // built download's objects, while the download changes the record through
    // them in the engine's thread: they end in the engine's thread.
    void userInterfaceObjectsEndInTheEnginesThread()
    {
        BnaRig r;
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QSharedPointer<AbstractDownloadPersistentInfoManager> manager = r.bna->infoManager(7, 0);
        QVERIFY(manager && manager->changer());
        QHash<QByteArray, QThread*> endedIn;
        // Uses a direct connection so that the slot runs in whichever thread destroys the object.
        // A queued one would run in the receiver's thread and hide a wrong one.
        const auto noteEnd = [&endedIn](QObject* object, const QByteArray& name) {
            QObject::connect(object, &QObject::destroyed, object,
                             [&endedIn, name] { endedIn.insert(name, QThread::currentThread()); },
                             Qt::DirectConnection);
        };
        noteEnd(manager.data(), "manager");
        noteEnd(manager->changer().data(), "changer");
        // Ends the request, so the service gives up its references and the test's pointer can be
        // the last.
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 1);
        // The pointer is moved into the thread, so the last reference is dropped there and not
        // here.
        std::thread window([held = std::move(manager)]() mutable { held.reset(); });
        window.join();
        // The objects are handed back to this thread to be deleted, which needs its event loop to
        // run.
        QTRY_COMPARE(endedIn.size(), 2);
        // Compared, not printed: the window's thread is gone.
        QVERIFY(endedIn.value("manager") == QThread::currentThread());
        QVERIFY(endedIn.value("changer") == QThread::currentThread());
    }

    // A silent list's children get their dialog objects only when one is read,
    // from any thread, and then the same ones as a shown list's.
    void silentListsMakeChildrenObjectsWhenRead_data()
    {
        // Four links and their parent make five downloads. A shown list makes objects for all five
        // when built, a silent one only for index 0.
        QTest::addColumn<bool>("silent");
        QTest::addColumn<qint64>("madeAtBuild");
        QTest::newRow("shown") << false << qint64(5);
        QTest::newRow("silent") << true << qint64(1);
    }
    void silentListsMakeChildrenObjectsWhenRead()
    {
        QFETCH(bool, silent);
        QFETCH(qint64, madeAtBuild);
        BnaRig r;
        QStringList urls;
        for (int i = 0; i < 4; ++i)
            urls << QStringLiteral("test://dsd/%1.bin?size=1&from=2&to=1&interval=1").arg(i);
        r.bna->create(bnaJob(7, urls, silent ? AbstractNewDownloadsRequest::Silent : 0));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QCOMPARE(r.bna->uiObjectsMadeCount(), madeAtBuild);
        // Gives the first object and the number of downloads without making objects for the rest,
        // as the unchanged count below shows.
        const auto [first, count] = r.bna->firstInfoManagerAndCount(7);
        QVERIFY(first && first == r.bna->infoManager(7, 0));
        QCOMPARE(count, 5);
        QCOMPARE(r.bna->uiObjectsMadeCount(), madeAtBuild);

        // Read from the window's thread: made in the engine's, once.
        QSharedPointer<AbstractDownloadPersistentInfoManager> fromThread;
        // The object is made in the service's thread while the caller waits, so this thread has to
        // run its event loop before it joins. Joining first would leave both waiting for each
        // other.
        std::thread window([&] { fromThread = r.bna->infoManager(7, 2); });
        QTRY_VERIFY(fromThread);
        window.join();
        // A second read gives the same object, so edits through either reference meet in one
        // place.
        QCOMPARE(fromThread, r.bna->infoManager(7, 2));
        QVERIFY(fromThread->thread() == r.bna->thread() && fromThread->changer()->thread() == r.bna->thread());
        QCOMPARE(fromThread->id(), r.bna->download(7, 2)->id());
        QCOMPARE(fromThread->infoRef().info()->source.url, r.bna->download(7, 2)->info().source.url);
        // For the silent list that is index 0 and the one just read; the shown list had its five
        // already.
        QCOMPARE(r.bna->uiObjectsMadeCount(), qint64(silent ? 2 : 5));

        // Asking for the whole list makes the objects that are still missing and keeps those that
        // exist.
        const auto all = r.bna->infoManagers(7);
        QCOMPARE(all.size(), 5);
        QVERIFY(std::all_of(all.cbegin(), all.cend(), [](const auto& m) { return m && m->changer(); }));
        QCOMPARE(all.at(2), fromThread);
        QCOMPARE(r.bna->uiObjectsMadeCount(), qint64(5));

        // A change through a late object reaches the added download.
        AbstractDownloadPersistentInfo edit;
        edit.title = QStringLiteral("edited");
        all.at(3)->changer()->updateWith(edit, AbstractDownloadPersistentInfo::Title);
        // Read before the add, after which the record is looked up by id in the keeper.
        const qint64 childId = all.at(3)->id();
        r.bna->add(7, true);
        QCOMPARE(r.addedSpy->count(), 1);
        QCOMPARE(r.rig.infos->info(childId).title, QStringLiteral("edited"));
    }

    // A silent list added before it is built never makes its children's objects.
    void silentListAddedEarlyMakesOnlyTheFirstsObjects()
    {
        BnaRig r;
        QStringList urls;
        for (int i = 0; i < 50; ++i)
            urls << QStringLiteral("test://dsd/%1.bin?size=1&from=2&to=1&interval=1").arg(i);
        r.bna->create(bnaJob(7, urls, AbstractNewDownloadsRequest::Silent));
        r.bna->add(7, true);
        QTRY_COMPARE(r.addedSpy->count(), 1);
        QCOMPARE(r.rig.infos->info(7).rarelySet->childrenDownloadsIds.size(), 50);
        // Fifty-one downloads were built and stored, yet only the first got its objects. For long
        // silent lists this saves the work for each child.
        QCOMPARE(r.bna->uiObjectsMadeCount(), qint64(1));
    }

    // Children a source offers start excluded; more come on request.
    void childrenFromASource()
    {
        BnaRig r;
        auto source = QSharedPointer<BnaSource>::create();
        // Two entries are ready when the build asks the source, so one URL becomes a list with a
        // parent and two children.
        source->queued = {*bnaEntry("test://dsd/c1.bin?size=1&from=2&to=1&interval=1"),
                          *bnaEntry("test://dsd/c2.bin?size=1&from=2&to=1&interval=1")};
        r.configureFake = [&](BuildingFakeDownload& d) { d.moreDownloads = source; };
        r.bna->create(bnaJob(7, {"fake://list"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QCOMPARE(r.bna->downloadCount(7), 3);
        QVERIFY(r.bna->isDownloadMarkedAsExcluded(7, 1) && r.bna->isDownloadMarkedAsExcluded(7, 2));
        QVERIFY(r.bna->infoManager(7, 1) && r.bna->infoManager(7, 2));
        QVERIFY(r.bna->canRetrieveMoreDownloads(7));
        // Index 0 is the parent, which cannot be excluded, so the call has no effect.
        r.bna->markDownloadAsExcluded(7, 0, true);
        QVERIFY(!r.bna->isDownloadMarkedAsExcluded(7, 0));

        // A retrieval without new children still signals and changes nothing.
        QSignalSpy more(r.bna.data(), &AbstractDownloadBuildAndAdd::finishedRetrievingMoreDownloads);
        source->more = false;
        r.bna->retrieveMoreDownloads(7);
        QCOMPARE(more.count(), 1);
        // The source says it has no more, but a retrieval that brought nothing leaves the
        // request's earlier answer in place.
        QVERIFY(r.bna->canRetrieveMoreDownloads(7));
        QCOMPARE(r.bna->downloadCount(7), 3);

        source->queued = {*bnaEntry("test://dsd/c3.bin?size=1&from=2&to=1&interval=1")};
        r.bna->retrieveMoreDownloads(7);
        QCOMPARE(more.count(), 2);
        QCOMPARE(r.bna->downloadCount(7), 4);
        QVERIFY(r.bna->isDownloadMarkedAsExcluded(7, 3));
        QVERIFY(r.bna->infoManager(7, 3));
        // This retrieval brought a child, so the source's answer was taken over as well.
        QVERIFY(!r.bna->canRetrieveMoreDownloads(7));

        // Selects c1 and c3. c2 stays excluded, so two children are stored.
        r.bna->markDownloadAsExcluded(7, 1, false);
        r.bna->markDownloadAsExcluded(7, 3, false);
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 1);
        QCOMPARE(r.rig.infos->info(7).rarelySet->childrenDownloadsIds.size(), 2);

        // After the add a retrieval's end yields nothing.
        emit source->finishedRetrievingMoreDownloads();
        // The request ended with the add, so a late signal from its source is not passed on.
        QCOMPARE(more.count(), 2);
    }

    void tagIdFollowsThePostBuildLogics()
    {
        BnaRig r;
        r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1"}));
        QTRY_COMPARE(r.builtSpy->count(), 1);
        QSignalSpy tags(r.bna.data(), &AbstractDownloadBuildAndAdd::tagIdChanged);
        emit r.postBuild->automaticallyAssignedTagIdChanged(7, 5);
        emit r.postBuild->automaticallyAssignedTagIdChanged(7, 5);
        emit r.postBuild->automaticallyAssignedTagIdChanged(8, 6);
        // Three reports lead to two signals, and id 8, for which no request was made, keeps tag 0.
        QCOMPARE(tags.count(), 2);
        QCOMPARE(r.bna->tagId(7), 5);
        QCOMPARE(r.bna->tagId(8), 0);
    }

    void abortEndsTheRequest()
    {
        BnaRig r;
        // Keeps the build from ending, so the abort meets a request in the middle of its work.
        r.holdQuery = true;
        r.schedule->setRecord(7, {1, 60, 120});
        r.bna->create(bnaJob(7, {"fake://one"}));
        r.bna->abort(7, AbortedByUser);
        QTRY_COMPARE(r.abortedSpy->count(), 1);
        QVERIFY(!r.schedule->contains(7));
        QCOMPARE(r.abortedSpy->first().at(1).value<AbstractDownloadAbortReason>(), AbortedByUser);
        QCOMPARE(r.bna->downloadCount(7), 0);
        // An add for an aborted id has no effect: nothing is announced and nothing is stored.
        r.bna->add(7, false);
        QCOMPARE(r.addedSpy->count(), 0);
        QVERIFY(!r.rig.infos->contains(7));
    }

    // The public slots called from another thread run in the object's thread.
    void slotsFromAnotherThread()
    {
        BnaRig r;
        std::thread other([&] {
            r.bna->create(bnaJob(7, {"test://dsd/a.bin?size=1&from=2&to=1&interval=1"}));
        });
        // The thread ends before this one runs its event loop, so create() may only leave its call
        // behind. If it waited for the result, the join would hang.
        other.join();
        QTRY_COMPARE(r.builtSpy->count(), 1);
        std::thread adder([&] { r.bna->add(7, false); });
        adder.join();
        QTRY_COMPARE(r.addedSpy->count(), 1);
    }
};

// Supplies a main() with a core application and no GUI, which is enough for the timers and queued
// calls. The include after it brings in the generated code for the Q_OBJECT classes defined in
// this source file.
QTEST_GUILESS_MAIN(TestBuildAndAdd)
#include "tst_buildandadd.moc"
