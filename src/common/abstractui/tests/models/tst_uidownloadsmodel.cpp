/*
 * Tests the downloads list model against keepers, a summary manager and a schedule keeper held in
 * memory. Each test fills the keepers with records, makes the model over them, changes a keeper, a
 * filter, a check mark or the sort, and then reads rows and counts signals. A shared fixture owns
 * the sources and the model, so a change made in a keeper reaches the model as it would in use.
 * Expected values are either written out or built a second way, by replaying updates on a single
 * row or by making a fresh model or tracker. Some results arrive only after the event loop has
 * run, and those are awaited rather than read at once.
 */
#include "downloads/abstractuidownloadsinfos.h"
#include "faketagsmanager.h"
#include "frontend/appabstractuisettingsapply.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "trackers/abstractuidownloadslogics.h"
#include "uitestkeepers.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <tuple>

namespace {

using ModelRow = AbstractUiDownloadsModelRow;

// The model over the engine's real keepers, summary manager, schedule keeper
// and sorted view, watched by the model tester.
struct ModelFixture
{
    // Must stay the first member: the initialisers below read its infos, runTime and changers, and
    // members are initialised in the order they are declared.
    UiTestKeepers keepers;
    // The same object goes to the logics' infos and to the model, so a test that asks it for a
    // summary sees the one the model was given.
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summaries =
        QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(keepers.infos, keepers.runTime);
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<FakeTagsManager> tags = QSharedPointer<FakeTagsManager>::create();
    // Takes summaries and schedules, so it has to be declared after both; logics in turn is made
    // from it.
    QSharedPointer<AbstractUiDownloadsInfos> infos = QSharedPointer<AbstractUiDownloadsInfos>::create(
        keepers.infos, keepers.runTime, summaries, keepers.changers, schedules);
    QSharedPointer<AbstractUiDownloadsLogics> logics = QSharedPointer<AbstractUiDownloadsLogics>::create(infos);
    // Null until build() runs or a test makes the model itself. value() and listedIds()
    // dereference it without a check, so neither may be called earlier.
    QSharedPointer<AbstractUiDownloadsModel> model;
    // Declared after the model, so it is destroyed first and does not outlive what it watches. It
    // stays null in tests that make the model themselves, which therefore run without it.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Makes the model from whatever the keepers hold at the time, then sorts it by id ascending
    // unless told otherwise. With that default, row r holds the r-th smallest listed id, which is
    // why many tests can write their expected rows as plain id lists. Order 0 is ascending, 1
    // descending.
    AbstractUiDownloadsModel& build(AbstractDownloadPersistentInfoSortBy key = AdpiSortById, int order = 0)
    {
        model = QSharedPointer<AbstractUiDownloadsModel>::create(keepers.infos, keepers.runTime, summaries, schedules,
                                                                 tags, logics, keepers.changers);
        // In this mode a breach of the item model contract is reported as a failure of the running
        // test, even though the test has no check of its own for it.
        tester = std::make_unique<QAbstractItemModelTester>(model.data(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Done after the tester is attached, so the signals of this first sort change are checked
        // too.
        model->setSortBy({key, order});
        return *model;
    }

    // Takes a row, not a download id; go through listedIds() or indexById() to find the row of an
    // id.
    QVariant value(int row, int role) const { return model->data(model->index(row), role); }

    // Asks the model row by row, so the result is in the order shown. Where order is not the
    // point, wrap it in modelSorted().
    QList<qint64> listedIds() const
    {
        QList<qint64> ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids.append(model->idByIndex(r));
        return ids;
    }

    // QVERIFY returns only from this helper. If the record is refused the test is marked failed,
    // but its body goes on after the call.
    void schedule(qint64 id) { QVERIFY(schedules->setRecord(id, {127, 0, 60})); }

    // The first role (beside the schedule and the check box) in which row `r`
    // differs from a row of download `id` built through the updates that
    // follow changes; 0 where it holds what they would store.
    int firstRoleUnlikeUpdates(int r, qint64 id, AbstractUiDownloadsModelErrorTexts& texts) const
    {
        // A local copy, because its address is passed on below and must stay valid through the
        // whole call.
        const AbstractDownloadPersistentInfo record = keepers.record(id);
        // Read once and handed to both later updates, so that they agree on whether a summary was
        // applied. With one present, its values are shown in place of the record's own, as
        // parentShowsItsSummaryWhileItHasOne() tests.
        const bool hasSummary = summaries->hasSummInfo(id);
        ModelRow updated;
        if (hasSummary)
            updated.updateByParentSummInfo(summaries->summInfo(id), texts);
        updated.updateByPersistentInfo(id, &record, hasSummary, texts);
        updated.updateByRunTimeInfo(keepers.runTime->info(id), hasSummary, texts);
        // Walks the roles as one unbroken range with both ends included, so a role added between
        // FirstRole and LastRole is compared without a change here. Returning 0 for "no
        // difference" works as long as FirstRole is above 0.
        for (int role = ModelRow::FirstRole; role <= ModelRow::LastRole; ++role) {
            // None of the three updates is given the schedule or the check marks, so these two
            // roles would differ for reasons that have nothing to do with the record. Tests that
            // care compare them apart.
            if (role != ModelRow::ScheduledRole && role != ModelRow::CheckedRole && value(r, role) != updated.value(role, 0))
                return role;
        }
        return 0;
    }

    // Starts from a default live state and replaces the stored one whole, so anything not passed
    // falls back to its default: setLive(2, true, 6) after a call with tasks clears the tasks.
    void setLive(qint64 id, bool running, qint64 speed = 0, quint64 tasks = 0)
    {
        AbstractDownloadLiveState live;
        live.running = running;
        live.payloadDownloadSpeed = speed;
        // Twice the payload speed, so that the two can be told apart. With speed 70 the row must
        // show 70; a model reading the wrong field would show 140.
        live.downloadSpeed = speed * 2;
        live.tasks = tasks;
        keepers.runTime->setLiveState(id, live);
    }
};

// The path is made from the title, so "d1" has the file "d1.bin". The file keeps that name when a
// test later changes or clears the title. A parent of -1 makes a top-level download.
AbstractDownloadPersistentInfo modelRecord(const QString& title, qint64 order = 0, qint64 parent = -1)
{
    AbstractDownloadPersistentInfo record = UiTestRecords::withPaths({title + QStringLiteral(".bin")});
    record.title = title;
    record.order = order;
    record.parentDownloadId = parent;
    return record;
}

// Takes its list by value and sorts the copy, for comparisons with expected ids written in
// ascending order.
QList<qint64> modelSorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The third argument of dataChanged is the role list; the first two are the corner indexes.
// Comparing the result with a list is sensitive to order, so the model has to name roles in the
// order the test expects. The index i must be below spy.count().
QList<int> spyRoles(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(2).value<QList<int>>();
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, where there is one. A new test must be declared here or it is not run. Every
// test makes its own fixture, so none depends on what an earlier one left behind.
class TstUiDownloadsModel : public QObject
{
    Q_OBJECT

private slots:
    void insertionsAndRemovalsGoInRuns();
    void changesNameOnlyChangedRoles();
    void parentShowsItsSummaryWhileItHasOne();
    void resortedRowShowsItsNewDownload();
    void emptyRunTimeResetClearsRowsInPlace();
    void runTimeChangesOfManyComeInRuns();
    void rowsMadeWithTheListAreWhole_data();
    void rowsMadeWithTheListAreWhole();
    void rowsOfALongListAreWholeInEveryBlock();
    void laterRowsOfAFirstListAreMadeBeside();
    void filters_data();
    void filters();
    void titleFilterNarrowsWithoutRebuild();
    void titleFilterFoldsLikeLowerCase_data();
    void titleFilterFoldsLikeLowerCase();
    void titleFilterFollowsRetitledRecords();
    void scheduledSurvivesFilterChange();
    void parentListIsLeftOnlyWhenParentGoes();
    void tagFilterFollowsTagChanges();
    void checkRanges();
    void checkAllAndSome();
    void movesHandOutOrdersAgain();
    void moveFlagsNeedOrderSort();
    void movesThatMeetBadRecordsChangeNothing();
    void modelTrackerMatchesRebuild();
    void modelTrackerAggregates();
    void settingsApplySort();
};

// Neighbouring rows must come and go in one signal per run, not one per row. Sorted by id,
// download n sits in row n - 1 until something is removed, which gives the row numbers below.
void TstUiDownloadsModel::insertionsAndRemovalsGoInRuns()
{
    ModelFixture f;
    for (qint64 id = 1; id <= 3; ++id)
        f.keepers.add(id, modelRecord(QStringLiteral("d%1").arg(id)));
    AbstractUiDownloadsModel& model = f.build();
    QCOMPARE(model.rowCount(), 3);

    // Connected after build(), so the rows made with the model are not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QList<AbstractDownloadPersistentInfo> fresh;
    for (qint64 id = 4; id <= 8; ++id) {
        AbstractDownloadPersistentInfo record = modelRecord(QStringLiteral("d%1").arg(id));
        // Downloads with this value are still listed; filters() has a record with 2, which is not.
        record.createdBy = 1;
        fresh.append(record);
    }
    // Ids and records are parallel lists. The three new ids sort behind 1 to 3 and land side by
    // side, hence one signal for rows 3 to 5.
    f.keepers.infos->add({4, 5, 6}, fresh.mid(0, 3));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(inserted.at(0).at(2).toInt(), 5);
    // mid(3) leaves the records of 7 and 8, matching the two ids.
    f.keepers.infos->add({7, 8}, fresh.mid(3));
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(f.value(6, ModelRow::TitleRole).toString(), QStringLiteral("d7"));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy removedFromList(&model, &AbstractUiDownloadsModel::removedFromList);
    // These ids sit in rows 2, 3 and 7, which makes two runs: 2 to 3 and 7 alone.
    f.keepers.infos->remove({3, 4, 8});
    QCOMPARE(removed.count(), 2);
    // The lower end of the list goes first. Taking out row 7 leaves rows 2 and 3 where they were,
    // while the other way round the last run would have moved up by two before its turn.
    QCOMPARE(removed.at(0).at(1).toInt(), 7);
    QCOMPARE(removed.at(0).at(2).toInt(), 7);
    QCOMPARE(removed.at(1).at(1).toInt(), 2);
    QCOMPARE(removed.at(1).at(2).toInt(), 3);
    QCOMPARE(removedFromList.count(), 1);
    // One signal for the whole removal, after the fashion of the runs: 8 from the last run, then 3
    // and 4, not the order in which the ids were passed to remove().
    QCOMPARE(removedFromList.at(0).at(0).toList(), QVariantList({qint64(8), qint64(3), qint64(4)}));
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 5, 6, 7}));
    // The rows kept their own values while the runs moved past them.
    for (int r = 0; r < model.rowCount(); ++r)
        QCOMPARE(f.value(r, ModelRow::TitleRole).toString(), QStringLiteral("d%1").arg(f.listedIds().at(r)));
}

// Views repaint by role, so a change has to name exactly the roles whose shown value differs. The
// signal's role list is compared whole, which catches both missing and surplus roles.
void TstUiDownloadsModel::changesNameOnlyChangedRoles()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("one")));
    f.keepers.add(2, modelRecord(QStringLiteral("two")));
    AbstractUiDownloadsModel& model = f.build();
    // Sets the starting point before the spy exists. The next call differs from it in speed alone,
    // so RunningRole must not be named again.
    f.setLive(1, true, 100);
    QCOMPARE(f.value(0, ModelRow::DownloadSpeedRole).toLongLong(), 100);
    QVERIFY(f.value(0, ModelRow::RunningRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The total download speed changes as well, from 200 to 500, yet only the payload speed's role
    // is expected.
    f.setLive(1, true, 250);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(spyRoles(changed, 0), QList<int>({ModelRow::DownloadSpeedRole}));
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);

    changed.clear();
    AbstractDownloadPersistentInfo record = f.keepers.record(2);
    record.title = QStringLiteral("second");
    // Two fields of one record change in a single update, and both must arrive in one signal.
    record.priority = 11;
    f.keepers.update(2, record);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(spyRoles(changed, 0), QList<int>({ModelRow::TitleRole, ModelRow::PriorityRole}));
    QCOMPARE(f.value(1, ModelRow::TitleRole).toString(), QStringLiteral("second"));

    changed.clear();
    // Writes the record that is already stored. The model must find nothing changed and stay
    // silent.
    f.keepers.update(2, record);
    QCOMPARE(changed.count(), 0);

    // Errors show their short text; an aborted operation shows none.
    record.lastError = AbstractError(4, "GenericError", "t");
    f.keepers.update(2, record);
    QCOMPARE(f.value(1, ModelRow::ErrorRole).toString(), QString());
    record.lastError = AbstractError(404, "HttpError", "t");
    f.keepers.update(2, record);
    // Tests only that some text is there, so the wording can change without touching this test.
    QVERIFY(!f.value(1, ModelRow::ErrorRole).toString().isEmpty());
}

