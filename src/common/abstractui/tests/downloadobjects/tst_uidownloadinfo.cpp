/*
 * Checks the object that shows a whole download. It joins four sources: the persistent record, the
 * run-time state, the summary of a parent's children and the schedule records. The tests change
 * one source at a time and compare the signals that come out, where a closing changed() follows
 * the single property signals. Writes take the other way, to a recording changer, and show in the
 * properties only once the record has been updated.
 */
#include "abstractuierror.h"
#include "download/abstractuidownloadconnectionsmodel.h"
#include "download/abstractuidownloadfileinfo.h"
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "recordinginfochanger.h"
#include "signalsrecorder.h"
#include "testparentsumminfosource.h"
#include "testschedulerecordskeeper.h"
#include "uitestkeepers.h"

#include <QtTest>
#include <memory>

namespace {

using Info = AbstractDownloadPersistentInfo;

// An information object over the keepers, as the cache makes it.
struct InfoFixture
{
    // The objects made below share these sources with the test, which changes them afterwards and
    // watches what the object does.
    UiTestKeepers keepers;
    QSharedPointer<TestParentSummInfoSource> summaries = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<TestScheduleRecordsKeeper> schedules = QSharedPointer<TestScheduleRecordsKeeper>::create();

    // The persistent and the run-time manager are made for the same id. A record has to be added
    // before this call if the object is to show it.
    std::unique_ptr<AbstractUiDownloadInfo> make(qint64 id)
    {
        return std::make_unique<AbstractUiDownloadInfo>(
            keepers.manager(id), summaries,
            QSharedPointer<AbstractDownloadRunTimeInfoManager>::create(id, keepers.runTime), schedules);
    }
};

// The task number serves both as the mask of active tasks and as the key of its progress, so it
// must be a single task bit. A total of 0 or -1 stands for progress that cannot be worked out.
AbstractDownloadLiveState liveWithProgress(quint64 task, qint64 done, qint64 total)
{
    AbstractDownloadLiveState live;
    live.tasks = task;
    live.tasksProgress.insert(static_cast<AbstractDownloadTask>(task), {done, total});
    return live;
}

} // namespace

