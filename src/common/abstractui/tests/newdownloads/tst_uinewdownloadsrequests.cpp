// Requests the user interface takes or makes, and the versions of a download
// being built as another thread than the engine's reads them.
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "listedresourceversions.h"
#include "newdownloads/localuidownloadresourceversionselector.h"
#include "newdownloads/abstractdownloadresourceversionselectormtproxy.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

// Makes one record for each creator given, so the length of the list sets the number of downloads.
// The tests use 0 for a record without a creator.
AbstractNewDownloadsRequestJob jobOf(qint64 id, const QList<int>& creators)
{
    AbstractNewDownloadsRequestJob job;
    job.id = id;
    for (int creator : creators) {
        auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        record->createdBy = creator;
        // The size is read before the record is appended, so titles count from 0: "entry 0",
        // "entry 1".
        record->title = QStringLiteral("entry %1").arg(job.request.downloads.size());
        job.request.downloads.append(record);
    }
    job.request.selectedDownloads = QBitArray(int(creators.size()), true);
    return job;
}

} // namespace

class TestUiNewDownloadsRequests : public QObject
{
    Q_OBJECT
private slots:
    void queueAndMadeRequests()
    {
        auto keeper = QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create();
        auto ids = QSharedPointer<AbstractUiNewDownloadsRequests::IdCounter>::create(40);
        AbstractUiNewDownloadsRequests requests(keeper, ids);
        QSignalSpy newRequest(&requests, &AbstractUiNewDownloadsRequests::newRequest);

        // An empty queue still gives an object, with id 0 and no downloads, so QML never has to
        // deal with null here. The caller owns it, as the missing parent shows.
        std::unique_ptr<AbstractUiNewDownloadsRequest> empty(requests.nextRequest());
        QCOMPARE(empty->id(), 0);
        QCOMPARE(empty->downloadCount(), 0);
        QCOMPARE(empty->preferredDownloadType(), AbstractDownloadsUi::DtUnknown);
        QVERIFY(!empty->parent());

        AbstractNewDownloadsRequestJob queued = jobOf(5, {0});
        queued.request.preferredDownloadType = AbstractDownloadsUi::DtVideo;
        keeper->addRequest(queued);
        // Checked without running the event loop, so the signal must come during addRequest().
        QCOMPARE(newRequest.count(), 1);
        QVERIFY(requests.hasRequests());
        // Taking a request removes it from the queue. It keeps the id 5 of its job and uses up no
        // number of the counter.
        std::unique_ptr<AbstractUiNewDownloadsRequest> taken(requests.nextRequest());
        QCOMPARE(taken->id(), 5);
        QCOMPARE(taken->preferredDownloadType(), AbstractDownloadsUi::DtVideo);
        QVERIFY(!requests.hasRequests());

        std::unique_ptr<AbstractUiNewDownloadsRequest> made(requests.createRequest(QUrl("https://a.example/f"), {}));
        std::unique_ptr<AbstractUiNewDownloadsRequest> next(requests.createRequest(QUrl("https://a.example/g"), "x"));
        // Made requests take the counter's value and then advance it: 40, 41, and 42 is left for
        // the next one. The counter is shared, so other holders of it can't hand out the same id.
        QCOMPARE(made->id(), 40);
        QCOMPARE(next->id(), 41);
        QCOMPARE(ids->load(), 42);
        QCOMPARE(made->downloadCount(), 1);
        QVERIFY(made->isDownloadSelected(0));
        // The reference stays valid after the job is gone because the request still shares the
        // record.
        const AbstractDownloadPersistentInfo& record = *made->job().request.downloads.first();
        QCOMPARE(record.moduleUid, QString());
        QCOMPARE(record.source.url, QUrl("https://a.example/f"));
        QCOMPARE(record.createdBy, 1);
        QCOMPARE(next->job().request.downloads.first()->moduleUid, QStringLiteral("x"));
    }