// A parent's row takes its figures from the summary of its children while the summary exists and
// must return to its own record when it goes. The expected figures are read from the summary
// manager, so the test does not depend on how they are added up.
void TstUiDownloadsModel::parentShowsItsSummaryWhileItHasOne()
{
    ModelFixture f;
    AbstractDownloadPersistentInfo parent = modelRecord(QStringLiteral("parent"));
    parent.files = {UiTestRecords::file(QStringLiteral("own.bin"), 10)};
    // This list is what gives the parent a summary. It names download 2 before that record is
    // added; the child in turn names 1 as its parent.
    parent.rarelySet.edit().childrenDownloadsIds = {2};
    f.keepers.add(1, parent);
    AbstractDownloadPersistentInfo child = modelRecord(QStringLiteral("child"), 0, 1);
    child.files = {UiTestRecords::file(QStringLiteral("c.bin"), 500, {500})};
    child.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    f.keepers.add(2, child);
    f.build();
    // The child is not a row of its own, since the model lists the top level by default.
    QCOMPARE(f.listedIds(), QList<qint64>({1}));
    QVERIFY(f.summaries->hasSummInfo(1));
    const AbstractDownloadSummInfo summ = f.summaries->summInfo(1);
    QCOMPARE(f.value(0, ModelRow::SizeRole).toLongLong(), summ.effectiveSize());
    // The parent's own file has size 10. Without this check the comparison above could pass with
    // the row showing its own size, if the summary happened to give the same.
    QVERIFY(f.value(0, ModelRow::SizeRole).toLongLong() != 10);
    QCOMPARE(f.value(0, ModelRow::FinishedRole).toBool(), summ.finished);
    QCOMPARE(f.value(0, ModelRow::BytesDownloadedRole).toLongLong(), summ.bytesDownloaded);

    // The summary's running flag wins over the parent's own record.
    f.setLive(2, true, 40);
    QVERIFY(f.value(0, ModelRow::RunningRole).toBool());
    QCOMPARE(f.value(0, ModelRow::DownloadSpeedRole).toLongLong(), f.summaries->summInfo(1).live->payloadDownloadSpeed);

    // Download 2 still runs at speed 40 and still names 1 as its parent, so the emptied list alone
    // ends the summary. The row must then drop to its own size of 10, not running, speed 0.
    parent.rarelySet.edit().childrenDownloadsIds.clear();
    f.keepers.update(1, parent);
    QVERIFY(!f.summaries->hasSummInfo(1));
    QCOMPARE(f.value(0, ModelRow::SizeRole).toLongLong(), 10);
    QVERIFY(!f.value(0, ModelRow::RunningRole).toBool());
    QCOMPARE(f.value(0, ModelRow::DownloadSpeedRole).toLongLong(), 0);
}

// When a sort moves downloads between rows, everything a row holds must move along: live values,
// schedule, check mark and title. Each is set on download 2 only, so one left behind in its old
// row shows up as a value on download 1.
void TstUiDownloadsModel::resortedRowShowsItsNewDownload()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("a")));
    f.keepers.add(2, modelRecord(QStringLiteral("b")));
    AbstractUiDownloadsModel& model = f.build(AdpiSortByTitle, 0);
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2}));
    f.setLive(2, true, 70);
    f.schedule(2);
    model.setChecked(2, true);
    QVERIFY(f.value(1, ModelRow::ScheduledRole).toBool());

    AbstractDownloadPersistentInfo record = f.keepers.record(1);
    // Takes "a" behind "b", so the two rows swap.
    record.title = QStringLiteral("c");
    f.keepers.update(1, record);
    // The view sorts again on a later turn of the event loop, so the new order is awaited, not
    // read at once.
    QTRY_COMPARE(f.listedIds(), QList<qint64>({2, 1}));
    QVERIFY(f.value(0, ModelRow::RunningRole).toBool());
    QCOMPARE(f.value(0, ModelRow::DownloadSpeedRole).toLongLong(), 70);
    QVERIFY(f.value(0, ModelRow::ScheduledRole).toBool());
    QVERIFY(f.value(0, ModelRow::CheckedRole).toBool());
    QCOMPARE(f.value(0, ModelRow::TitleRole).toString(), QStringLiteral("b"));
    QVERIFY(!f.value(1, ModelRow::RunningRole).toBool());
    QVERIFY(!f.value(1, ModelRow::ScheduledRole).toBool());
    QVERIFY(!f.value(1, ModelRow::CheckedRole).toBool());
    QCOMPARE(f.value(1, ModelRow::TitleRole).toString(), QStringLiteral("c"));
    // Asks by id as well, since the marks belong to downloads and not to rows.
    QVERIFY(model.isChecked(2));
    QVERIFY(!model.isChecked(1));
}

// Clearing every run-time record at once must not reset the model: the rows stay and only their
// values change, told with dataChanged.
void TstUiDownloadsModel::emptyRunTimeResetClearsRowsInPlace()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("a")));
    f.keepers.add(2, modelRecord(QStringLiteral("b")));
    AbstractUiDownloadsModel& model = f.build();
    // The task bit makes DownloadingRole true for the first download. The second runs without it,
    // so the two rows do not change in the same set of roles.
    f.setLive(1, true, 5, 0x1);
    f.setLive(2, true, 6);
    QVERIFY(f.value(0, ModelRow::DownloadingRole).toBool());

    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    f.keepers.runTime->reset({});
    // Counts the announcement of a reset, which comes before any row is touched.
    QCOMPARE(reset.count(), 0);
    // Neighbouring rows in one signal, with the roles either changed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    QVERIFY(spyRoles(changed, 0).contains(ModelRow::DownloadingRole));
    QVERIFY(spyRoles(changed, 0).contains(ModelRow::DownloadSpeedRole));
    for (int r = 0; r < 2; ++r) {
        QVERIFY(!f.value(r, ModelRow::RunningRole).toBool());
        QCOMPARE(f.value(r, ModelRow::DownloadSpeedRole).toLongLong(), 0);
        // -1 is what a row shows for progress when there is none to report; 0 would be a real
        // value.
        QCOMPARE(f.value(r, ModelRow::DownloadingProgressRole).toDouble(), -1.0);
    }
    QVERIFY(!f.value(0, ModelRow::DownloadingRole).toBool());

    // A row the filter left out while the records went comes back with the new ones.
    f.setLive(2, true, 9);
    // Leaves out download 2, whose live state was just set to speed 9, so the next reset happens
    // while it has no row to update.
    model.setDownloadsTitleFilter(QStringLiteral("a"));
    QCOMPARE(f.listedIds(), QList<qint64>({1}));
    f.keepers.runTime->reset({});
    // Download 2 gets a row again. It must show the emptied record, not the running state and
    // speed 9 it had when it was filtered out.
    model.setDownloadsTitleFilter(QString());
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2}));
    QVERIFY(!f.value(1, ModelRow::RunningRole).toBool());
    QCOMPARE(f.value(1, ModelRow::DownloadSpeedRole).toLongLong(), 0);
}

