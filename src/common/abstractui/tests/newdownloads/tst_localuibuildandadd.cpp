// Build-and-add on the engine of the same process: the contract, and what
// the user changed in the new-download dialog reaching the user actions.
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "listedresourceversions.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "newdownloads/localuidownloadbuildandadd.h"
#include "newdownloads/localuidownloadresourceversionselector.h"
#include "newdownloads/newdownloadscontracts.h"
#include "recordinguseractions.h"
#include "uifakeengine.h"
#include "uilocalcontractengine.h"
#include "uiresultsignalsrecorder.h"

#include <QFloat16>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {

// The local build-and-add over the fake engine, with recorded user actions.
struct LocalBnaRig
{
    // The initialisers follow the declaration order: engine and userActions exist before bna takes
    // their parts, and recorder comes after bna because it is given its address. Destruction runs
    // the other way, so the recorder goes before the object it watches.
    LocalBnaRig()
        : userActions(std::make_shared<RecordingUserActions>()),
          bna(engine.buildAndAdd, userActions->relay, engine.nonDlTools),
          requests(engine.requests, engine.ids),
          recorder(&bna)
    {
        // The hook reads holdQuery when it runs, not here, so a test may set the flag after making
        // the rig but before create(). It captures this, so the rig has to stay at one address for
        // its whole life.
        engine.configureFake = [this](BuildingFakeDownload& d) { d.holdQuery = holdQuery; };
    }

    // A request of these URLs, built; its id.
    qint64 build(const QStringList& urls, int flags = 0)
    {
        // createRequest() gives a request of a single download, so the job is copied out, widened
        // by the other URLs and wrapped in a second request. The id travels with the copied job,
        // and deleting the first request leaves the copy intact.
        auto job = requests.createRequest(QUrl(urls.first()), {});
        AbstractNewDownloadsRequestJob copy = job->job();
        delete job;
        for (int i = 1; i < urls.size(); ++i) {
            auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            record->source.url = QUrl(urls.at(i));
            copy.request.downloads.append(record);
        }
        // The selection holds one bit for each record, so three URLs need three set bits; the
        // first URL's record is already in the job and counts as well.
        copy.request.selectedDownloads = QBitArray(int(urls.size()), true);
        copy.request.flags |= flags;
        AbstractUiNewDownloadsRequest request(copy);
        // The count is taken before create(), so a second build in the same rig waits for its own
        // signal, and a signal sent from inside create() is noticed too.
        const int before = recorder.count("built");
        bna.create(&request);
        if (!QTest::qWaitFor([&] { return recorder.count("built") > before; }, 5000))
            return -1;
        // The request object dies on return; the tests go on with the id alone, and -1 stands for
        // a build that wasn't reported within five seconds.
        return request.id();
    }
    // Waits for any added signal recorded since the rig was made or its recorder was last cleared,
    // whatever its id. It therefore suits the first add of a rig; after an earlier one it would
    // return at once.
    bool addAndWait(qint64 id)
    {
        bna.add(id, false);
        return QTest::qWaitFor([&] { return recorder.count("added") > 0; }, 5000);
    }

    UiFakeEngine engine;
    std::shared_ptr<RecordingUserActions> userActions;
    LocalUiDownloadBuildAndAdd bna;
    AbstractUiNewDownloadsRequests requests;
    UiResultSignalsRecorder recorder;
    bool holdQuery = false;
};

// A wrapper that passes everything on but forgets the _nonQml twin of failed.
class TwinDroppingBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
    Q_OBJECT