    // Records without a creator become the user's, in the passed job too;
    // others keep theirs.
    void creatorsAreFilledInSharedRecords()
    {
        // The job is const, but that protects only its list: the records are shared pointers, so
        // the request's change from 0 to 1 is visible through this job as well.
        const AbstractNewDownloadsRequestJob job = jobOf(3, {0, 7});
        AbstractUiNewDownloadsRequest request(job);
        QCOMPARE(job.request.downloads.at(0)->createdBy, 1);
        QCOMPARE(job.request.downloads.at(1)->createdBy, 7);
    }

    // A module chosen for a record changes only this request's record: copies
    // of the job made before and objects shown before keep the old uid.
    void moduleChoiceIsCopiedOnWrite()
    {
        AbstractNewDownloadsRequestJob job = jobOf(3, {1, 1});
        job.request.downloads.at(1)->moduleUid = QStringLiteral("downloadsweb");
        AbstractUiNewDownloadsRequest request(job);
        // Both the copied job and the info object are taken before the choice, to see afterwards
        // that neither follows it.
        const AbstractNewDownloadsRequestJob before = request.job();
        std::unique_ptr<AbstractUiDownloadInfo> shown(request.downloadInfo(1));
        request.setDownloadModuleUid(1, "downloadsprobe");
        QCOMPARE(request.job().request.downloads.at(1)->moduleUid, QStringLiteral("downloadsprobe"));
        // The replaced record is a copy of the old one with a new uid, so its other fields, such
        // as the title, are kept.
        QCOMPARE(request.job().request.downloads.at(1)->title, QStringLiteral("entry 1"));
        QCOMPARE(before.request.downloads.at(1)->moduleUid, QStringLiteral("downloadsweb"));
        QCOMPARE(job.request.downloads.at(1)->moduleUid, QStringLiteral("downloadsweb"));
        QCOMPARE(shown->title(), QStringLiteral("entry 1"));
        std::unique_ptr<AbstractUiDownloadInfo> again(request.downloadInfo(1));
        // The id is -1 because a download that is only requested has none in the engine yet.
        QVERIFY(again && again->id() == -1);
    }

    void downloadInfoShowsTheRecordReadOnly()
    {
        AbstractUiNewDownloadsRequest request(jobOf(3, {1, 1}));
        std::unique_ptr<AbstractUiDownloadInfo> info(request.downloadInfo(1));
        std::unique_ptr<AbstractUiDownloadInfo> again(request.downloadInfo(1));
        // Two calls give two separate objects and each belongs to the caller, so deleting one
        // doesn't affect the other.
        QVERIFY(info && again && info != again);
        QVERIFY(!info->parent());
        QCOMPARE(info->id(), -1);
        QCOMPARE(info->title(), QStringLiteral("entry 1"));
    }

    // Indices from QML outside the records give false, nothing and null.
    void indicesOutsideTheRecords_data()
    {
        QTest::addColumn<int>("index");
        QTest::addRow("negative") << -1;
        // There are two records, so 1 is the last valid index and 2 the first one outside.
        QTest::addRow("count") << 2;
        QTest::addRow("far") << 1000;
    }
    void indicesOutsideTheRecords()
    {
        QFETCH(int, index);
        const AbstractNewDownloadsRequestJob job = jobOf(3, {1, 1});
        AbstractUiNewDownloadsRequest request(job);
        QVERIFY(!request.isDownloadSelected(index));
        request.setDownloadSelected(index, true);
        request.setDownloadModuleUid(index, "x");
        QVERIFY(!request.downloadInfo(index));
        // Selecting index 1000 must not stretch the bit array, which has to stay at one bit for
        // each record.
        QCOMPARE(request.job().request.selectedDownloads.size(), 2);
        for (const auto& record : job.request.downloads)
            QCOMPARE(record->moduleUid, QString());
    }