// A change of many run-time records must arrive as one signal per run of neighbouring rows, and
// must reach the filter only when the filter reads such records.
void TstUiDownloadsModel::runTimeChangesOfManyComeInRuns()
{
    ModelFixture f;
    for (qint64 id = 1; id <= 6; ++id)
        f.keepers.add(id, modelRecord(QStringLiteral("d%1").arg(id)));
    AbstractUiDownloadsModel& model = f.build();
    // Every title contains this letter, so no row goes, but a filter is now in force while the
    // run-time records change.
    model.setDownloadsTitleFilter(QStringLiteral("d"));
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 3, 4, 5, 6}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // updateFlags() collects the touched ids of the whole batch in two lists, and
    // announceChanges() then tells them in one go. Announcing inside the loop would give one
    // signal per download and break the counts below. The third argument of updateFlags() is the
    // mask, so a value of 0 clears the flag.
    auto markMissing = [&](const QList<qint64>& ids, bool missing) {
        QList<qint64> added;
        QList<qint64> changedIds;
        for (qint64 id : ids)
            f.keepers.runTime->updateFlags(id, missing ? AbstractDownloadRunTimeInfo::FlagMissingFiles : 0,
                                           AbstractDownloadRunTimeInfo::FlagMissingFiles, added, changedIds);
        f.keepers.runTime->announceChanges(added, changedIds);
    };
    // The files found missing of all but the third: two runs, around the row that did not change.
    markMissing({1, 2, 4, 5, 6}, true);
    QCOMPARE(changed.count(), 2);
    // Row is id minus one, so ids 1 and 2 are rows 0 to 1, and ids 4 to 6 are rows 3 to 5.
    for (const auto& [i, first, last] : {std::tuple{0, 0, 1}, std::tuple{1, 3, 5}}) {
        QCOMPARE(changed.at(i).at(0).value<QModelIndex>().row(), first);
        QCOMPARE(changed.at(i).at(1).value<QModelIndex>().row(), last);
        QCOMPARE(spyRoles(changed, i), QList<int>({ModelRow::MissingFilesRole}));
    }
    QVERIFY(f.value(5, ModelRow::MissingFilesRole).toBool());
    QVERIFY(!f.value(2, ModelRow::MissingFilesRole).toBool());
    // A filter that reads no run-time record keeps every row; one that does follows the change.
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 3, 4, 5, 6}));
    // From here a row's place in the list depends on the flag itself.
    model.setMissingFilesFilter(AbstractDownloadsUi::MffAcceptMissingFiles);
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 4, 5, 6}));
    // Download 3 has to come in and 5 has to go without the filter being set again, turning 1, 2,
    // 4, 5, 6 into 1, 2, 3, 4, 6.
    markMissing({3}, true);
    markMissing({5}, false);
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2, 3, 4, 6}));
    // Row 2 was download 3 before the filter and is download 3 again now, this time with the flag
    // set.
    QVERIFY(f.value(2, ModelRow::MissingFilesRole).toBool());
}

void TstUiDownloadsModel::rowsMadeWithTheListAreWhole_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("a download running") << true;
    // In this case setLive() is not called for any download, so the rows have to fill their
    // run-time roles without a record to read.
    QTest::newRow("no run-time record at all") << false;
}

// The model made over keepers that hold the downloads already (a start):
// each row comes whole from the one sorted list, nothing is redone after.
void TstUiDownloadsModel::rowsMadeWithTheListAreWhole()
{
    QFETCH(bool, running);
    ModelFixture f;
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    for (qint64 id = 1; id <= 4; ++id) {
        AbstractDownloadPersistentInfo record = modelRecord(QStringLiteral("d%1").arg(id));
        // Download 2 gets base + 10 seconds, 1, 3 and 4 get base - 1, - 3 and - 4, and the parent
        // below gets base - 10. Newest first, that lists 2, 1, 3, 4, 5, so ids and rows do not
        // line up by accident.
        record.creationTime = base.addSecs(id == 2 ? 10 : -id);
        f.keepers.add(id, record);
    }
    AbstractDownloadPersistentInfo parent = modelRecord(QStringLiteral("parent"));
    parent.creationTime = base.addSecs(-10);
    parent.rarelySet.edit().childrenDownloadsIds = {6};
    f.keepers.add(5, parent);
    AbstractDownloadPersistentInfo child = modelRecord(QStringLiteral("child"), 0, 5);
    child.files = {UiTestRecords::file(QStringLiteral("c.bin"), 500, {200})};
    f.keepers.add(6, child);
    if (running) {
        f.setLive(3, true, 70, 0x1);
        // Download 6 is the child; its live state must show in the row of its parent, 5.
        f.setLive(6, true, 30, 0x1);
    }
    f.schedule(4);

    // Made directly, not with build(), because build() sets a sort and this test needs the list
    // exactly as the constructor leaves it, in the model's own default sort.
    f.model = QSharedPointer<AbstractUiDownloadsModel>::create(f.keepers.infos, f.keepers.runTime, f.summaries,
                                                               f.schedules, f.tags, f.logics, f.keepers.changers);
    AbstractUiDownloadsModel& model = *f.model;
    // Connected after the constructor, so both spies record only work done once the list was
    // there.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortByCreationTime, 1}));
    QCOMPARE(f.listedIds(), QList<qint64>({2, 1, 3, 4, 5}));
    for (int r = 0; r < model.rowCount(); ++r) {
        const qint64 id = f.listedIds().at(r);
        // Download 3 runs by itself and 5 through its child.
        const bool live = running && (id == 3 || id == 5);
        QCOMPARE(f.value(r, ModelRow::TitleRole).toString(), id == 5 ? QStringLiteral("parent") : QStringLiteral("d%1").arg(id));
        // Every run-time role holds a value, an idle one's where nothing runs.
        QCOMPARE(f.value(r, ModelRow::RunningRole), QVariant(live));
        QCOMPARE(f.value(r, ModelRow::DownloadingRole), QVariant(live));
        QCOMPARE(f.value(r, ModelRow::LoRunningRole), QVariant(false));
        // Expected of running rows too, as setLive() sets no progress.
        QCOMPARE(f.value(r, ModelRow::DownloadingProgressRole), QVariant(-1.0));
        QCOMPARE(f.value(r, ModelRow::ScheduledRole), QVariant(id == 4));
        // A check mark that was never set reads as an invalid QVariant, not as false.
        QCOMPARE(f.value(r, ModelRow::CheckedRole), QVariant());
    }
    // Made in one pass, each row holds what the updates that follow changes
    // would store, role by role.
    AbstractUiDownloadsModelErrorTexts texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        const qint64 id = f.listedIds().at(r);
        QCOMPARE(f.firstRoleUnlikeUpdates(r, id, texts), 0);
    }
    QCOMPARE(f.value(2, ModelRow::DownloadSpeedRole), QVariant(qint64(running ? 70 : 0)));
    QCOMPARE(f.value(0, ModelRow::DownloadSpeedRole), QVariant(qint64(0)));
    // The parent's row shows its children's summary.
    QCOMPARE(f.value(4, ModelRow::DownloadSpeedRole).toLongLong(), f.summaries->summInfo(5).live->payloadDownloadSpeed);
    QCOMPARE(f.value(4, ModelRow::BytesDownloadedRole).toLongLong(), f.summaries->summInfo(5).bytesDownloaded);
    // Gives late work time to run. A list that was patched up afterwards would show itself here as
    // a change or a reset.
    QTest::qWait(30);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(resets.count(), 0);

    // What changes after the list was made still reaches its row and place.
    AbstractDownloadPersistentInfo record = f.keepers.record(4);
    // Ten seconds newer than download 2, until now the first, so 4 moves from row 3 to row 0 and
    // its schedule mark has to go with it.
    record.creationTime = base.addSecs(20);
    f.keepers.update(4, record);
    f.setLive(1, true, 5);
    QTRY_COMPARE(f.listedIds(), QList<qint64>({4, 2, 1, 3, 5}));
    // Row 2 is download 1 in the new order, which was set running after its row had been made.
    QCOMPARE(f.value(2, ModelRow::RunningRole), QVariant(true));
    QCOMPARE(f.value(0, ModelRow::ScheduledRole), QVariant(true));
}

// A long list's rows are made by two threads, a half each: every row,
// at the halves' meeting place too, holds its own download's values.
void TstUiDownloadsModel::rowsOfALongListAreWholeInEveryBlock()
{
    ModelFixture f;
    // An odd count, so the two halves cannot be of equal length.
    constexpr qint64 Count = 5001;
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    QSet<qint64> scheduled;
    for (qint64 id = 1; id <= Count; ++id) {
        // 7919 is a prime above Count, so the remainders of ids 1 to 5001 are all different and no
        // two downloads share a creation time. Id 1 gets 7919 - 5001 = 2918 seconds, id 2 gets
        // 15838 - 15003 = 835.
        AbstractDownloadPersistentInfo record = modelRecord(QStringLiteral("d%1").arg(id));
        // Ids and places disagree: the newest first puts them in another order.
        record.creationTime = base.addSecs((id * 7919) % Count);
        if (id % 13 == 0)
            record.lastError = AbstractError(3, "AbstractDownloadError", "a,1");
        if (id % 101 == 0)
            record.rarelySet.edit().childrenDownloadsIds = {Count + id};
        // The divisors 13, 17, 29 and 101 spread errors, live states, schedules and children over
        // the whole list in changing combinations, so both halves hold rows of each kind.
        f.keepers.add(id, record);
        if (id % 101 == 0)
            f.keepers.add(Count + id, modelRecord(QStringLiteral("c%1").arg(id), 0, id));
        // The speed is the id itself, so a value that ended up in another download's row is
        // recognised.
        if (id % 17 == 0)
            f.setLive(id, true, id, 0x1);
        if (id % 29 == 0) {
            f.schedule(id);
            // Kept beside the schedule keeper because firstRoleUnlikeUpdates() leaves the schedule
            // out.
            scheduled.insert(id);
        }
    }
    f.model = QSharedPointer<AbstractUiDownloadsModel>::create(f.keepers.infos, f.keepers.runTime, f.summaries,
                                                               f.schedules, f.tags, f.logics, f.keepers.changers);
    AbstractUiDownloadsModel& model = *f.model;
    // Children have ids from Count + 101 up and do not clash with the others. As they name a
    // parent, they add no row at the top level.
    QCOMPARE(model.rowCount(), int(Count));
    AbstractUiDownloadsModelErrorTexts texts;
    QDateTime previous;
    for (int r = 0; r < model.rowCount(); ++r) {
        const qint64 id = model.idByIndex(r);
        const AbstractDownloadPersistentInfo record = f.keepers.record(id);
        // Newest first means a time may not be later than the one before. Row 0 has no
        // predecessor, and previous is still an invalid date there.
        QVERIFY(r == 0 || record.creationTime <= previous);
        previous = record.creationTime;
        // Makes sure every 101st download really has a summary. Without one, the comparison below
        // would pass and leave the summary's part of the rows untested.
        QCOMPARE(f.summaries->hasSummInfo(id), id % 101 == 0);
        QCOMPARE(f.firstRoleUnlikeUpdates(r, id, texts), 0);
        QCOMPARE(f.value(r, ModelRow::ScheduledRole), QVariant(scheduled.contains(id)));
    }
    // Two of the values the rows took from their records, read as the window reads them.
    const int errored = model.indexById(13);
    QVERIFY(!f.value(errored, ModelRow::ErrorRole).toString().isEmpty());
    QCOMPARE(f.value(model.indexById(17), ModelRow::DownloadSpeedRole), QVariant(qint64(17)));
}