class TstUiDownloadInfo : public QObject
{
    Q_OBJECT

private slots:
    void keeperChangeEmitsTheChangedPropertiesThenChanged()
    {
        InfoFixture f;
        Info record = UiTestRecords::withFiles({UiTestRecords::file("a.bin", 1000, {100})});
        record.title = QStringLiteral("first");
        // 0x4 is the bit that autoStartAllowed writes, as writesReachTheChanger shows; without it
        // the check for autoStartAllowed below would fail.
        record.flags = Info::FlagFinalDownload | 0x4;
        f.keepers.add(1, record);
        const auto info = f.make(1);
        QCOMPARE(info->id(), qint64(1));
        QCOMPARE(info->title(), QStringLiteral("first"));
        // Size and downloaded bytes come from the files of the record: one file of 1000 bytes with
        // 100 done.
        QCOMPARE(info->size(), qint64(1000));
        QCOMPARE(info->bytesDownloaded(), qint64(100));
        QVERIFY(info->autoStartAllowed());
        QCOMPARE(info->priority(), AbstractDownloadsUi::DownloadPriorityNormal);

        SignalsRecorder emitted(info.get());
        record.title = QStringLiteral("second");
        // Going from 100 to 400 moves both byte counts, because the only file is also a selected
        // one.
        record.files[0].sections[0].done = 400;
        keepers(f).update(1, record);
        QCOMPARE(emitted.take(),
                 (QList<QByteArray>{"titleChanged", "bytesDownloadedChanged", "selectedBytesDownloadedChanged",
                                    "changed"}));

        // An unchanged pass still ends with changed(); an error of the same code
        // and category with another text is not taken over.
        record.lastError = AbstractError(3, "AbstractDownloadError", "a,1", "first text");
        keepers(f).update(1, record);
        // The flag 0x4 is still set here; the error alone turns autoStartAllowed off, so its
        // signal has to come along.
        QCOMPARE(emitted.take(), (QList<QByteArray>{"errorChanged", "autoStartAllowedChanged", "changed"}));
        QVERIFY(!info->autoStartAllowed());
        // Code, category and source stay equal, so the shown error keeps its first text and
        // errorChanged stays silent.
        record.lastError.edit().description = "another text";
        keepers(f).update(1, record);
        QCOMPARE(emitted.take(), QList<QByteArray>{"changed"});
        QCOMPARE(info->error()->description(), QStringLiteral("first text"));

        // Finishing brings the state, the drag list and the finished flag.
        record.flags |= Info::FlagFinished;
        // The file still has 400 of 1000 bytes, so finished follows the flag of the record here
        // and not the byte count.
        keepers(f).update(1, record);
        // finishedChanged passes on to stateChanged and filesDragUriListChanged
        // before a later receiver hears it.
        QList<QByteArray> names = emitted.take();
        // changed() must be the last signal, so it is taken off before the sort would lose its
        // place.
        QCOMPARE(names.takeLast(), QByteArray("changed"));
        // Sorted because the order among these signals is not part of the check. Their number is:
        // filesDragUriListChanged is expected twice.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QList<QByteArray>{"filesDragUriListChanged", "filesDragUriListChanged", "finishedChanged",
                                           "flagsChanged", "stateChanged"}));
        QCOMPARE(info->filesDragUriList(), QStringList{"file:///downloads/a.bin"});
    }

    void writesReachTheChanger()
    {
        InfoFixture f;
        f.keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 10)}));
        const auto info = f.make(1);
        const auto recorder = f.keepers.changers->recorder(1);

        // Set by property name, so a property that is missing or cannot be written fails here too.
        QVERIFY(info->setProperty("title", QStringLiteral("new title")));
        QVERIFY(info->setProperty("resourceUrl", QUrl("https://example.org/a.bin")));
        QVERIFY(info->setProperty("destinationPath", QStringLiteral("/home/u/Downloads")));
        QVERIFY(info->setProperty("priority", int(AbstractDownloadsUi::DownloadPriorityHigh)));
        QVERIFY(info->setProperty("flags", quint64(0x1005)));
        QVERIFY(info->setProperty("existingFileReaction", int(AbstractDownloadsUi::DefrOverwrite)));
        QCOMPARE(recorder->updateCalls.size(), 6);
        QList<qint64> masks;
        // Each setter must send a call of its own, with a mask naming the one field it filled in.
        for (const auto& call : std::as_const(recorder->updateCalls)) {
            masks << call.fields;
            QCOMPARE(call.mode, BfumSet);
        }
        // The masks stand in the order of the setters above. They number fields, not flags: 0x4
        // here means that the flags field is sent, while 0x4 in flagsCalls is a bit inside that
        // field.
        QCOMPARE(masks, (QList<qint64>{0x100, 0x80, 0x1, 0x10, 0x4, 0x2000}));
        const auto& calls = recorder->updateCalls;
        QCOMPARE(calls[0].info.title, QStringLiteral("new title"));
        QCOMPARE(calls[1].info.source.url, QUrl("https://example.org/a.bin"));
        // The path is sent together with the folder type, so the record does not take it for a
        // destination of another kind.
        QCOMPARE(calls[2].info.destination.type, int(DdtFolder));
        QCOMPARE(calls[2].info.destination.path, QStringLiteral("/home/u/Downloads"));
        // Enumerations go out as the numbers of the record: high priority as 20 and, below,
        // overwriting as 3.
        QCOMPARE(calls[3].info.priority, 20);
        QCOMPARE(calls[4].info.flags, quint64(0x1005));
        QCOMPARE(calls[5].info.existingFileReaction, 3);

        // These switches each ask for a single bit to be set or cleared and do not send the whole
        // flags value, so other bits need not be known.
        QVERIFY(info->setProperty("autoStartAllowed", true));
        QVERIFY(info->setProperty("sequentialDownload", false));
        QVERIFY(info->setProperty("disablePostFinishedTasks", true));
        QVERIFY(info->setProperty("ignoreURatioLimit", true));
        QCOMPARE(recorder->flagsCalls, (QList<RecordingInfoChanger::FlagsCall>{
                                           {0x4, true}, {0x2000, false}, {0x10000, true}, {0x2000000, true}}));

        // The properties wait for the record.
        QCOMPARE(info->title(), QStringLiteral("a.bin"));

        // Values that would damage the record are not asked for.
        recorder->clear();
        info->setResourceUrl(QUrl());
        info->setDestinationPath(QString());
        info->addMirrorUrl(QUrl());
        // An empty URL, path or mirror is dropped before the changer is reached.
        QCOMPARE(recorder->callsCount(), 0);
        info->addMirrorUrl(QUrl("https://mirror.example.org/a.bin"));
        QCOMPARE(recorder->updateCalls.size(), 1);
        QCOMPARE(recorder->updateCalls[0].fields, qint64(0x1000));
        // The call holds only the new mirror and asks for it to be added, unlike the setters
        // above, which use BfumSet.
        QCOMPARE(recorder->updateCalls[0].mode, BfumAdd);
        QCOMPARE(recorder->updateCalls[0].info.rarelySet->mirrors.size(), 1);
        QCOMPARE(recorder->updateCalls[0].info.rarelySet->mirrors[0].source.url, QUrl("https://mirror.example.org/a.bin"));
    }

    void withoutManagers()
    {
        // All four sources are null, so each getter has to give its fallback value and each write
        // has to do nothing.
        AbstractUiDownloadInfo info(nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(info.id(), qint64(-1));
        QCOMPARE(info.parentId(), qint64(-1));
        // Unknown and not normal: without a record there is no priority to show.
        QCOMPARE(info.priority(), AbstractDownloadsUi::DownloadPriorityUnknown);
        QCOMPARE(info.downloadingProgress(), -1);
        QCOMPARE(info.loProgress(), -1.0);
        // The error object exists even without a record, so it can be asked without a null check.
        QVERIFY(!info.error()->hasError());
        info.setTitle(QStringLiteral("x"));
        info.addMirrorUrl(QUrl("https://a.example"));
        QVERIFY(!info.fileInfo(0));
        QCOMPARE(info.nonSkippedFilesCount(), -1);
        QCOMPARE(info.firstNonSkippedFileIndex(), -1);
        QVERIFY(!info.hasLargeEnoughPreviewableMediaFile(0));
        // A model is still made, with no rows, and the caller has to delete it.
        std::unique_ptr<QObject> model(info.filesTreeListModel());
        QCOMPARE(qobject_cast<QAbstractItemModel*>(model.get())->rowCount(), 0);
    }

    void taskProgressSignalsEveryFractionalPass()
    {
        InfoFixture f;
        f.keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 1000)}));
        const auto info = f.make(1);
        // The spy starts after creation, so it counts only what the live states below cause.
        QSignalSpy progress(info.get(), &AbstractUiDownloadInfo::downloadingProgressChanged);

        // 505 of 1000 is 50.5 %, which the whole-number property shows as 50.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x1, 505, 1000));
        QCOMPARE(info->downloadingProgress(), 50);
        QVERIFY(info->downloading());
        QCOMPARE(progress.count(), 1);
        // 50.5 % again: 50 once more, and its signal again.
        AbstractDownloadLiveState live = liveWithProgress(0x1, 505, 1000);
        // The speed makes this state differ from the one before, while the progress stays the
        // same.
        live.payloadDownloadSpeed = 10;
        f.keepers.runTime->setLiveState(1, live);
        QCOMPARE(progress.count(), 2);
        QCOMPARE(info->downloadingProgress(), 50);
        // 50.7 % is shown as 50 again but still signals, since the exact value differs from the
        // stored whole number.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x1, 507, 1000));
        QCOMPARE(progress.count(), 3);
        // Exactly 50 % over the stored 50: nothing.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x1, 500, 1000));
        QCOMPARE(progress.count(), 3);
        // 51 % differs from the stored 50, so it signals, and the shown value moves at last.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x1, 510, 1000));
        QCOMPARE(progress.count(), 4);
        QCOMPARE(info->downloadingProgress(), 51);
        // An unknown total reads -1.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x1, 10, -1));
        QCOMPARE(info->downloadingProgress(), -1);
        // Task 0x8 is allocation. A total of 0 gives -1 and no division, and as the task mask no
        // longer holds 0x1, downloading goes off.
        f.keepers.runTime->setLiveState(1, liveWithProgress(0x8, 1, 0));
        QCOMPARE(info->allocatingProgress(), -1);
        QVERIFY(info->allocating());
        QVERIFY(!info->downloading());
    }

    void parentShowsItsSummaryAndItsOwnValuesAgainWhenItGoes()
    {
        InfoFixture f;
        // Without files of its own, the parent can get the sizes and byte counts below only from
        // the summary.
        Info parent = UiTestRecords::withFiles({});
        parent.title = QStringLiteral("batch");
        // The list of children is what makes this record a parent.
        parent.rarelySet.edit().childrenDownloadsIds = {2, 3};
        parent.lastError = AbstractError(9, "Own", "a,1");
        f.keepers.add(1, parent);
        AbstractDownloadRunTimeInfo ownRunTime;
        AbstractDownloadLiveState ownLive;
        // The own speed of 5 and the own error differ from those of the summary, so each check
        // shows which source was read.
        ownLive.payloadDownloadSpeed = 5;
        f.keepers.runTime->setLiveState(1, ownLive);

        AbstractDownloadSummInfo summary;
        summary.size = 3000;
        summary.selectedSize = 2000;
        summary.bytesDownloaded = 700;
        summary.live.edit().payloadDownloadSpeed = 900;
        summary.live.edit().running = true;
        summary.error = AbstractError(2, "Summ", "b,2");
        summary.finished = false;
        // The summary is in place before the object is made, so the first checks cover the values
        // taken at creation.
        f.summaries->summaries.insert(1, summary);
        const auto info = f.make(1);
        QVERIFY(info->hasChildDownloads());
        QCOMPARE(info->childDownloadsCount(), 2);
        QCOMPARE(info->size(), qint64(3000));
        QCOMPARE(info->selectedSize(), qint64(2000));
        QCOMPARE(info->bytesDownloaded(), qint64(700));
        QCOMPARE(info->downloadSpeed(), qint64(900));
        QVERIFY(info->running());
        QCOMPARE(info->error()->category(), QStringLiteral("Summ"));

        // The parent's own run-time record does not reach it meanwhile.
        ownLive.payloadDownloadSpeed = 7;
        // The record changes from 5 to 7 while the summary hides it; the later checks need that
        // new value.
        f.keepers.runTime->setLiveState(1, ownLive);
        QCOMPARE(info->downloadSpeed(), qint64(900));

        SignalsRecorder emitted(info.get());
        // The signal carries ids only, so the object has to look the summary up again. It must be
        // gone before the signal is sent, or the old one would be found.
        f.summaries->summaries.remove(1);
        emit f.summaries->parentSummInfoChanged({4, 1});
        QCOMPARE(info->size(), qint64(-1)); // no files of its own: not known
        QCOMPARE(info->bytesDownloaded(), qint64(0));
        // 7 is the latest own speed, not the 5 from the start: going back must read the run-time
        // state anew.
        QCOMPARE(info->downloadSpeed(), qint64(7));
        QVERIFY(!info->running());
        QCOMPARE(info->error()->category(), QStringLiteral("Own"));
        QVERIFY(emitted.names.contains("sizeChanged"));
        // One summary signal brings changed() twice here, so joining the updates into one would
        // alter this count.
        QCOMPARE(emitted.names.count("changed"), 2);

        // Another parent's change is not its business.
        emitted.take();
        emit f.summaries->parentSummInfoChanged({4});
        QVERIFY(emitted.names.isEmpty());
    }

    // The state text needs a finished torrent. Running then gives seeding; not running gives
    // upload paused, but only with the post-finished tasks disabled, and otherwise no text.
    void stateOfAFinishedTorrent_data()
    {
        QTest::addColumn<QString>("moduleUid");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("postFinishedTasksDisabled");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("canUpload");

        QTest::newRow("seeding") << "downloadstorrent" << true << true << false << "seeding" << true;
        QTest::newRow("upload paused") << "downloadstorrent" << true << false << true << "upload paused" << true;
        QTest::newRow("stopped torrent") << "downloadstorrent" << true << false << false << "" << true;
        // canUpload goes by the module alone: an unfinished torrent can upload too, while the
        // finished web download below cannot.
        QTest::newRow("unfinished torrent") << "downloadstorrent" << false << true << false << "" << true;
        QTest::newRow("finished web download") << "downloadsweb" << true << true << false << "" << false;
        // The uid is compared with regard to case, so this spelling counts as no torrent.
        QTest::newRow("module uid is exact") << "DownloadsTorrent" << true << true << false << "" << false;
    }

    void stateOfAFinishedTorrent()
    {
        QFETCH(QString, moduleUid);
        QFETCH(bool, finished);
        QFETCH(bool, running);
        QFETCH(bool, postFinishedTasksDisabled);
        InfoFixture f;
        Info record = UiTestRecords::withFiles({UiTestRecords::file("a.iso", 10, {10})});
        record.moduleUid = moduleUid;
        // 0x10000 is the bit that disablePostFinishedTasks writes.
        record.flags = Info::FlagFinalDownload | (finished ? Info::FlagFinished : 0)
                       | (postFinishedTasksDisabled ? 0x10000 : 0);
        f.keepers.add(1, record);
        AbstractDownloadLiveState live;
        live.running = running;
        f.keepers.runTime->setLiveState(1, live);
        const auto info = f.make(1);
        QTEST(info->state(), "state");
        QTEST(info->canUpload(), "canUpload");
        // Read once more by property name, which is the way QML gets it.
        QTEST(info->property("state").toString(), "state");
    }

    void scheduleRecordOfItsOwnId()
    {
        InfoFixture f;
        f.keepers.add(1, UiTestRecords::withFiles({}));
        const auto info = f.make(1);
        SignalsRecorder emitted(info.get());
        // A schedule record of another download must not cause even a bare changed().
        f.schedules->setRecord(2);
        QVERIFY(emitted.names.isEmpty());
        f.schedules->setRecord(1);
        QCOMPARE(emitted.take(), (QList<QByteArray>{"scheduledChanged", "changed"}));
        QVERIFY(info->scheduled());
        // Setting the record again leaves scheduled true, so nothing is emitted. This differs from
        // the persistent record, where an unchanged pass still ends with changed().
        f.schedules->setRecord(1);
        QVERIFY(emitted.names.isEmpty());
        f.schedules->remove(1);
        QCOMPARE(emitted.take(), (QList<QByteArray>{"scheduledChanged", "changed"}));
    }

    void recordMissingAtCreationKeepsTheInitialValues()
    {
        InfoFixture f;
        // Made before the record exists, against the order used in the other tests.
        const auto info = f.make(5);
        // Adding the record later does not fill the object: it keeps no files and no title.
        f.keepers.add(5, UiTestRecords::withPaths({"late.bin"}));
        QCOMPARE(info->filesCount(), 0);
        QVERIFY(info->title().isEmpty());
        AbstractDownloadLiveState live;
        live.payloadUploadSpeed = 3;
        // The run-time state does not depend on the missing record and still gets through.
        f.keepers.runTime->setLiveState(5, live);
        QCOMPARE(info->uploadSpeed(), qint64(3));
    }

    void countsAndFactories()
    {
        InfoFixture f;
        AbstractDownloadFileInfo skipped = UiTestRecords::file("a.mkv", 5000);
        // Priority 0 marks the file as skipped, so two of the three files count and the first of
        // those is at index 1.
        skipped.priority = 0;
        Info record = UiTestRecords::withFiles({skipped, UiTestRecords::file("b.mkv", 5000), UiTestRecords::file("c.txt", 1)});
        f.keepers.add(1, record);
        const auto info = f.make(1);
        QCOMPARE(info->nonSkippedFilesCount(), 2);
        QCOMPARE(info->firstNonSkippedFileIndex(), 1);
        // b.mkv is large enough with 5000 bytes, but the record does not have the flag for playing
        // during the download yet.
        QVERIFY(!info->hasLargeEnoughPreviewableMediaFile(1000));
        record.flags |= Info::FlagSupportsMediaDownloadToPlayAsap;
        f.keepers.update(1, record);
        QVERIFY(info->hasLargeEnoughPreviewableMediaFile(1000));
        // The limit is now above the 5000 bytes of b.mkv, so the flag alone is not enough.
        QVERIFY(!info->hasLargeEnoughPreviewableMediaFile(6000));

        // The index counts the skipped file as well, so 2 is c.txt.
        std::unique_ptr<QObject> fileInfo(info->fileInfo(2));
        QCOMPARE(qobject_cast<AbstractUiDownloadFileInfo*>(fileInfo.get())->path(), QStringLiteral("c.txt"));
        std::unique_ptr<QObject> connections(info->connectionsModel());
        QVERIFY(qobject_cast<AbstractUiDownloadConnectionsModel*>(connections.get()));
        // Each call makes a new model without a parent; the caller owns it and nothing is shared
        // between two callers.
        std::unique_ptr<QObject> other(info->connectionsModel());
        QVERIFY(other.get() != connections.get());
        QVERIFY(!other->parent());
    }

private:
    static UiTestKeepers& keepers(InfoFixture& f) { return f.keepers; }
};

QTEST_MAIN(TstUiDownloadInfo)
#include "tst_uidownloadinfo.moc"