    void selectionOfAJobWithFewerBits()
    {
        AbstractNewDownloadsRequestJob job = jobOf(3, {1, 1, 1});
        job.request.selectedDownloads = QBitArray(1, true);
        AbstractUiNewDownloadsRequest request(job);
        // Three records but only one bit: a record without a bit counts as not selected instead of
        // being read past the end of the array.
        QVERIFY(!request.isDownloadSelected(2));
        request.setDownloadSelected(2, true);
        // Setting bit 2 makes the array grow to cover it; bit 0 keeps its value and bit 1, which
        // lies in between, comes up unset.
        QVERIFY(request.isDownloadSelected(0) && !request.isDownloadSelected(1) && request.isDownloadSelected(2));
        request.setDownloadSelected(0, false);
        QVERIFY(!request.isDownloadSelected(0));
    }

    // Built in the main thread over a selector of another thread, the proxy
    // holds every version when its constructor returns; a selection is
    // applied in the selector's thread and read afterwards.
    void proxyOfASelectorInAnotherThread()
    {
        QThread engine;
        engine.start();
        // A failed check returns from the function at once, and destroying a QThread that still
        // runs aborts the program. The guard is declared after the thread, so it stops it before
        // its destructor runs.
        const auto stopEngine = qScopeGuard([&engine] {
            engine.quit();
            engine.wait();
        });
        auto selector = QSharedPointer<ListedResourceVersions>::create();
        QList<AbstractDownloadResourceVersionSelector::CompositeVersion> versions;
        // The heights run from 360 to 359 + 50 = 409, so checking the last one shows that the
        // whole list was copied in order.
        for (int i = 0; i < 50; ++i)
            versions.append(ListedResourceVersions::version(2, "mp4", 640, 360 + i));
        // Filled while the selector still belongs to this thread; after the move it may only be
        // used from the engine thread.
        selector->setVersions(versions);
        selector->moveToThread(&engine);

        // A plain pointer, because the proxy lives in the selector's thread, as the next check
        // shows, and so can't be deleted directly from here.
        auto* proxy = new AbstractDownloadResourceVersionSelectorMtProxy(selector);
        QCOMPARE(proxy->thread(), &engine);
        QCOMPARE(proxy->versions().size(), 50);
        QCOMPARE(proxy->versions().last().file.details->height, 409);
        QCOMPARE(proxy->selectedVersion(), -1);

        LocalUiDownloadResourceVersionSelector local(selector);
        QSignalSpy changed(&local, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
        // While the selector's thread is busy the old value is read.
        QSemaphore busy;
        QSemaphore go;
        // If a check below fails, the engine thread would otherwise stay blocked in acquire() and
        // the wait in stopEngine would never end. This guard is declared later, so it runs first;
        // a second release after the normal one has no effect.
        const auto releaseEngine = qScopeGuard([&go] { go.release(); });
        // The context object lives in the engine thread, so the lambda is queued there and blocks
        // that thread, not this one.
        QMetaObject::invokeMethod(selector.data(), [&] {
            busy.release();
            go.acquire();
        });
        // Returns only when the engine thread is inside the lambda, so the selection below can't
        // be applied before it is checked.
        busy.acquire();
        local.setSelectedVersion(3);
        // The selection is only queued so far. The call neither blocks nor shows the new value
        // ahead of time.
        QCOMPARE(local.selectedVersion(), -1);
        go.release();
        // Waits with a running event loop, which the signal needs to get from the engine thread to
        // this one.
        QVERIFY(changed.wait());
        QCOMPARE(local.selectedVersion(), 3);
        QCOMPARE(changed.count(), 1);

        // Deletes the proxy from the event loop of its own thread, which is still running at this
        // point.
        proxy->deleteLater();
        // This reference is dropped in the selector's thread. The call blocks until that is done,
        // so capturing the local variable by reference is valid.
        QMetaObject::invokeMethod(selector.data(), [&selector] { selector.reset(); }, Qt::BlockingQueuedConnection);
    }

    void selectorWithoutEngineSelector()
    {
        LocalUiDownloadResourceVersionSelector local(nullptr);
        QSignalSpy changed(&local, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
        local.setSelectedVersion(0);
        // Gives a queued signal the chance to arrive, so that the count of 0 at the end means
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(local.versionCount(), 0);
        QCOMPARE(local.selectedVersion(), -1);
        QCOMPARE(local.size(0), -1);
        QCOMPARE(local.fileType(0), AbstractDownloadsUi::UnknownFile);
        QVERIFY(local.versionOptions(0).isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    void versionsAsTheUserReadsThem_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("quality");
        // The name follows the width as if the picture were 16:9, so cropped bars don't lower it:
        // 1920 * 9 / 16 = 1080, although the height is 800. In the same way 2560 gives 1440.
        QTest::addRow("letterboxed 1080p") << 2 << 1920 << 800 << "1080p";
        QTest::addRow("wide 4K") << 2 << 3840 << 1600 << "4K";
        QTest::addRow("ultrawide 1440p") << 2 << 2560 << 1080 << "1440p";
        QTest::addRow("small") << 2 << 640 << 360 << "360p";
        QTest::addRow("8K") << 2 << 7680 << 4320 << "8K";
        QTest::addRow("audio") << 1 << 0 << 0 << "";
        // Without a height there is no name, even though the width is known.
        QTest::addRow("video without height") << 2 << 640 << 0 << "";
    }
    void versionsAsTheUserReadsThem()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, quality);
        auto selector = QSharedPointer<ListedResourceVersions>::create();
        selector->setVersions({ListedResourceVersions::version(type, "webm", width, height, "en", 1234)});
        LocalUiDownloadResourceVersionSelector local(selector);
        QCOMPARE(local.versionCount(), 1);
        QCOMPARE(local.quality(0), quality);
        QCOMPARE(int(local.fileType(0)), type);
        QCOMPARE(local.format(0), QStringLiteral("webm"));
        QCOMPARE(local.language(0), QStringLiteral("en"));
        QCOMPARE(local.size(0), 1234);
        QCOMPARE(local.fps(0), 30);
        // With one version, index 1 is already outside; it gives an empty text, and a size of -1
        // for index -1.
        QCOMPARE(local.quality(1), QString());
        QCOMPARE(local.size(-1), -1);
    }

    void versionOptionsAskForTheChosenVersion()
    {
        auto selector = QSharedPointer<ListedResourceVersions>::create();
        selector->setVersions({ListedResourceVersions::version(2, "mp4", 1920, 1080), ListedResourceVersions::version(1, "", 0, 0, "de")});
        LocalUiDownloadResourceVersionSelector local(selector);
        const QHash<int, QVariant> video = local.versionOptions(0);
        // The version has no language, so three options are asked for: type, format and height.
        QCOMPARE(video.size(), 3);
        QCOMPARE(video.value(AbstractDownloadOption::PreferredFileType), QVariant(2));
        QCOMPARE(video.value(AbstractDownloadOption::PreferredFileFormat), QVariant("mp4"));
        QCOMPARE(video.value(AbstractDownloadOption::PreferredVideoHeight), QVariant(1080));
        const QHash<int, QVariant> audio = local.versionOptions(1);
        // The empty format and the height of 0 are left out instead of being asked for as values,
        // which leaves the type and the language.
        QCOMPARE(audio.size(), 2);
        QCOMPARE(audio.value(AbstractDownloadOption::PreferredFileType), QVariant(1));
        QCOMPARE(audio.value(AbstractDownloadOption::PreferredLanguageCode), QVariant("de"));
        QVERIFY(local.versionOptions(2).isEmpty() && local.versionOptions(-1).isEmpty());
    }
};

QTEST_MAIN(TestUiNewDownloadsRequests)
#include "tst_uinewdownloadsrequests.moc"