// A parent of -1 stands for the top level, -2 for every download, and another number for the
// children of that download. A state, tag or title left at 0 or empty does not filter. The ids
// refer to the seven downloads that filters() makes; number 6 is in no expected list.
void TstUiDownloadsModel::filters_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qlonglong>("parent");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QList<qint64>>("listed");

    using U = AbstractDownloadsUi::DownloadState;
    const int off = AbstractDownloadsUi::MffOff;
    QTest::newRow("top level") << 0 << QString() << -1LL << 0 << off << QList<qint64>{1, 2, 3, 7};
    QTest::newRow("every download") << 0 << QString() << -2LL << 0 << off << QList<qint64>{1, 2, 3, 4, 5, 7};
    QTest::newRow("children of 3") << 0 << QString() << 3LL << 0 << off << QList<qint64>{4, 5};
    // The filter names a download that does not exist, which gives an empty list and not the top
    // level.
    QTest::newRow("parent without record") << 0 << QString() << 99LL << 0 << off << QList<qint64>{};
    QTest::newRow("finished") << int(U::FilterFinished) << QString() << -1LL << 0 << off << QList<qint64>{1};
    QTest::newRow("non-finished") << int(U::FilterNonFinished) << QString() << -1LL << 0 << off
                                  << QList<qint64>{2, 3, 7};
    QTest::newRow("finished and not") << int(U::FilterFinished | U::FilterNonFinished) << QString() << -1LL << 0
                                      << off << QList<qint64>{1, 2, 3, 7};
    QTest::newRow("running") << int(U::FilterRunning) << QString() << -1LL << 0 << off << QList<qint64>{2};
    // Download 2 is running and is still expected, so this state on its own has no effect.
    QTest::newRow("stopped alone filters nothing") << int(U::FilterStopped) << QString() << -1LL << 0 << off
                                                   << QList<qint64>{1, 2, 3, 7};
    QTest::newRow("title, any case") << 0 << QStringLiteral("CHILD") << -2LL << 0 << off << QList<qint64>{4, 5};
    QTest::newRow("title past ASCII, any case") << 0 << QStringLiteral("ÉTÉ") << -1LL << 0 << off << QList<qint64>{7};
    QTest::newRow("title, ASCII filter in a title past ASCII")
        << 0 << QStringLiteral("ZETA") << -1LL << 0 << off << QList<qint64>{7};
    QTest::newRow("tag at top level") << 0 << QString() << -1LL << 9 << off << QList<qint64>{1};
    QTest::newRow("tag everywhere") << 0 << QString() << -2LL << 9 << off << QList<qint64>{1, 4};
    QTest::newRow("unknown tag") << 0 << QString() << -1LL << 77 << off << QList<qint64>{};
    // Download 5 is a child of 3 and yet is listed here beside 7. Looking for missing files at the
    // top level also brings up children, which none of the other top-level rows does.
    QTest::newRow("missing files, child at top level")
        << 0 << QString() << -1LL << 0 << int(AbstractDownloadsUi::MffAcceptMissingFiles) << QList<qint64>{5, 7};
    // The reverse choice drops 7 but does not bring in child 4, although its files are not
    // missing.
    QTest::newRow("without missing files")
        << 0 << QString() << -1LL << 0 << int(AbstractDownloadsUi::MffAcceptNormal) << QList<qint64>{1, 2, 3};
}

// Makes one fixed set of downloads, sets all five filters of the data row and compares the list at
// the end.
void TstUiDownloadsModel::filters()
{
    QFETCH(int, states);
    QFETCH(QString, title);
    QFETCH(qlonglong, parent);
    QFETCH(int, tag);
    QFETCH(int, missing);
    QFETCH(QList<qint64>, listed);

    ModelFixture f;
    AbstractDownloadPersistentInfo finished = modelRecord(QStringLiteral("Alpha"));
    finished.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    f.keepers.add(1, finished);
    f.keepers.add(2, modelRecord(QStringLiteral("Beta")));
    AbstractDownloadPersistentInfo parentRecord = modelRecord(QStringLiteral("Gamma"));
    parentRecord.rarelySet.edit().childrenDownloadsIds = {4, 5};
    f.keepers.add(3, parentRecord);
    f.keepers.add(4, modelRecord(QStringLiteral("Delta child"), 0, 3));
    f.keepers.add(5, modelRecord(QStringLiteral("Eps Child"), 0, 3));
    AbstractDownloadPersistentInfo hidden = modelRecord(QStringLiteral("Hidden child"));
    // Keeps this download out of every list, even the one that asks for every download.
    hidden.createdBy = 2;
    f.keepers.add(6, hidden);
    f.keepers.add(7, modelRecord(QStringLiteral("Zeta été")));
    f.setLive(2, true, 10);
    // Set on a child and, in the next line, on a top-level download, so that the missing files
    // filter can be seen treating the two.
    f.keepers.runTime->changeFlags(5, AbstractDownloadRunTimeInfo::FlagMissingFiles, BfumAdd, false);
    f.keepers.runTime->changeFlags(7, AbstractDownloadRunTimeInfo::FlagMissingFiles, BfumAdd, false);
    f.tags->addTag(9, QStringLiteral("nine"), QColor());
    f.tags->changeDownloadsTag({1, 4}, 9, true);

    AbstractUiDownloadsModel& model = f.build();
    // The filters go in one after another on a living model, each setter working with those
    // already set, under the eyes of the model tester. Only the final list is compared.
    model.setDownloadsStatesFilter(states);
    model.setDownloadsTitleFilter(title);
    model.setParentDownloadIdFilter(parent);
    model.setTagIdFilter(tag);
    model.setMissingFilesFilter(static_cast<AbstractDownloadsUi::DownloadsWithMissingFilesFilter>(missing));
    // The data rows give ids in ascending order, so the comparison leaves the row order aside.
    QCOMPARE(modelSorted(f.listedIds()), listed);
    // A parent filter that names no record must be kept as set, not quietly put back to -1.
    QCOMPARE(model.parentDownloadIdFilter(), parent);
}

// A filter text that extends the previous one can only lose rows, so the model may remove them in
// place. The spies prove which way was taken: no reset and no insertion while typing, one reset
// when the new text does not start with the old.
void TstUiDownloadsModel::titleFilterNarrowsWithoutRebuild()
{
    ModelFixture f;
    const QStringList titles = {"alpha 1", "alpine", "alps", "beta", "Alpha 12"};
    // The id is the position plus one, so "alpha 1" is 1 and "Alpha 12" is 5.
    for (int i = 0; i < titles.size(); ++i)
        f.keepers.add(i + 1, modelRecord(titles[i]));
    AbstractUiDownloadsModel& model = f.build();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy filterChanged(&model, &AbstractUiDownloadsModel::downloadsTitleFilterChanged);

    model.setDownloadsTitleFilter(QStringLiteral("al"));
    QCOMPARE(resets.count(), 0); // longer than the empty filter and starting with it
    QCOMPARE(modelSorted(f.listedIds()), QList<qint64>({1, 2, 3, 5}));
    // One more typed character at a time: rows only go.
    model.setDownloadsTitleFilter(QStringLiteral("alp"));
    QCOMPARE(modelSorted(f.listedIds()), QList<qint64>({1, 2, 3, 5}));
    // Taken here because "al" has already removed "beta"; the next step must add to this count.
    const int removedBefore = int(removed.count());
    // Drops "alpine" and "alps", which leaves 1 and 5.
    model.setDownloadsTitleFilter(QStringLiteral("alph"));
    QCOMPARE(modelSorted(f.listedIds()), QList<qint64>({1, 5}));
    QVERIFY(removed.count() > removedBefore);
    model.setDownloadsTitleFilter(QStringLiteral("alpha"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(modelSorted(f.listedIds()), QList<qint64>({1, 5}));
    // The last character replaced: a rebuild.
    model.setDownloadsTitleFilter(QStringLiteral("alphx"));
    // "alphx" is as long as "alpha" but does not start with it, so the rows left are no basis for
    // the new list.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(f.listedIds(), QList<qint64>());
    model.setDownloadsTitleFilter(QStringLiteral("alphx"));
    // Five different texts have been set: al, alp, alph, alpha and alphx. Setting the last one
    // again must not signal.
    QCOMPARE(filterChanged.count(), 5);
    model.setDownloadsTitleFilter(QString());
    // The empty text is shorter than the one before, so rows have to come back and the list is
    // made anew.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 5);
}

void TstUiDownloadsModel::titleFilterFoldsLikeLowerCase_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<qint64>>("listed");
    QTest::newRow("digits, any case") << QStringLiteral("video 12") << QList<qint64>{1, 2};
    // The trailing space counts: "Video 12 part 3" has it after the number, "VIDEO 120" does not.
    QTest::newRow("digits then a space") << QStringLiteral("12 ") << QList<qint64>{1};
    QTest::newRow("past ASCII, lower case") << QStringLiteral("ärger über") << QList<qint64>{3};
    QTest::newRow("past ASCII, upper case") << QStringLiteral("ÄRGER") << QList<qint64>{3};
    // The title has "Straße". Lower case leaves the ß as it is, so it does not match ss; full case
    // folding would turn it into ss and find the title.
    QTest::newRow("no folding beyond lower case") << QStringLiteral("strasse") << QList<qint64>{};
    // Title 4 begins with U+212A, the Kelvin sign, whose lower case is the plain letter k. A
    // search that takes a title to be unreachable for an ASCII filter because it holds a character
    // past ASCII would miss it.
    QTest::newRow("title that lowers to ASCII") << QStringLiteral("KEL") << QList<qint64>{4};
    // The same the other way round: the filter becomes k and finds 4, "Backup ARCHIVE.bin" and
    // "kilo".
    QTest::newRow("filter that lowers to ASCII") << QStringLiteral("\u212A") << QList<qint64>{4, 5, 6};
    // Download 5 has no title of its own, so its file name is searched.
    QTest::newRow("effective title from the file") << QStringLiteral("ARCHIVE.bin") << QList<qint64>{5};
    QTest::newRow("past ASCII in no title") << QStringLiteral("é") << QList<qint64>{};
}

// Both ways of reaching a filter must agree. The first call narrows the full list, while the last
// one replaces "zzz", which none of the texts starts with, and so has to rebuild it.
void TstUiDownloadsModel::titleFilterFoldsLikeLowerCase()
{
    QFETCH(QString, title);
    QFETCH(QList<qint64>, listed);

    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("Video 12 part 3")));
    f.keepers.add(2, modelRecord(QStringLiteral("VIDEO 120")));
    f.keepers.add(3, modelRecord(QStringLiteral("Ärger ÜBER Straße")));
    f.keepers.add(4, modelRecord(QStringLiteral("\u212Aelvin")));
    // The file is named "Backup ARCHIVE.bin" here, before the title is cleared in the next line.
    AbstractDownloadPersistentInfo untitled = modelRecord(QStringLiteral("Backup ARCHIVE"));
    untitled.title.clear();
    f.keepers.add(5, untitled);
    f.keepers.add(6, modelRecord(QStringLiteral("kilo")));
    AbstractUiDownloadsModel& model = f.build();
    // Reached both by narrowing and by replacing the text.
    model.setDownloadsTitleFilter(title);
    QCOMPARE(modelSorted(f.listedIds()), listed);
    model.setDownloadsTitleFilter(QStringLiteral("zzz"));
    QCOMPARE(model.rowCount(), 0);
    model.setDownloadsTitleFilter(title);
    QCOMPARE(modelSorted(f.listedIds()), listed);
}