public:
    explicit TwinDroppingBuildAndAdd(LocalUiDownloadBuildAndAdd& inner) : m_inner(inner)
    {
        // Only these names are looked up and connected, so what the wrapper emits is decided by
        // this list. A signal left out causes no warning, it just never arrives at the wrapper's
        // listeners.
        for (const char* name : {"acceptableUrl", "acceptableUrls", "built", "failed", "added", "aborted",
                                 "finishedRetrievingMoreDownloads", "tagIdChanged"}) {
            const QMetaObject* meta = inner.metaObject();
            // The count covers the methods of the base classes too, so signals declared in the
            // abstract interface are found although the inner object is of a derived class.
            for (int i = 0; i < meta->methodCount(); ++i) {
                const QMetaMethod m = meta->method(i);
                // A slot or invokable method can share a signal's name, so the kind is checked as
                // well. The match is then connected to the wrapper's signal of the same full
                // signature, which makes it a signal-to-signal connection with the same arguments.
                if (m.methodType() == QMetaMethod::Signal && m.name() == name)
                    connect(&inner, m, this, metaObject()->method(metaObject()->indexOfSignal(m.methodSignature())));
            }
        }
    }
    // From here on arguments and results pass through unchanged, so the difference for the
    // contract check to find lies in the signals.
    void create(AbstractUiNewDownloadsRequest* r) override { m_inner.create(r); }
    int downloadCount(qlonglong id) override { return m_inner.downloadCount(id); }
    AbstractUiDownloadInfo* downloadInfo(qlonglong id, int i) override { return m_inner.downloadInfo(id, i); }
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong id, int i) override
    {
        return m_inner.resourceVersionSelector(id, i);
    }
    void markDownloadAsExcluded(qlonglong id, int i, bool m) override { m_inner.markDownloadAsExcluded(id, i, m); }
    bool isDownloadMarkedAsExcluded(qlonglong id, int i) override { return m_inner.isDownloadMarkedAsExcluded(id, i); }
    void setDownloadOption(qlonglong id, int i, qulonglong o, QVariant v) override
    {
        m_inner.setDownloadOption(id, i, o, v);
    }
    bool canRetrieveMoreDownloads(qlonglong id) const override { return m_inner.canRetrieveMoreDownloads(id); }
    int tagId(qlonglong id) const override { return m_inner.tagId(id); }
    int ignoredDuplicateDownloadsCount(qlonglong id) const override { return m_inner.ignoredDuplicateDownloadsCount(id); }
    int ignoredInvalidDownloadsCount(qlonglong id) const override { return m_inner.ignoredInvalidDownloadsCount(id); }
    int ignoredUnsupportedDownloadsCount(qlonglong id) const override
    {
        return m_inner.ignoredUnsupportedDownloadsCount(id);
    }
    void checkIfAcceptableUrl(QString t) override { m_inner.checkIfAcceptableUrl(t); }
    void checkIfAcceptableUrls(QStringList u) override { m_inner.checkIfAcceptableUrls(u); }
    void add(qlonglong id, bool d) override { m_inner.add(id, d); }
    void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason r) override { m_inner.abort(id, r); }
    void retrieveMoreDownloads(qlonglong id) override { m_inner.retrieveMoreDownloads(id); }
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id) override
    {
        m_inner.ignoreUnwantedBehErrorAndContinueToBuild(id);
    }

private:
    // Held by reference and not owned: the wrapped object must outlive the wrapper, which is why
    // tests declare the rig first.
    LocalUiDownloadBuildAndAdd& m_inner;
};

} // namespace

// Each test makes its own LocalBnaRig, so recorded signals and user actions start empty and ids
// from one test mean nothing in another.
class TestLocalUiBuildAndAdd : public QObject
{
    Q_OBJECT
private slots:
    // The check returns a text that names the broken rule, so comparing with an empty string
    // prints that rule when the test fails.
    void keepsTheContract()
    {
        LocalBnaRig rig;
        UiLocalContractEngine engine(rig.engine);
        QCOMPARE(checkUiDownloadBuildAndAddContract({&rig.bna, &engine}, rig.requests), QString());
    }