// Whatever the model keeps of the titles for searching must follow every change of a record,
// whether the filter is in use at that moment or not.
void TstUiDownloadsModel::titleFilterFollowsRetitledRecords()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("alpha")));
    f.keepers.add(2, modelRecord(QStringLiteral("beta")));
    f.keepers.add(3, modelRecord(QStringLiteral("gamma")));
    AbstractUiDownloadsModel& model = f.build();
    model.setDownloadsTitleFilter(QStringLiteral("alpha"));
    QCOMPARE(f.listedIds(), QList<qint64>({1}));

    AbstractDownloadPersistentInfo record = f.keepers.record(2);
    // Now matches "alpha" and has to come in, while the change to download 1 below has to take
    // that one out.
    record.title = QStringLiteral("ALPHA two");
    f.keepers.update(2, record);
    record = f.keepers.record(1);
    record.title = QStringLiteral("Gamma Ray");
    f.keepers.update(1, record);
    QCOMPARE(f.listedIds(), QList<qint64>({2}));
    // Finds "Gamma Ray" but not plain "gamma", so the new title of 1 is read and not its old one.
    model.setDownloadsTitleFilter(QStringLiteral("gamma r"));
    QCOMPARE(f.listedIds(), QList<qint64>({1}));
    // Shorter than the text before it, so download 3 must come back.
    model.setDownloadsTitleFilter(QStringLiteral("gam"));
    QCOMPARE(modelSorted(f.listedIds()), QList<qint64>({1, 3}));

    // Retitled while no filter reads titles: a filter set later reads the new title.
    model.setDownloadsTitleFilter(QString());
    record = f.keepers.record(3);
    record.title = QStringLiteral("Delta");
    f.keepers.update(3, record);
    model.setDownloadsTitleFilter(QStringLiteral("del"));
    QCOMPARE(f.listedIds(), QList<qint64>({3}));
}

// Schedule marks must belong to downloads and not be lost when a filter drops a row and makes it
// again later.
void TstUiDownloadsModel::scheduledSurvivesFilterChange()
{
    ModelFixture f;
    AbstractDownloadPersistentInfo finished = modelRecord(QStringLiteral("done"));
    finished.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    f.keepers.add(1, finished);
    f.keepers.add(2, modelRecord(QStringLiteral("queued")));
    f.schedule(1);
    f.schedule(2);
    AbstractUiDownloadsModel& model = f.build();
    QVERIFY(f.value(0, ModelRow::ScheduledRole).toBool());
    // Drops download 1, so 2 moves up to row 0 with its mark.
    model.setDownloadsStatesFilter(AbstractDownloadsUi::FilterNonFinished);
    QCOMPARE(f.listedIds(), QList<qint64>({2}));
    QVERIFY(f.value(0, ModelRow::ScheduledRole).toBool());
    // Download 1 returns and must be shown as scheduled again, although nothing was written to the
    // schedule keeper in between.
    model.setDownloadsStatesFilter(0);
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2}));
    QVERIFY(f.value(0, ModelRow::ScheduledRole).toBool());
    QVERIFY(f.value(1, ModelRow::ScheduledRole).toBool());
    // Removing the record takes the mark away at once, without a turn of the event loop.
    f.schedules->remove(2);
    QVERIFY(!f.value(1, ModelRow::ScheduledRole).toBool());
}

// While the children of one parent are listed, losing children must not close the list; losing the
// parent must. Both orders of removal are tested, as the parent's record may go together with its
// children or after them.
void TstUiDownloadsModel::parentListIsLeftOnlyWhenParentGoes()
{
    for (const bool parentLast : {false, true}) {
        ModelFixture f;
        AbstractDownloadPersistentInfo parent = modelRecord(QStringLiteral("parent"));
        parent.rarelySet.edit().childrenDownloadsIds = {2, 3, 4};
        f.keepers.add(1, parent);
        for (qint64 id = 2; id <= 4; ++id)
            f.keepers.add(id, modelRecord(QStringLiteral("child %1").arg(id), 0, 1));
        f.keepers.add(5, modelRecord(QStringLiteral("other")));
        AbstractUiDownloadsModel& model = f.build();
        model.setParentDownloadIdFilter(1);
        QCOMPARE(f.listedIds(), QList<qint64>({2, 3, 4}));
        QSignalSpy parentChanged(&model, &AbstractUiDownloadsModel::parentDownloadIdFilterChanged);

        // One child fewer is no reason to leave the list, even though the parent's record still
        // names it.
        f.keepers.infos->remove({2});
        QCOMPARE(model.parentDownloadIdFilter(), 1LL);
        QCOMPARE(f.listedIds(), QList<qint64>({3, 4}));
        QCOMPARE(parentChanged.count(), 0);

        if (parentLast) {
            // As the engine does: the children's rows go first, then the
            // parent's record, which touches no listed row.
            f.keepers.infos->remove({3, 4});
            QCOMPARE(model.parentDownloadIdFilter(), 1LL);
            f.keepers.infos->remove({1});
        } else {
            // Parent and remaining children go in one call, so the model meets rows of its list
            // and the listed parent at the same time.
            f.keepers.infos->remove({1, 3, 4});
        }
        // Back at the top level, where only the unrelated download 5 is left. The change is told
        // once, however the removal came about.
        QCOMPARE(model.parentDownloadIdFilter(), -1LL);
        QCOMPARE(parentChanged.count(), 1);
        QCOMPARE(f.listedIds(), QList<qint64>({5}));
    }
}

// The tag filter has to follow tags given and taken while it is set, both as single changes and as
// a complete reset.
void TstUiDownloadsModel::tagFilterFollowsTagChanges()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("a")));
    f.keepers.add(2, modelRecord(QStringLiteral("b")));
    f.tags->addTag(3, QStringLiteral("t"), QColor());
    f.tags->changeDownloadsTag({1}, 3, true);
    AbstractUiDownloadsModel& model = f.build();
    model.setTagIdFilter(3);
    QCOMPARE(f.listedIds(), QList<qint64>({1}));
    f.tags->changeDownloadsTag({2}, 3, true);
    QCOMPARE(f.listedIds(), QList<qint64>({1, 2}));
    f.tags->changeDownloadsTag({1, 2}, 3, false);
    QCOMPARE(f.listedIds(), QList<qint64>());
    // Written straight into the fake's table, so it is resetAll() that makes the model read the
    // tags anew.
    f.tags->tagsOf[2].insert(3);
    f.tags->resetAll({3});
    QCOMPARE(f.listedIds(), QList<qint64>({2}));
}

// Marks a range of rows, as a click with Shift would, and checks that the bounds are put in order
// and cut to the list and that only rows which really change are named.
void TstUiDownloadsModel::checkRanges()
{
    ModelFixture f;
    for (qint64 id = 1; id <= 8; ++id)
        f.keepers.add(id, modelRecord(QStringLiteral("d%1").arg(id)));
    AbstractUiDownloadsModel& model = f.build();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy allState(&model, &AbstractUiDownloadsModel::allCheckStateChanged);

    // The bounds come in reverse and mean rows 2 to 5, which are ids 3 to 6.
    model.setCheckedRange(5, 2, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 5);
    QCOMPARE(spyRoles(changed, 0), QList<int>({ModelRow::CheckedRole}));
    // Four of eight rows are marked.
    QCOMPARE(model.allCheckState(), Qt::PartiallyChecked);
    QCOMPARE(allState.count(), 1);
    QTRY_COMPARE(model.checkedIds(), QVariantList({qint64(3), qint64(4), qint64(5), qint64(6)}));
    QVERIFY(model.hasCheckedDownloadsToStart());

    // Below row 0 the range starts at row 0; only the changed span is named.
    changed.clear();
    // Covers rows 0 to 3, but 2 and 3 are marked already, so the signal spans rows 0 to 1.
    model.setCheckedRange(-4, 3, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    changed.clear();
    // Cut off at row 7, the last one. With rows 6 and 7 marked the list is complete and the
    // overall state becomes Checked.
    model.setCheckedRange(6, 100, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 7);
    QCOMPARE(model.allCheckState(), Qt::Checked);
    changed.clear();
    // Everything in the range is marked already, so there is nothing to tell.
    model.setCheckedRange(0, 7, true);
    QCOMPARE(changed.count(), 0);

    // Row 4 holds id 5. Views set marks through setData(), and the same call on the title must be
    // refused.
    QVERIFY(model.setData(model.index(4), false, ModelRow::CheckedRole));
    QVERIFY(!model.isChecked(5));
    QVERIFY(!model.setData(model.index(4), true, ModelRow::TitleRole));
    QVERIFY(!model.isChecked(99));
    // Row 8 is one past the end. Both lookups answer -1 when there is nothing to find.
    QCOMPARE(model.idByIndex(8), -1LL);
    QCOMPARE(model.indexById(99), -1);
}

// Has one finished, one running and one stopped download, so that marking by state and the lists
// of what may be started or stopped each have a case to take and one to leave.
void TstUiDownloadsModel::checkAllAndSome()
{
    ModelFixture f;
    AbstractDownloadPersistentInfo finished = modelRecord(QStringLiteral("done"));
    finished.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    f.keepers.add(1, finished);
    f.keepers.add(2, modelRecord(QStringLiteral("running")));
    f.keepers.add(3, modelRecord(QStringLiteral("stopped")));
    f.setLive(2, true, 1);
    AbstractUiDownloadsModel& model = f.build();

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy idsChanged(&model, &AbstractUiDownloadsModel::checkedIdsChanged);
    model.checkAll(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(idsChanged.count(), 1);
    QCOMPARE(model.checkedIds(), QVariantList({qint64(1), qint64(2), qint64(3)}));
    // Marks what is marked already: neither signal may come a second time.
    model.checkAll(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(idsChanged.count(), 1);
    // All three are marked, yet only 3 can be started, as 1 is finished and 2 already runs; only 2
    // can be stopped.
    QCOMPARE(model.checkedIdsToStart(), QVariantList({qint64(3)}));
    QCOMPARE(model.checkedIdsToStop(), QVariantList({qint64(2)}));

    model.checkAll(false);
    // The last argument decides whether marks outside the given states are cleared first. Here it
    // is false and the list starts without marks.
    model.checkSome(AbstractDownloadsUi::FilterRunning | AbstractDownloadsUi::FilterFinished, true, false);
    QVERIFY(model.isChecked(1) && model.isChecked(2) && !model.isChecked(3));
    model.setChecked(3, true);
    // With true, 1 and 2 lose their marks. A finished download does not count as stopped, or 1
    // would have kept its own.
    model.checkSome(AbstractDownloadsUi::FilterStopped, true, true);
    QVERIFY(!model.isChecked(1) && !model.isChecked(2) && model.isChecked(3));
    changed.clear();
    // No state at all is no request: even with clearing switched on, the mark on 3 stays.
    model.checkSome(0, true, true);
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE(model.checkedIds(), QVariantList({qint64(3)}));
    QVERIFY(model.hasCheckedDownloadsToPerformLo());
    QVERIFY(model.hasCheckedDownloadsToPerformFilesLo());
}

// A move does not invent order values. It collects those of the downloads taking part, sorts them
// and hands them out again in the new sequence. The changers only record the call here, so the
// records keep their old orders between the two moves.
void TstUiDownloadsModel::movesHandOutOrdersAgain()
{
    ModelFixture f;
    // Downloads 100 to 104 get the orders 10, 20, 30, 40 and 50.
    for (qint64 i = 0; i < 5; ++i)
        f.keepers.add(100 + i, modelRecord(QStringLiteral("d%1").arg(i), 10 * (i + 1)));
    AbstractUiDownloadsModel& model = f.build(AdpiSortByOrder, 0);
    QCOMPARE(f.listedIds(), QList<qint64>({100, 101, 102, 103, 104}));
    model.setChecked(102, true);
    model.setChecked(104, true);
    // The flag is worked out on a later turn of the event loop, so it is awaited.
    QTRY_VERIFY(model.canMoveSelectedDownloadsUp());
    model.moveSelectedDownloadsUp();
    QCOMPARE(f.keepers.changers->orderCalls.size(), 1);
    // The marked downloads, 102 and 104, are drawn together and placed before 101, the row above
    // the first of them. 103 follows as the one they passed, and 100 keeps its place and is not
    // sent.
    QCOMPARE(f.keepers.changers->orderCalls[0].ids, QList<qint64>({102, 104, 101, 103}));
    // The four values that 101 to 104 held, in ascending order: 102 gets 20, 104 gets 30, 101 gets
    // 40 and 103 gets 50.
    QCOMPARE(f.keepers.changers->orderCalls[0].orders, QList<qint64>({20, 30, 40, 50}));

    // Down from the current download in the first row, with its children.
    model.checkAll(false);
    AbstractDownloadPersistentInfo parent = f.keepers.record(100);
    parent.rarelySet.edit().childrenDownloadsIds = {200, 201};
    f.keepers.update(100, parent);
    f.keepers.add(200, modelRecord(QStringLiteral("c0"), 11, 100));
    f.keepers.add(201, modelRecord(QStringLiteral("c1"), 12, 100));
    model.setCurrentDownloadId(100);
    model.moveSelectedDownloadsDown();
    QCOMPARE(f.keepers.changers->orderCalls.size(), 2);
    // Download 101 steps ahead and the children travel right behind their parent. The values 10,
    // 11, 12 and 20 are pooled, so 101 gets 10, 100 gets 11, 200 gets 12 and 201 gets 20.
    QCOMPARE(f.keepers.changers->orderCalls[1].ids, QList<qint64>({101, 100, 200, 201}));
    QCOMPARE(f.keepers.changers->orderCalls[1].orders, QList<qint64>({10, 11, 12, 20}));
}

// Moving makes sense only in a list sorted by order, so the flags must stay off in any other sort
// tested here and follow changes of sort, marks and parent filter.
void TstUiDownloadsModel::moveFlagsNeedOrderSort()
{
    ModelFixture f;
    for (qint64 i = 0; i < 3; ++i)
        f.keepers.add(i + 1, modelRecord(QStringLiteral("d%1").arg(i), i));
    AbstractUiDownloadsModel& model = f.build(AdpiSortByCreationTime, 0);
    QSignalSpy down(&model, &AbstractUiDownloadsModel::canMoveSelectedDownloadsDownChanged);
    model.setCurrentDownloadId(1);
    // The flags come late, so a wrong one would not show yet. The wait gives it time to appear
    // before both are read as false.
    QTest::qWait(80);
    QVERIFY(!model.canMoveSelectedDownloadsUp());
    QVERIFY(!model.canMoveSelectedDownloadsDown());
    model.setSortBy({AdpiSortByOrder, 0});
    QTRY_VERIFY(model.canMoveSelectedDownloadsDown());
    // The current download is in the first row and can only go down.
    QVERIFY(!model.canMoveSelectedDownloadsUp());
    // With every row marked there is no row left to move past, in either direction.
    model.checkAll(true);
    QTRY_VERIFY(!model.canMoveSelectedDownloadsDown());
    QVERIFY(!model.canMoveSelectedDownloadsUp());
    model.checkAll(false);
    // Lists every download, parents and children together, and there the flag must stay off. It
    // follows the clearing of the marks without a turn of the event loop in between.
    model.setParentDownloadIdFilter(-2);
    QTest::qWait(80);
    QVERIFY(!model.canMoveSelectedDownloadsDown());
    // Once on with the sort by order and once off with all rows marked. The last two changes must
    // not make it flicker on and off again.
    QCOMPARE(down.count(), 2);
}

// A move that touches a download with a negative order must be given up whole, before anything is
// sent to the changers.
void TstUiDownloadsModel::movesThatMeetBadRecordsChangeNothing()
{
    ModelFixture f;
    f.keepers.add(1, modelRecord(QStringLiteral("a"), 1));
    f.keepers.add(2, modelRecord(QStringLiteral("b"), -1));
    AbstractDownloadPersistentInfo parent = modelRecord(QStringLiteral("c"), 3);
    // 999 has no record; 4 has one, with a negative order at first. Sorted by order the list is 2,
    // 1, 3.
    parent.rarelySet.edit().childrenDownloadsIds = {999, 4};
    f.keepers.add(3, parent);
    f.keepers.add(4, modelRecord(QStringLiteral("child"), -5, 3));
    AbstractUiDownloadsModel& model = f.build(AdpiSortByOrder, 0);
    QCOMPARE(f.listedIds(), QList<qint64>({2, 1, 3}));

    model.setCurrentDownloadId(1);
    model.moveSelectedDownloadsUp(); // meets the negative order of 2
    model.moveSelectedDownloadsDown(); // meets the child with a negative order
    QCOMPARE(f.keepers.changers->orderCalls.size(), 0);

    // A children list naming a record that does not exist skips it.
    AbstractDownloadPersistentInfo child = f.keepers.record(4);
    child.order = 4;
    // With order 4 in place of -5 the child no longer stops the move.
    f.keepers.update(4, child);
    model.moveSelectedDownloadsDown();
    QCOMPARE(f.keepers.changers->orderCalls.size(), 1);
    QCOMPARE(f.keepers.changers->orderCalls[0].ids, QList<qint64>({3, 4, 1}));
    // The values 1, 3 and 4 are pooled and dealt out again: 3 gets 1, its child 4 gets 3, and
    // download 1 gets 4.
    QCOMPARE(f.keepers.changers->orderCalls[0].orders, QList<qint64>({1, 3, 4}));
}

namespace {

// Ties between rows of equal length may go to another row in a rebuild:
// the lengths are what must agree.
struct ModelTrackerValues
{
    qsizetype longestTitle = 0;
    qsizetype longestError = 0;
    // Holds eight values in the fixed order in which modelTrackerValues() fills them.
    // modelTrackerAggregates() writes out the number eight, so a further flag has to be added
    // there as well.
    QList<bool> flags;
    QStringList locks;
    int speedValues = 0;

    // Used by QCOMPARE and by the plain comparison in modelTrackerMatchesRebuild(). Being
    // defaulted, it takes in every new member without further work.
    bool operator==(const ModelTrackerValues&) const = default;
};

ModelTrackerValues modelTrackerValues(const AbstractUiDownloadsModelTracker& t)
{
    QStringList locks = t.lockedOperations();
    // A tracker fed step by step and a fresh one may list the same reasons in different order;
    // sorting keeps that from counting as a difference.
    locks.sort();
    return {t.longestTitle().size(),
            t.longestError().size(),
            {t.hasMissingFiles(), t.hasMissingStorage(), t.hasMergingFiles(), t.hasCheckingFiles(),
             t.hasNonFinalDownloads(), t.hasNonFinishedDownloads(), t.hasNonFinishedDownloadsWoError(),
             t.hasDisabledPostFinishedTasks()},
            locks,
            t.speedValuesCount()};
}

// Returns memory from qstrdup(), which the caller owns and must free with delete[].
char* modelTrackerDescribe(const ModelTrackerValues& v)
{
    QStringList flags;
    for (bool b : v.flags)
        flags << QString::number(b);
    return qstrdup(QStringLiteral("title %1 error %2 flags %3 locks %4 speeds %5")
                       .arg(v.longestTitle)
                       .arg(v.longestError)
                       .arg(flags.join(','), v.locks.join('|'))
                       .arg(v.speedValues)
                       .toUtf8()
                       .constData());
}

// Every role of every row but the check box, by download id.
QMap<qint64, QVariantList> modelRowsById(const AbstractUiDownloadsModel& model)
{
    // Keyed by download id, so two models that hold the same rows in a different order compare as
    // equal.
    QMap<qint64, QVariantList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        // The values follow the roles in ascending order with two left out, so a position in this
        // list is not the role's number.
        QVariantList values;
        for (int role = ModelRow::FirstRole; role <= ModelRow::LastRole; ++role) {
            // The model's own roles are tested apart; a schedule never set
            // reads as not scheduled.
            if (role != ModelRow::CheckedRole && role != ModelRow::ScheduledRole)
                values.append(model.data(model.index(r), role));
        }
        rows.insert(model.idByIndex(r), values);
    }
    return rows;
}

} // namespace

// Applies 300 random steps to one living model and its tracker. After each step that was carried
// out, a model made anew must show the same rows, and a tracker made anew must give the same
// figures. What is tested is the upkeep after small changes, with a full build as the reference.
void TstUiDownloadsModel::modelTrackerMatchesRebuild()
{
    ModelFixture f;
    // A fixed seed, so every run draws the same numbers and a step named in a failure can be found
    // again.
    QRandomGenerator random(4242);
    // Every download has a run-time record, as in the engine, so that a
    // new model and the live one read the same sources.
    for (qint64 id = 1; id <= 12; ++id) {
        f.keepers.add(id, modelRecord(QStringLiteral("t%1").arg(id)));
        f.setLive(id, false);
    }
    AbstractUiDownloadsModel& model = f.build(AdpiSortByTitle, 0);
    AbstractUiDownloadsModelTracker tracker(f.model);
    qint64 nextId = 13;
    for (int step = 0; step < 300; ++step) {
        // Draws from every id ever given out, 1 to nextId - 1, including those removed since.
        const qint64 id = 1 + random.bounded(int(nextId - 1));
        const int what = random.bounded(8);
        // Steps on a removed download are skipped, comparison included. Adding is the exception,
        // as it takes nextId and does not use the drawn id.
        if (!f.keepers.infos->contains(id) && what != 7)
            continue;
        if (what == 0) {
            AbstractDownloadPersistentInfo record = f.keepers.record(id);
            // One letter repeated 1 to 12 times, so the longest title grows and shrinks, and ties
            // in length are frequent.
            record.title = QString(1 + random.bounded(12), QChar('a' + random.bounded(26)));
            f.keepers.update(id, record);
        } else if (what == 1) {
            AbstractDownloadPersistentInfo record = f.keepers.record(id);
            record.lastError = random.bounded(2) ? AbstractError(random.bounded(1, 9), "HttpError", "t")
                                                 : AbstractError();
            // Flips with every step of this kind, while the flags below flip in about half of
            // them, so finished and final occur in each combination.
            record.flags ^= AbstractDownloadPersistentInfo::FlagFinished;
            if (random.bounded(2))
                record.flags ^= AbstractDownloadPersistentInfo::FlagFinalDownload | 0x10000;
            f.keepers.update(id, record);
        } else if (what == 2) {
            AbstractDownloadLiveState live;
            live.running = random.bounded(2);
            // Any combination of the five lowest task bits.
            live.tasks = random.bounded(32);
            live.payloadUploadSpeed = random.bounded(2) * 100;
            f.keepers.runTime->setLiveState(id, live);
        } else if (what == 3) {
            static const QStringList reasons = {QString(), QStringLiteral("moving"), QStringLiteral("hashing")};
            // The empty reason lifts the lock.
            f.keepers.runTime->setLockReason(id, reasons[random.bounded(3)]);
        } else if (what == 4) {
            f.keepers.runTime->changeFlags(id, AbstractDownloadRunTimeInfo::FlagMissingFiles,
                                           random.bounded(2) ? BfumAdd : BfumClear,
                                           false);
        } else if (what == 5) {
            f.keepers.infos->remove({id});
        } else if (what == 6) {
            // Clears the filter in two cases of three. The starting titles hold no a, nor do those
            // of added downloads, so the other case leaves only records that were retitled to a
            // run of that letter, often none at all.
            model.setDownloadsTitleFilter(random.bounded(3) ? QString() : QStringLiteral("a"));
        } else {
            f.keepers.add(nextId, modelRecord(QStringLiteral("n%1").arg(nextId)));
            // Gives the new download its run-time record, as the first twelve have theirs.
            f.setLive(nextId, false);
            ++nextId;
        }
        if (random.bounded(4) == 0)
            QTest::qWait(8); // lets the view re-sort
        // Rows kept across resets and filters show what a new model shows.
        {
            // Reads the same keepers as the living model and is gone at the end of this block,
            // before the trackers are compared.
            AbstractUiDownloadsModel rebuilt(f.keepers.infos, f.keepers.runTime, f.summaries, f.schedules, f.tags,
                                             f.logics, f.keepers.changers);
            // Sort and title filter are the only settings the steps and the setup change, so
            // copying these two makes the models comparable.
            rebuilt.setSortBy(model.sortBy());
            rebuilt.setDownloadsTitleFilter(model.downloadsTitleFilter());
            const QMap<qint64, QVariantList> expected = modelRowsById(rebuilt);
            const QMap<qint64, QVariantList> actual = modelRowsById(model);
            // Has to come first: for an id missing from the living model the lookup below would
            // give an empty list, and reading a value from it would go past its end.
            QCOMPARE(actual.keys(), expected.keys());
            for (qint64 id : expected.keys()) {
                for (int i = 0; i < expected[id].size(); ++i) {
                    if (actual[id][i] != expected[id][i])
                        QFAIL(qPrintable(QStringLiteral("step %1 (%2): download %3, value %4: %5 / %6")
                                             .arg(step)
                                             .arg(what)
                                             .arg(id)
                                             .arg(i)
                                             .arg(actual[id][i].toString(), expected[id][i].toString())));
                }
            }
        }
        // Built from the same living model, so a difference comes from how the older tracker
        // followed the signals and not from the rows.
        AbstractUiDownloadsModelTracker fresh(f.model);
        const ModelTrackerValues live = modelTrackerValues(tracker);
        const ModelTrackerValues built = modelTrackerValues(fresh);
        // Not a QCOMPARE, so that the message can name the step and the kind of change next to
        // both sets of values.
        if (!(live == built)) {
            // The array form frees the text from qstrdup() with delete[], also when QFAIL returns
            // from the test.
            std::unique_ptr<char[]> a(modelTrackerDescribe(live));
            std::unique_ptr<char[]> b(modelTrackerDescribe(built));
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): %3 / %4").arg(step).arg(what).arg(a.get(), b.get())));
        }
    }
}

// Follows the tracker's figures through chosen changes with known results, where the random test
// only compares two trackers with each other.
void TstUiDownloadsModel::modelTrackerAggregates()
{
    ModelFixture f;
    f.build();
    AbstractUiDownloadsModelTracker tracker(f.model);
    // Over an empty model, every length, flag and count is zero or off.
    QCOMPARE(modelTrackerValues(tracker), ModelTrackerValues({0, 0, QList<bool>(8, false), {}, 0}));

    f.keepers.add(1, modelRecord(QStringLiteral("longer title")));
    f.keepers.add(2, modelRecord(QStringLiteral("short")));
    QCOMPARE(tracker.longestTitle(), QStringLiteral("longer title"));
    QSignalSpy titleChanged(&tracker, &AbstractUiDownloadsModelTracker::longestTitleChanged);
    AbstractDownloadPersistentInfo record = f.keepers.record(1);
    // Just as long as the title before, but a different text. A tracker that looked at the length
    // alone would keep the old one and not signal.
    record.title = QStringLiteral("LONGER TITLE");
    f.keepers.update(1, record);
    QCOMPARE(tracker.longestTitle(), QStringLiteral("LONGER TITLE"));
    QCOMPARE(titleChanged.count(), 1);
    // The longest title shrinks to one letter, so the tracker has to find the next best, which
    // belongs to the other download.
    record.title = QStringLiteral("x");
    f.keepers.update(1, record);
    QCOMPARE(tracker.longestTitle(), QStringLiteral("short"));

    f.keepers.runTime->setLockReason(1, QStringLiteral("moving"));
    // A reason shared by two downloads is listed once and must stay until the last of them is
    // released.
    f.keepers.runTime->setLockReason(2, QStringLiteral("moving"));
    QCOMPARE(tracker.lockedOperations(), QStringList({QStringLiteral("moving")}));
    f.keepers.runTime->setLockReason(1, QString());
    QCOMPARE(tracker.lockedOperations(), QStringList({QStringLiteral("moving")}));
    f.keepers.runTime->setLockReason(2, QString());
    QVERIFY(tracker.lockedOperations().isEmpty());

    // Uploading counts only when finished or with an upload speed.
    AbstractDownloadLiveState live;
    live.running = true;
    // This bit alone, on an unfinished download without upload speed, adds no speed value.
    live.tasks = 0x2;
    f.keepers.runTime->setLiveState(1, live);
    QCOMPARE(tracker.speedValuesCount(), 0);
    // Both bits and an upload speed: now download and upload each count, which gives 2.
    live.tasks = 0x3;
    live.payloadUploadSpeed = 5;
    f.keepers.runTime->setLiveState(1, live);
    QCOMPARE(tracker.speedValuesCount(), 2);
    // Still running and still with an upload speed of 5, but without a task there is nothing to
    // count.
    live.tasks = 0;
    f.keepers.runTime->setLiveState(1, live);
    QCOMPARE(tracker.speedValuesCount(), 0);
    QVERIFY(!tracker.hasMissingStorage());
}

// Connects the stored settings with the model's sort: nothing is applied before the settings are
// ready, later changes are applied as they come, and values that name no sort are ignored.
void TstUiDownloadsModel::settingsApplySort()
{
    ModelFixture f;
    const qint64 sizes[] = {100, 300, 200};
    for (qint64 id = 1; id <= 3; ++id) {
        AbstractDownloadPersistentInfo record = modelRecord(QStringLiteral("d%1").arg(id));
        record.files = {UiTestRecords::file(QStringLiteral("f.bin"), sizes[id - 1])};
        f.keepers.add(id, record);
    }
    AbstractUiDownloadsModel& model = f.build(AdpiSortByCreationTime, 1);
    auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    settings->setDefaultValue(QStringLiteral("SortBy"), QStringLiteral("1"));
    // The setting says "ascending" while the model's order uses 0 for it, so "1" here turns into
    // order 0 there.
    settings->setDefaultValue(QStringLiteral("SortAscendingOrder"), QStringLiteral("1"));

    // The last argument says that the settings are not ready yet, so the change in the next line
    // must not reach the model.
    AppAbstractUiSettingsApply apply(settings, f.model, false);
    settings->setValues({{QStringLiteral("SortBy"), QStringLiteral("2")}});
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortByCreationTime, 1}));
    // Applies what has gathered by now: "2" is the title, and the ascending default gives order 0.
    apply.onSettingsMgrReadyStateChanged(true);
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortByTitle, 0}));
    model.setSortBy({AdpiSortById, 0});
    // Being told of readiness a second time must not overwrite the sort that was set on the model
    // in the meantime.
    apply.onSettingsMgrReadyStateChanged(true);
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortById, 0}));

    QSignalSpy resets(f.model.data(), &QAbstractItemModel::modelReset);
    // Two keys in one call must lead to a single new sort and hence one reset. Applied one after
    // the other, they would rebuild the list twice.
    settings->setValues({{QStringLiteral("SortBy"), QStringLiteral("3")},
                         {QStringLiteral("SortAscendingOrder"), QStringLiteral("0")}});
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortBySize, 1}));
    QCOMPARE(resets.count(), 1);
    // The sizes are 100, 300 and 200 for ids 1 to 3, so the largest first gives 2, 3, 1.
    QCOMPARE(f.listedIds(), QList<qint64>({2, 3, 1}));

    // Not a number, a number above the known sorts, one below them, and nothing at all: each
    // leaves the sort as it was.
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("9"), QStringLiteral("0"), QString()}) {
        settings->setValues({{QStringLiteral("SortBy"), bad}});
        QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortBySize, 1}));
    }
    // An unknown key in the same call does not keep the known one from being applied. The
    // direction stays descending from the earlier change.
    settings->setValues({{QStringLiteral("SortBy"), QStringLiteral("4")}, {QStringLiteral("Unknown"), QString()}});
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortById, 1}));
    model.setSortBy({AdpiSortByOrder, 0});
    // A change of some other setting must not bring the stored sort back over the one set on the
    // model.
    settings->setValues({{QStringLiteral("LocaleName"), QStringLiteral("de")}});
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortByOrder, 0}));
    // Goes back to the default values given above: "1" is the creation time and "1" for ascending
    // is order 0.
    settings->resetToDefaults();
    QCOMPARE(model.sortBy(), AbstractDownloadPersistentInfoSortByPlusOrder({AdpiSortByCreationTime, 0}));
}