    // The counterpart of the test above: it proves that the check can fail at all. The expected
    // text is compared in full, so rewording the rule in the contract has to be matched here.
    void aWrapperDroppingTheTwinIsNamed()
    {
        LocalBnaRig rig;
        TwinDroppingBuildAndAdd wrapper(rig.bna);
        UiLocalContractEngine engine(rig.engine);
        QCOMPARE(checkUiDownloadBuildAndAddContract({&wrapper, &engine}, rig.requests),
                 QStringLiteral("failed is followed by failed_nonQml"));
    }

    void versionSelectorKeepsTheContract()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        auto* selector = rig.bna.resourceVersionSelector(id, 0);
        // The pointer is tested before the count, so a missing selector fails the test instead of
        // crashing it.
        QVERIFY(selector && selector->versionCount() == 3);
        QCOMPARE(checkUiResourceVersionSelectorContract(*selector), QString());
        // The second request is built beside the first one in the same object, so this also shows
        // that two built requests keep separate selectors.
        QCOMPARE(checkUiResourceVersionSelectorContract(*rig.bna.resourceVersionSelector(rig.build({"test://dsd/a.bin?size=1&from=2&to=1&interval=1"}), 0)),
                 QString());
    }

    // The mask is the set of changed fields expected in the report: 1 for the folder, 2 for the
    // title, so both give 1 + 2 = 3. A mask of 0 means that no report at all is expected.
    void dialogChangesOfTheFirstDownload_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("mask");
        QTest::addRow("title") << true << false << 2;
        QTest::addRow("folder") << false << true << 1;
        QTest::addRow("both") << true << true << 3;
        QTest::addRow("neither") << false << false << 0;
    }
    void dialogChangesOfTheFirstDownload()
    {
        QFETCH(bool, title);
        QFETCH(bool, folder);
        QFETCH(int, mask);
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        QVERIFY(id != -1);
        // The caller owns the returned info object; the unique_ptr frees it also when a check
        // below returns early.
        std::unique_ptr<AbstractUiDownloadInfo> info(rig.bna.downloadInfo(id, 0));
        // The edits are made on the info object between built and add. No call on bna announces
        // them, yet they have to show up in the report once the request is added.
        if (title)
            info->setTitle("Renamed");
        if (folder)
            info->setDestinationPath(rig.engine.folder() + "/elsewhere");
        QVERIFY(rig.addAndWait(id));
        // An unchanged download gives no report, which differs from a report with an empty field
        // set; size() == 1 below would not tell the two apart.
        if (mask == 0) {
            QVERIFY(rig.userActions->settings.isEmpty());
            return;
        }
        // Title and folder changed together arrive in a single report with a combined mask, not in
        // one report for each field.
        QCOMPARE(rig.userActions->settings.size(), 1);
        const RecordingUserActions::SettingsReport& report = rig.userActions->settings.first();
        QCOMPARE(report.id, id);
        QCOMPARE(report.fields, quint64(mask));
        if (title)
            QCOMPARE(report.info.title, QStringLiteral("Renamed"));
    }

    // A version chosen for download 0 is reported as its options, over
    // options of the same bits set by hand; a choice of download 1 is not.
    void chosenVersionsOfTheFirstDownload()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        // Two options set by hand before the choice: the file type collides with what the version
        // will ask for, the date option does not.
        rig.bna.setDownloadOption(id, 0, AbstractDownloadOption::PreferredFileType, 1);
        rig.bna.setDownloadOption(id, 0, AbstractDownloadOption::AddDateToFileName, true);
        auto* selector = rig.bna.resourceVersionSelector(id, 0);
        QVERIFY(selector);
        QCOMPARE(selector->versionCount(), 3);
        // The spy is attached before the selection, so the signal is caught even if it is emitted
        // during the call.
        QSignalSpy changed(selector, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
        selector->setSelectedVersion(1);
        // The choice may be applied through the event loop, so the test waits for its signal
        // before adding; otherwise the add could overtake it.
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(rig.addAndWait(id));
        QCOMPARE(rig.userActions->options.size(), 1);
        const RecordingUserActions::OptionsReport& report = rig.userActions->options.first();
        QCOMPARE(report.id, id);
        // The file type set by hand was 1; version 1 of the list is of type 2, so 2 is reported.
        // The format and height also come from the version, while the date option below survives
        // because no version sets it.
        QCOMPARE(report.value(AbstractDownloadOption::PreferredFileType), QVariant(2));
        QCOMPARE(report.value(AbstractDownloadOption::PreferredFileFormat), QVariant("mp4"));
        QCOMPARE(report.value(AbstractDownloadOption::PreferredVideoHeight), QVariant(1080));
        QCOMPARE(report.value(AbstractDownloadOption::AddDateToFileName), QVariant(true));
        // An option that the chosen version doesn't ask for reads as an invalid value, not as an
        // empty string.
        QVERIFY(!report.value(AbstractDownloadOption::PreferredLanguageCode).isValid());
    }

    void versionOfAChildIsNotReported()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one", "fake://site/two"});
        QCOMPARE(rig.bna.downloadCount(id), 3);
        auto* child = rig.bna.resourceVersionSelector(id, 1);
        // Parent and child must have selectors of their own; a shared one would turn the child's
        // choice into a choice for download 0.
        QVERIFY(child && child != rig.bna.resourceVersionSelector(id, 0));
        QSignalSpy changed(child, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
        child->setSelectedVersion(2);
        // The child's choice has to have taken effect before the add, or the empty report below
        // would prove nothing.
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(rig.addAndWait(id));
        QVERIFY(rig.userActions->options.isEmpty());
    }

    // A silent list's children have their objects made only for a reader such as
    // the remote interface's server; the built report reads only the first's.
    void silentListsChildrenObjectsOnlyWhenRead()
    {
        LocalBnaRig rig;
        QStringList urls;
        for (int i = 0; i < 6; ++i)
            urls << QStringLiteral("fake://site/%1").arg(i);
        const qint64 id = rig.build(urls, AbstractNewDownloadsRequest::Silent);
        QVERIFY(id != -1);
        // Six URLs plus the list itself at index 0.
        QCOMPARE(rig.bna.downloadCount(id), 7);
        // After the build one set of objects exists. Each read of another child below raises the
        // counter by one, from 1 to 2 to 3, which shows that reading one child doesn't create
        // those of its siblings.
        QCOMPARE(rig.engine.buildAndAdd->uiObjectsMadeCount(), qint64(1));
        std::unique_ptr<AbstractUiDownloadInfo> child(rig.bna.downloadInfo(id, 4));
        QVERIFY(child && child->persistentInfoManager());
        // Child indices are shifted by one against the URLs: download 4 is the fourth child, and
        // so urls[3].
        QCOMPARE(child->persistentInfoManager()->infoRef().info()->source.url, QUrl("fake://site/3"));
        QCOMPARE(rig.engine.buildAndAdd->uiObjectsMadeCount(), qint64(2));
        QVERIFY(rig.bna.resourceVersionSelector(id, 5));
        QCOMPARE(rig.engine.buildAndAdd->uiObjectsMadeCount(), qint64(3));
        // Adding has to work while most of the children still have no objects.
        QVERIFY(rig.addAndWait(id));
        QCOMPARE(rig.recorder.count("failed"), 0);

        // Added as it is made, as a list handed over: only the first's objects.
        UiFakeEngine engine;
        // A second engine starts with its own counter at zero, so the reads made above don't count
        // here. No user actions are passed, as this part looks only at the objects made.
        LocalUiDownloadBuildAndAdd bna(engine.buildAndAdd, nullptr, engine.nonDlTools);
        AbstractUiNewDownloadsRequests requests(engine.requests, engine.ids);
        std::unique_ptr<AbstractUiNewDownloadsRequest> list(requests.createRequest(QUrl(urls.first()), {}));
        AbstractNewDownloadsRequestJob job = list->job();
        for (int i = 1; i < urls.size(); ++i) {
            auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            record->source.url = QUrl(urls.at(i));
            job.request.downloads.append(record);
        }
        job.request.flags |= AbstractNewDownloadsRequest::Silent;
        // The widened job is wrapped in a new request, as in LocalBnaRig::build(), which can't be
        // used here because it waits for built and never calls createAndAdd().
        AbstractUiNewDownloadsRequest silentList(job);
        QSignalSpy added(&bna, &AbstractUiDownloadBuildAndAdd::added);
        bna.createAndAdd(&silentList, silentList.id(), false);
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(engine.buildAndAdd->uiObjectsMadeCount(), qint64(1));
    }

    void addOfNoRequestDoesNothing()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        // Forgets the built signal of the line above, so that the list must stay entirely empty.
        rig.recorder.clear();
        rig.bna.add(-1, false);
        // The absence of a signal can only be seen after the event loop has had time to deliver
        // one; hence the short wait before the check.
        QTest::qWait(20);
        QVERIFY(rig.recorder.emissions.isEmpty());
        QCOMPARE(rig.bna.downloadCount(id), 1);
    }

    // Confirmed while still building: nothing to report; the engine adds it.
    void addBeforeBuilt()
    {
        LocalBnaRig rig;
        rig.holdQuery = true;
        std::unique_ptr<AbstractUiNewDownloadsRequest> request(rig.requests.createRequest(QUrl("fake://site/x"), {}));
        rig.bna.create(request.get());
        // The fake download may be made later through the event loop. Waiting for it makes sure
        // that the request is really in the middle of its build when add() is called.
        QTRY_COMPARE(rig.engine.fakes.size(), 1);
        rig.bna.add(request->id(), false);
        // Only now can the build complete, after the user's confirmation. The request then goes
        // straight to added.
        rig.engine.fakes.first()->finishQuery();
        QTRY_COMPARE(rig.recorder.count("added"), 1);
        // The engine's late build report meets an added request: no failure.
        QCOMPARE(rig.recorder.count("failed"), 0);
        // The interface is not told built for a request that was already confirmed, so a dialog
        // would not be shown a finished build after the user is done with it.
        QCOMPARE(rig.recorder.count("built"), 0);
        QVERIFY(rig.userActions->settings.isEmpty() && rig.userActions->options.isEmpty());
    }

    // The type column is the type the value should have in the report. Integers narrower or wider
    // than int become Int or UInt by their sign, a 16-bit float becomes Float, and the types of
    // the last three rows stay as they are.
    void optionValuesFromQml_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addRow("long") << QVariant::fromValue(long(7)) << int(QMetaType::Int);
        QTest::addRow("short") << QVariant::fromValue(short(7)) << int(QMetaType::Int);
        QTest::addRow("unsigned long") << QVariant::fromValue(ulong(7)) << int(QMetaType::UInt);
        QTest::addRow("float") << QVariant::fromValue(7.5f) << int(QMetaType::Float);
        QTest::addRow("16-bit float") << QVariant::fromValue(qfloat16(7.5f)) << int(QMetaType::Float);
        QTest::addRow("double") << QVariant(7.5) << int(QMetaType::Double);
        QTest::addRow("text") << QVariant("x") << int(QMetaType::QString);
        QTest::addRow("list") << QVariant(QVariantList{1}) << int(QMetaType::QVariantList);
    }
    void optionValuesFromQml()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        // The same option carries values of every type, text and list included, so this test is
        // about the conversion and not about what the option means.
        rig.bna.setDownloadOption(id, 0, AbstractDownloadOption::PreferredVideoHeight, value);
        QVERIFY(rig.addAndWait(id));
        QCOMPARE(rig.userActions->options.size(), 1);
        // Only the type is compared; the value itself is not looked at here.
        QCOMPARE(rig.userActions->options.first().value(AbstractDownloadOption::PreferredVideoHeight).typeId(), type);
    }

    // Options of download 0 of a request without state are dropped, not
    // remembered for a later report.
    void optionsOfAnUnbuiltRequest()
    {
        LocalBnaRig rig;
        rig.holdQuery = true;
        std::unique_ptr<AbstractUiNewDownloadsRequest> request(rig.requests.createRequest(QUrl("fake://site/x"), {}));
        rig.bna.create(request.get());
        // Once the fake exists, its query is held, so the request is known to the engine but not
        // yet built when the option is set.
        QTRY_COMPARE(rig.engine.fakes.size(), 1);
        rig.bna.setDownloadOption(request->id(), 0, AbstractDownloadOption::AddDateToFileName, true);
        rig.engine.fakes.first()->finishQuery();
        QTRY_COMPARE(rig.recorder.count("built"), 1);
        // The request is built and added normally afterwards, so an option kept from before the
        // build would have appeared in this report.
        QVERIFY(rig.addAndWait(request->id()));
        QVERIFY(rig.userActions->options.isEmpty());
    }

    // A build report whose downloads can't be read fails the request instead
    // of leaving the dialog waiting; a rebuilt request keeps its state.
    void unreadableBuildFails()
    {
        LocalBnaRig rig;
        rig.holdQuery = true;
        std::unique_ptr<AbstractUiNewDownloadsRequest> request(rig.requests.createRequest(QUrl("fake://site/x"), {}));
        rig.bna.create(request.get());
        QTRY_COMPARE(rig.engine.fakes.size(), 1);
        // The engine already counts one download while the query is held, so a count above zero
        // doesn't mean that the build is ready to be read.
        QCOMPARE(rig.bna.downloadCount(request->id()), 1);
        // The engine's signal is emitted by hand while the query is still held: a build report
        // comes in for a download that can't be read yet.
        emit rig.engine.buildAndAdd->built(request->id());
        QCOMPARE(rig.recorder.count("built"), 0);
        // The rule checked is that failed and failed_nonQml come as a pair. The error object is
        // then read from the second, where argument 1 is an AbstractError.
        QCOMPARE(rig.recorder.brokenPairRule("failed"), QString());
        const auto failure = rig.recorder.named("failed_nonQml");
        QCOMPARE(failure.size(), 1);
        const AbstractError error = failure.first().arguments.at(1).value<AbstractError>();
        QCOMPARE(error.code, 11);
        QCOMPARE(QString::fromStdString(error.category), QStringLiteral("GenericError"));
        // Argument 2 says whether the user may be offered to send a report about the failure; for
        // this one it is false.
        QCOMPARE(failure.first().arguments.at(2).toBool(), false);
    }

    void abortDropsTheState()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        // Shows that the selector existed first, so the null further down is caused by the abort.
        QVERIFY(rig.bna.resourceVersionSelector(id, 0));
        rig.bna.abort(id, AbstractDownloadsUi::AbortedByUser);
        QTRY_COMPARE(rig.recorder.count("aborted"), 1);
        QVERIFY(!rig.bna.resourceVersionSelector(id, 0));
        // The engine may still finish work it had begun for an aborted request. Such a late signal
        // meets an id without state and must not be passed on.
        emit rig.engine.buildAndAdd->finishedRetrievingMoreDownloads(id);
        QCOMPARE(rig.recorder.count("finishedRetrievingMoreDownloads"), 0);
    }

    // The LxIpc server part asks from its own thread: the selector is built
    // there without a parent, kept, and the same one is answered later. It is
    // freed with the rest although the asking thread ended long before.
    void selectorAskedFromAnotherThread()
    {
        // The rig is on the heap so that it can be destroyed in the middle of the test, with the
        // selector still being watched.
        auto rig = std::make_unique<LocalBnaRig>();
        const qint64 id = rig->build({"fake://site/one"});
        AbstractUiDownloadResourceVersionSelector* fromThread = nullptr;
        std::unique_ptr<QThread> caller(
            QThread::create([&] { fromThread = rig->bna.resourceVersionSelector(id, 0); }));
        caller->start();
        // Waiting this way keeps the event loop of the main thread running, so a call that needs
        // something done in this thread can complete; QThread::wait() would block it. After it,
        // fromThread can be read without a race.
        QVERIFY(QTest::qWaitFor([&] { return caller->isFinished(); }, 5000));
        QVERIFY(fromThread);
        // Qt doesn't allow a parent that lives in another thread than its child, so ownership
        // can't rest on the parent here.
        QVERIFY(!fromThread->parent());
        QCOMPARE(fromThread->versionCount(), 3);
        // The later call from the main thread must find the kept selector and not build a second
        // one.
        QCOMPARE(rig->bna.resourceVersionSelector(id, 0), fromThread);
        caller.reset();
        // The QPointer turns null when the object is deleted, so the test can see the deletion
        // without touching freed memory. The check is repeated for a while because the deletion
        // may go through the event loop.
        const QPointer<QObject> selector(fromThread);
        rig.reset();
        QTRY_VERIFY(selector.isNull());
    }

    // Calls from QML about requests and indices that don't exist answer
    // nothing, null or 0 and change nothing.
    void badCallsChangeNothing()
    {
        LocalBnaRig rig;
        const qint64 id = rig.build({"fake://site/one"});
        rig.recorder.clear();
        rig.bna.create(nullptr);
        // Two different misses: first an id that was never handed out, then a real request with an
        // index past its single download.
        rig.bna.setDownloadOption(424242, 0, AbstractDownloadOption::AddDateToFileName, true);
        rig.bna.setDownloadOption(id, 7, AbstractDownloadOption::AddDateToFileName, true);
        rig.bna.markDownloadAsExcluded(id, 9, true);
        rig.bna.abort(424242, AbstractDownloadsUi::AbortedByUser);
        rig.bna.retrieveMoreDownloads(424242);
        rig.bna.ignoreUnwantedBehErrorAndContinueToBuild(424242);
        QVERIFY(!rig.bna.downloadInfo(id, 5) && !rig.bna.resourceVersionSelector(id, 5));
        QTest::qWait(50);
        // value(0) gives a default entry when the list is empty, so the message can be formed in
        // the passing case too; on failure it names the first stray signal.
        QVERIFY2(rig.recorder.emissions.isEmpty(), rig.recorder.emissions.value(0).name.constData());
        QCOMPARE(rig.bna.downloadCount(id), 1);
        // The request has to be usable after all the bad calls, and the option set on index 7 must
        // not have ended up on download 0.
        QVERIFY(rig.addAndWait(id));
        QVERIFY(rig.userActions->options.isEmpty());
    }

    // The allowed column is the last argument of the failed signal. It depends on the error's
    // category: refusals of the URL itself give false, a network error gives true.
    void failuresOfferReportsButForUrlRefusals_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("url checker") << "UrlChecker" << false;
        QTest::addRow("no module") << "AbstractDownloadsCreateHelperError" << false;
        QTest::addRow("network") << "libcurl" << true;
    }
    void failuresOfferReportsButForUrlRefusals()
    {
        QFETCH(QString, category);
        QFETCH(bool, allowed);
        LocalBnaRig rig;
        // No request with id 5 was ever created here; a failure is passed on by its id even when
        // no state is held for it.
        emit rig.engine.buildAndAdd->failed(5, AbstractError(6, category.toStdString(), "src,1"));
        QCOMPARE(rig.recorder.brokenPairRule("failed"), QString());
        QCOMPARE(rig.recorder.named("failed").first().arguments.at(2).toBool(), allowed);
    }
};

QTEST_MAIN(TestLocalUiBuildAndAdd)
#include "tst_localuibuildandadd.moc"