// A first list's rows past its first page are made on two threads while
// the list's thread goes on: it reads the first page without waiting, a
// write on any thread waits only for those threads, the changes they held
// back reach their rows, and the figures come once every row is there.
void TstUiDownloadsModel::laterRowsOfAFirstListAreMadeBeside()
{
    ModelFixture f;
    constexpr qint64 Count = 4099;
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    for (qint64 id = 1; id <= Count; ++id) {
        AbstractDownloadPersistentInfo record = modelRecord(QStringLiteral("d%1").arg(id));
        // One second later per id, so newest first puts id Count - r in row r.
        record.creationTime = base.addSecs(id);
        if (id % 97 == 0)
            record.lastError = AbstractError(3, "AbstractDownloadError", "a,1");
        f.keepers.add(id, record);
        // Every download gets a live record but only each 31st runs. Id 62 is one of these and
        // starts with speed 62.
        f.setLive(id, id % 31 == 0, id);
    }
    // The longest title sits far past the first page.
    AbstractDownloadPersistentInfo longest = f.keepers.record(7);
    // Id 7 belongs in row 4099 - 7 = 4092.
    longest.title = QStringLiteral("the longest title of them all");
    f.keepers.update(7, longest);

    // The first pass destroys the model while its rows are still being made, the second lets it
    // finish. Both use the same keepers, so the second also shows that they still work after the
    // first.
    for (const bool destroyedAtOnce : {true, false}) {
        f.model = QSharedPointer<AbstractUiDownloadsModel>::create(f.keepers.infos, f.keepers.runTime, f.summaries,
                                                                   f.schedules, f.tags, f.logics, f.keepers.changers);
        AbstractUiDownloadsModel& model = *f.model;
        QVERIFY(model.rowsBeingMade());
        if (destroyedAtOnce) {
            // Its threads still write into the rows: the model waits for them.
            f.model.reset();
            continue;
        }
        QSignalSpy made(&model, &AbstractUiDownloadsModel::rowsMade);
        // Attached while the rows are still being made, so it has to take in the later ones when
        // they are ready.
        AbstractUiDownloadsModelTracker tracker(f.model);
        // The newest first: the first page is the highest ids.
        QCOMPARE(model.idByIndex(0), Count);
        QCOMPARE(f.value(1, ModelRow::TitleRole).toString(), QStringLiteral("d%1").arg(Count - 1));
        // Reading the first two rows must not have waited for the rest.
        QVERIFY(model.rowsBeingMade());
        // No figure yet, not even one from the first page: an interim longest title would be
        // replaced a moment later.
        QCOMPARE(tracker.longestTitle(), QString());

        // Another thread's write, as the engine's, and one of this thread:
        // neither waits for this thread's next turn.
        std::thread engine([&f] { f.setLive(62, true, 5); });
        // This thread runs no event loop while it waits here. If the write needed a turn of that
        // loop to go on, the join would never return.
        engine.join();
        AbstractDownloadPersistentInfo retitled = f.keepers.record(Count - 2);
        retitled.title = QStringLiteral("retitled");
        // Id Count - 2 is in row 2, on the first page, which exists already; its new title is
        // checked there at the end.
        f.keepers.update(Count - 2, retitled);

        // Runs the event loop until the rows are handed over, which is announced exactly once.
        QTRY_VERIFY(!model.rowsBeingMade());
        QCOMPARE(made.count(), 1);
        // The engine's change, told after the rows let the lock go.
        QTRY_COMPARE(f.value(model.indexById(62), ModelRow::DownloadSpeedRole), QVariant(qint64(5)));
        QCOMPARE(model.rowCount(), int(Count));
        AbstractUiDownloadsModelErrorTexts texts;
        for (int r = 0; r < model.rowCount(); ++r) {
            const qint64 id = model.idByIndex(r);
            QCOMPARE(id, Count - r);
            // Covers every row, among them 62 and the retitled one, whose records changed while
            // rows were being made.
            QCOMPARE(f.firstRoleUnlikeUpdates(r, id, texts), 0);
        }
        QCOMPARE(f.value(2, ModelRow::TitleRole).toString(), QStringLiteral("retitled"));
        AbstractUiDownloadsModelTracker fresh(f.model);
        QCOMPARE(tracker.longestTitle(), longest.title);
        // The tracker attached early must end with the same figures as one made when everything
        // was in place.
        QCOMPARE(modelTrackerValues(tracker), modelTrackerValues(fresh));
    }

    // A read past the first page waits for the rows at once.
    f.model = QSharedPointer<AbstractUiDownloadsModel>::create(f.keepers.infos, f.keepers.runTime, f.summaries,
                                                               f.schedules, f.tags, f.logics, f.keepers.changers);
    // Confirms that the work is still going on; otherwise the read below would prove nothing.
    QVERIFY(f.model->rowsBeingMade());
    // Row 4092 holds id 7, the longest title, far behind the first page.
    QCOMPARE(f.value(Count - 7, ModelRow::TitleRole).toString(), longest.title);
    // No event loop ran since the model was made, so it is the read itself that finished the rows.
    QVERIFY(!f.model->rowsBeingMade());
}

// Supplies main() with an application object, whose event loop the waiting checks need. The class
// is declared in a .cpp with Q_OBJECT, so its moc output has to be included here, after the class.
QTEST_MAIN(TstUiDownloadsModel)
#include "tst_uidownloadsmodel.moc"
