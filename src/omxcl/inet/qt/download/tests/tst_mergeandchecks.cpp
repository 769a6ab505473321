/*
 * Follows a new download that repeats an existing one through detection, the question to the user
 * and the merge, add or drop that comes of it. The checker compares the new record with the
 * keeper's records of lower id; a match goes to the merge manager, which asks through the united
 * chooser and turns the answer into checkFinished, whose flag tells whether the new download is
 * dropped. The late check does the same for a download already added, which may not start until
 * the answer. A rig joins these parts with a chooser and topmost logics that record their calls,
 * and with a clock moved by hand.
 */
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadsalreadyexistslatecheckmanager.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "managerrig.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using MergeDownloadPtr = QSharedPointer<AbstractDownload>;

// Records the questions and withdrawals; the test answers.
class MergeTestChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
public:
    struct Question
    {
        qint64 newId;
        qint64 existingId;
        AbstractDownloadMergeTaskOptions chosen;
        AbstractDownloadMergeTaskOptions all;
    };
    // Questions stay in the list after an answer or a withdrawal, so its size counts every
    // choose() call so far.
    QList<Question> questions;
    QList<QPair<qint64, qint64>> withdrawn;

    void choose(qint64 newId, qint64 existingId, AbstractDownloadMergeTaskOptions chosen,
                AbstractDownloadMergeTaskOptions all) override
    {
        questions.append({newId, existingId, chosen, all});
    }
    void abortChoose(qint64 newId, qint64 existingId) override { withdrawn.append({newId, existingId}); }
    // Answers the latest question, which has to exist. As questions are never taken off the list,
    // a test can call it again, or after a withdrawal, to send a repeated or late answer.
    void answer(bool abort, const AbstractDownloadMergeTaskOptions& options)
    {
        const Question& q = questions.last();
        emit choosen(q.newId, q.existingId, abort, options);
    }
};

// Records each start and doesn't call the base class, so a merge that asks for a start sets no
// real download going.
class MergeTestTopmost : public AbstractDownloadsTopmostLogics
{
    Q_OBJECT
public:
    using AbstractDownloadsTopmostLogics::AbstractDownloadsTopmostLogics;
    QList<QList<QVariant>> starts;
    void startDownload(qint64 id, bool byUser, bool children, bool immediately, bool postFinished) override
    {
        starts.append({id, byUser, children, immediately, postFinished});
    }
};

// Only records with a lower id than the new download count as existing. The tests therefore use
// ids from 100 up for new downloads, and 5 for one that is older than this.
constexpr qint64 kExisting = 10;

// Two such records are duplicates when their GUIDs match. The type matters as well: types 1 and 2
// lead to different options in the question.
AbstractDownloadPersistentInfo mergeGuidRecord(const QString& guid = QStringLiteral("g"), int guidType = 1)
{
    AbstractDownloadPersistentInfo info = ManagerRig::record(0x1);
    info.rarelySet.edit().guid = {guidType, 1, guid};
    return info;
}

// The check, merge and late-check managers over the real keepers and
// downloads manager; download 10 exists, unfinished, with the GUID "g".
struct MergeRig
{
    // The existing download is stored before the manager starts, so it is there from the
    // beginning. Without it the keeper starts empty and the test adds records of its own; without
    // a chooser the questions wait.
    explicit MergeRig(bool withChooser = true, bool storeExisting = true)
    {
        if (storeExisting)
            rig.store(kExisting, mergeGuidRecord());
        rig.start();
        topmost = QSharedPointer<MergeTestTopmost>::create(rig.infos, rig.manager, nullptr, nullptr);
        if (withChooser)
            united->addChooser(ui);
        merge = QSharedPointer<AbstractDownloadsMergeManager>::create(rig.infos, rig.manager, united, topmost, 0);
        // The merge manager reads now through this pointer, so its time moves only when a test
        // changes the field. The rig must stay where it was built, because a copy would leave the
        // clock reading the first object.
        merge->setClock([this] { return now; });
        checker = QSharedPointer<AbstractDownloadAlreadyExistsChecker>::create(rig.infos, rig.runTime);
        checks = QSharedPointer<AbstractDownloadAlreadyExistsCheckManager>::create(checker, merge, misc);
        // No test calls this object. It acts on the builder's finished signal, which the
        // late-check test emits by hand.
        lateChecks = QSharedPointer<AbstractDownloadsAlreadyExistsLateCheckManager>::create(checks, rig.manager,
                                                                                           rig.builder);
        // Made in the constructor, before any check can run, so no result is missed.
        checkFinished =
            std::make_unique<QSignalSpy>(checks.data(), &AbstractDownloadAlreadyExistsCheckManager::checkFinished);
    }
    // The deleter is deleteLater, so a download whose last pointer goes while one of its signals
    // is being handled lives until control is back in the event loop.
    QSharedPointer<BuildingFakeDownload> newDownload(qint64 id, const QString& guid = QStringLiteral("g"))
    {
        QSharedPointer<BuildingFakeDownload> d(new BuildingFakeDownload(id), &QObject::deleteLater);
        d->record = mergeGuidRecord(guid);
        return d;
    }
    // id -> abortDownload of every checkFinished so far.
    QList<QPair<qint64, bool>> finished() const
    {
        QList<QPair<qint64, bool>> result;
        // The spy keeps the signal's shared pointers, so the ids can be read even when the test
        // itself kept no pointer to the download.
        for (const QList<QVariant>& args : *checkFinished)
            result.append({args.at(0).value<MergeDownloadPtr>()->id(), args.at(1).toBool()});
        return result;
    }
    // The mark that a "just add" answer leaves on the existing and on the new download.
    bool allowedDuplicate(qint64 id) const { return misc->hasFlags(id, AbstractDownloadsMiscFlagsManager::AllowedDuplicate); }

    // Declared first and so destroyed last, after the managers that were built on its keepers.
    ManagerRig rig;
    qint64 now = 1000;
    QSharedPointer<MergeTestChooser> ui = QSharedPointer<MergeTestChooser>::create();
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> united = QSharedPointer<UnitedDownloadsMergeOptionsChooser>::create();
    QSharedPointer<MergeTestTopmost> topmost;
    QSharedPointer<AbstractDownloadsMiscFlagsManager> misc = QSharedPointer<AbstractDownloadsMiscFlagsManager>::create();
    QSharedPointer<AbstractDownloadsMergeManager> merge;
    QSharedPointer<AbstractDownloadAlreadyExistsChecker> checker;
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checks;
    QSharedPointer<AbstractDownloadsAlreadyExistsLateCheckManager> lateChecks;
    std::unique_ptr<QSignalSpy> checkFinished;
};

// Plays an existing download that turns the merge down: false means that nothing was taken over.
class MergeRefusingDownload : public BuildingFakeDownload
{
    Q_OBJECT
public:
    using BuildingFakeDownload::BuildingFakeDownload;
    bool mergeIntoThisDownload(const AbstractDownloadPersistentInfo&, const AbstractDownloadMergeOptions&) override
    {
        return false;
    }
};

// Files records by their GUID, as compareDownloads compares them.
class MergeKeyedDownload : public BuildingFakeDownload
{
    Q_OBJECT
public:
    using BuildingFakeDownload::BuildingFakeDownload;
    // Returns a function and not a key, so that the same rule can be applied to the new record and
    // to those in the keeper. Records that compare as duplicates have to get equal keys, or the
    // keyed check would miss them.
    DuplicateKey duplicateKey() const override
    {
        return [](const AbstractDownloadPersistentInfo& info) {
            return info.rarelySet->guid.guid.isEmpty() ? QByteArray() : info.rarelySet->guid.guid.toUtf8();
        };
    }
};

// The order is start, restart, just add: (false, false, true) adds the new download unmerged, and
// three times false merges without starting anything.
AbstractDownloadMergeTaskOptions mergeAnswer(bool start, bool restart, bool justAdd)
{
    AbstractDownloadMergeTaskOptions options;
    options.start = start;
    options.restart = restart;
    options.dontMergeJustAddNew = justAdd;
    return options;
}

} // namespace

class TestMergeAndChecks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered under the name that the signals spell out, since a signal spy can keep only
        // arguments whose types Qt knows.
        qRegisterMetaType<MergeDownloadPtr>("QSharedPointer<AbstractDownload>");
        AbstractDownloadMergeTaskOptions::registerMetaType();
    }

    void noDuplicateFinishesAtOnce()
    {
        MergeRig m;
        QSignalSpy ignored(m.checks.data(), &AbstractDownloadAlreadyExistsCheckManager::ignoredDownloadsWithMissingFiles);
        m.checks->check(m.newDownload(100, "other"));
        // An earlier id only: a download created later is no duplicate.
        auto older = m.newDownload(5);
        m.checks->check(older);
        // No event loop has run since the checks, so a download without a duplicate is reported
        // before check() returns.
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, false}, {5, false}}));
        QCOMPARE(ignored.count(), 0);
        QVERIFY(m.ui->questions.isEmpty());
    }

    // Two new downloads of one existing download: one question, carrying the
    // first one's id; the answer serves both with equal flags.
    void oneQuestionServesEveryDuplicate_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("justAdd");
        // dropped is the flag expected in checkFinished: true after an abort and after a merge, as
        // the new download isn't needed in either case, and false only when it is just added.
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("started");
        QTest::addRow("abort") << true << false << false << false << true << false;
        QTest::addRow("just add") << false << false << false << true << false << false;
        QTest::addRow("merge and start") << false << true << false << false << true << true;
        // With restart set as well, the start doesn't go through startDownload(), so none is
        // recorded although start is true.
        QTest::addRow("merge and restart") << false << true << true << false << true << false;
        QTest::addRow("merge") << false << false << false << false << true << false;
    }
    void oneQuestionServesEveryDuplicate()
    {
        QFETCH(bool, abort);
        QFETCH(bool, start);
        QFETCH(bool, restart);
        QFETCH(bool, justAdd);
        QFETCH(bool, dropped);
        QFETCH(bool, started);
        MergeRig m;
        QSignalSpy merged(m.merge.data(), &AbstractDownloadsMergeManager::mergeFinished);
        m.checks->check(m.newDownload(100));
        m.checks->check(m.newDownload(101));
        // The second check meets the same existing download while the question is still open, and
        // joins it.
        QCOMPARE(m.ui->questions.size(), 1);
        const MergeTestChooser::Question q = m.ui->questions.first();
        QCOMPARE(q.newId, qint64(100));
        QCOMPARE(q.existingId, kExisting);
        QVERIFY(q.all.start && !q.all.dontMergeJustAddNew && !q.all.restart);
        QVERIFY(q.chosen.start && !q.chosen.dontMergeJustAddNew);
        QVERIFY(m.finished().isEmpty());

        m.ui->answer(abort, mergeAnswer(start, restart, justAdd));
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, dropped}, {101, dropped}}));
        QCOMPARE(merged.count(), 2);
        // Only the first two arguments may differ between the two signals; all from index 2 on
        // have to be equal. Index 2 tells whether a merge took place and index 5 whether it was
        // aborted.
        QCOMPARE(merged.at(0).mid(2), merged.at(1).mid(2));
        QCOMPARE(merged.at(0).at(2).toBool(), !abort && !justAdd);
        QCOMPARE(merged.at(0).at(5).toBool(), abort);
        // Two downloads were merged into download 10, yet it is started once.
        QCOMPARE(m.topmost->starts.size(), started ? 1 : 0);
        if (started)
            QCOMPARE(m.topmost->starts.first(), (QList<QVariant>{kExisting, true, true, false, false}));
        QCOMPARE(m.allowedDuplicate(kExisting), justAdd);
        QCOMPARE(m.allowedDuplicate(100), justAdd);
        QCOMPARE(m.allowedDuplicate(101), justAdd);

        // A second answer changes nothing.
        m.ui->answer(false, mergeAnswer(true, false, false));
        QCOMPARE(m.finished().size(), 2);
        if (justAdd) {
            // Both carry the mark now: a third one is added without a question.
            m.checks->check(m.newDownload(102));
            QCOMPARE(m.ui->questions.size(), 1);
            QCOMPARE(m.finished().last(), (QPair<qint64, bool>(102, false)));
            QVERIFY(m.allowedDuplicate(102));
        }
    }

    // Type 2 GUIDs and a finished existing download turn the options round: dontMergeJustAddNew is
    // now set in the full set and start in neither, while the unfinished type 1 pair of the test
    // above had it the other way.
    void comparisonKindAndFinishedExistingShapeTheQuestion()
    {
        MergeRig m(true, false);
        AbstractDownloadPersistentInfo finished = mergeGuidRecord("g", 2);
        finished.flags |= AbstractDownloadPersistentInfo::FlagFinished;
        // Added straight to the keeper of a rig that was built without download 10, so that the
        // record can differ from the usual one.
        m.rig.infos->add(kExisting, finished);
        auto d = m.newDownload(100);
        d->record.rarelySet.edit().guid.guidType = 2;
        m.checks->check(d);
        QCOMPARE(m.ui->questions.size(), 1);
        QVERIFY(m.ui->questions.first().all.dontMergeJustAddNew);
        QVERIFY(!m.ui->questions.first().all.start);
        QVERIFY(!m.ui->questions.first().chosen.start);
    }

    // The existing download went while the user was asked: nothing was merged,
    // so the new download is added, and no start goes to the gone id.
    void goneExistingDownloadLetsTheNewOneBeAdded()
    {
        MergeRig m;
        QSignalSpy merged(m.merge.data(), &AbstractDownloadsMergeManager::mergeFinished);
        m.checks->check(m.newDownload(100));
        QCOMPARE(m.ui->questions.size(), 1);
        m.rig.manager->removeDownloads({kExisting}, "test");
        // The removal may end in the event loop. The answer has to wait for it, or the merge could
        // still find download 10.
        QTRY_VERIFY(!m.rig.infos->contains(kExisting));
        m.ui->answer(false, mergeAnswer(true, false, false));
        QCOMPARE(merged.count(), 1);
        QCOMPARE(merged.first().at(2).toBool(), false); // isMerged
        QCOMPARE(merged.first().at(3).toBool(), true);  // isMergeFailed
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, false}}));
        QVERIFY(m.topmost->starts.isEmpty());
    }

    // A merge the existing download refuses merged nothing: the new download stays.
    void failedMergeKeepsTheNewDownload()
    {
        MergeRig m;
        QSharedPointer<MergeRefusingDownload> refusing(new MergeRefusingDownload(kExisting), &QObject::deleteLater);
        refusing->record = mergeGuidRecord();
        // Placed in the pack under the existing id, so the merge is asked of this object and meets
        // its refusal.
        m.rig.pack->addDownload(refusing);
        m.checks->check(m.newDownload(100));
        m.ui->answer(false, mergeAnswer(true, false, false));
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, false}}));
        QVERIFY(m.topmost->starts.isEmpty());
    }

    void timeOutWithdrawsTheQuestion()
    {
        MergeRig m;
        QSignalSpy merged(m.merge.data(), &AbstractDownloadsMergeManager::mergeFinished);
        m.merge->setAbortTimeout(200);
        m.checks->check(m.newDownload(100));
        m.checks->check(m.newDownload(101));
        // The age of the question is taken from the rig's clock, now at 1199. The 250 ms of real
        // waiting give a timer time to fire, but it finds an age of 199, one short of the limit of
        // 200.
        m.now += 199;
        QTest::qWait(250);
        QVERIFY(m.ui->withdrawn.isEmpty());
        m.now += 1;
        // At 1200 the limit is reached. One withdrawal serves both downloads, since only one
        // question was asked, under the first one's id; both are then dropped as after an abort.
        QTRY_COMPARE(m.ui->withdrawn, (QList<QPair<qint64, qint64>>{{100, kExisting}}));
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, true}, {101, true}}));
        QCOMPARE(merged.first().at(5).toBool(), true);
        // A late answer is ignored.
        m.ui->answer(false, mergeAnswer(true, false, false));
        QCOMPARE(merged.count(), 2);
        QVERIFY(m.topmost->starts.isEmpty());
    }

    void firstOfTwoChoosersWins()
    {
        MergeRig m;
        auto remote = QSharedPointer<MergeTestChooser>::create();
        m.united->addChooser(remote);
        QSignalSpy merged(m.merge.data(), &AbstractDownloadsMergeManager::mergeFinished);
        m.checks->check(m.newDownload(100));
        QCOMPARE(m.ui->questions.size(), 1);
        QCOMPARE(remote->questions.size(), 1);
        // An answer to a question nobody asked changes nothing.
        emit remote->choosen(999, kExisting, false, mergeAnswer(false, false, true));
        QCOMPARE(merged.count(), 0);
        remote->answer(false, mergeAnswer(false, false, true));
        // The first answer settles the question, which is withdrawn only from the chooser that
        // hasn't answered.
        QCOMPARE(m.ui->withdrawn, (QList<QPair<qint64, qint64>>{{100, kExisting}}));
        QVERIFY(remote->withdrawn.isEmpty());
        // This abort comes too late: download 100 keeps its result from the other chooser and
        // stays added.
        m.ui->answer(true, mergeAnswer(false, false, false));
        QCOMPARE(merged.count(), 1);
        QCOMPARE(m.finished(), (QList<QPair<qint64, bool>>{{100, false}}));
    }

    void questionWaitsForAChooser()
    {
        // With no chooser the question is neither answered nor refused. It is kept, and the first
        // chooser to be added receives it.
        MergeRig m(false);
        m.checks->check(m.newDownload(100));
        QVERIFY(m.finished().isEmpty());
        m.united->addChooser(m.ui);
        QCOMPARE(m.ui->questions.size(), 1);
        QCOMPARE(m.ui->questions.first().newId, qint64(100));

        // The only asked chooser goes: the question is dropped, nothing answers it.
        m.united->removeChooser(m.ui);
        // Carries the ids of the dropped question, but a chooser that was removed is no longer
        // listened to, so download 100 still has no result.
        emit m.ui->choosen(100, kExisting, false, mergeAnswer(false, false, true));
        QVERIFY(m.finished().isEmpty());
    }

    void duplicatesWithMissingFiles_data()
    {
        QTest::addColumn<bool>("ignoreMissing");
        QTest::addRow("setting on") << true;
        QTest::addRow("setting off") << false;
    }
    void duplicatesWithMissingFiles()
    {
        QFETCH(bool, ignoreMissing);
        MergeRig m(true, false);
        // Both records match the new download, and the lower id is taken first. With the setting
        // off the question is about 8; with it on, 8 is passed over for its missing files and 9 is
        // asked about.
        m.rig.infos->add(8, mergeGuidRecord());
        m.rig.infos->add(9, mergeGuidRecord());
        AbstractDownloadRunTimeInfo missing;
        missing.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles;
        m.rig.runTime->setInfo(8, missing);
        m.checks->setIgnoreDownloadsWithMissingFiles(ignoreMissing);
        QSignalSpy ignored(m.checks.data(), &AbstractDownloadAlreadyExistsCheckManager::ignoredDownloadsWithMissingFiles);
        m.checks->check(m.newDownload(100));
        QCOMPARE(ignored.count(), ignoreMissing ? 1 : 0);
        if (ignoreMissing)
            QCOMPARE(ignored.first().at(1).value<QList<qint64>>(), QList<qint64>{8});
        QCOMPARE(m.ui->questions.size(), 1);
        QCOMPARE(m.ui->questions.first().existingId, ignoreMissing ? qint64(9) : qint64(8));
    }

    // A download with a duplicate key is compared only with the records of
    // its key, and finds what the walk over every record finds while records
    // are added, changed in place, removed and all replaced.
    void keyedCheckMatchesTheWalk()
    {
        MergeRig m(false, false);
        const auto& infos = m.rig.infos;
        // 200 records share 50 GUIDs, four to each: g7 belongs to 7, 57, 107 and 157. The lowest
        // matching id is the one to be found.
        for (qint64 id = 1; id <= 200; ++id)
            infos->add(id, mergeGuidRecord(QStringLiteral("g%1").arg(id % 50)));
        // Runs one query twice, by the walk and by the key, and compares the whole results. It
        // returns the found id as text, or else a description of the difference, which then
        // appears in the message of the failed comparison.
        const auto check = [&](const QString& guid, qint64 newId, bool ignoreMissing) {
            QSharedPointer<BuildingFakeDownload> walked(new BuildingFakeDownload(newId), &QObject::deleteLater);
            QSharedPointer<BuildingFakeDownload> keyed(new MergeKeyedDownload(newId), &QObject::deleteLater);
            walked->record = keyed->record = mergeGuidRecord(guid);
            const auto a = m.checker->check(walked, ignoreMissing);
            // The counter is read between the two checks, so the comparisons made by the walk
            // aren't counted against the keyed one.
            const quint64 before = m.checker->comparisonsCount();
            const auto b = m.checker->check(keyed, ignoreMissing);
            const quint64 compared = m.checker->comparisonsCount() - before;
            // Four records share each key: a walk compares some hundreds.
            if (compared > 5)
                return QStringLiteral("compared %1").arg(compared);
            if (a.existingId != b.existingId || a.compareResult != b.compareResult
                || a.downloadsWithMissingFiles != b.downloadsWithMissingFiles)
                return QStringLiteral("walk %1, keyed %2").arg(a.existingId).arg(b.existingId);
            return QString::number(b.existingId);
        };
        QCOMPARE(check(QStringLiteral("g7"), 1000, false), QStringLiteral("7"));
        QCOMPARE(check(QStringLiteral("g7"), 100, false), QStringLiteral("7"));
        // Only earlier downloads count.
        QCOMPARE(check(QStringLiteral("g7"), 7, false), QStringLiteral("-1"));
        QCOMPARE(check(QStringLiteral("none"), 1000, false), QStringLiteral("-1"));
        AbstractDownloadRunTimeInfo missing;
        missing.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles;
        // Record 7 now has missing files, so the check that ignores such downloads goes on to 57,
        // the next one with g7.
        m.rig.runTime->setInfo(7, missing);
        QCOMPARE(check(QStringLiteral("g7"), 1000, true), QStringLiteral("57"));

        // In place, as the engine's writers change records.
        {
            // The block ends the lock before the change is announced, so that whoever handles the
            // announcement can lock the keeper again.
            const auto lock = infos->writeLock();
            infos->rwInfoRefNoLock(7).rwInfo()->rarelySet.edit().guid.guid = QStringLiteral("moved");
        }
        // The write went past the keeper's own methods, so this call is what tells others of it.
        // The key lookup has to move record 7 from "g7" to "moved", which leaves 57 as the first
        // with g7.
        infos->notifyChangedOutside({7}, false);
        QCOMPARE(check(QStringLiteral("moved"), 1000, false), QStringLiteral("7"));
        QCOMPARE(check(QStringLiteral("g7"), 1000, false), QStringLiteral("57"));
        // With 7 and 57 gone, "moved" has no record left and the first one with g7 is 107.
        infos->remove({7, 57});
        QCOMPARE(check(QStringLiteral("moved"), 1000, false), QStringLiteral("-1"));
        QCOMPARE(check(QStringLiteral("g7"), 1000, false), QStringLiteral("107"));
        infos->add(300, mergeGuidRecord(QStringLiteral("moved")));
        QCOMPARE(check(QStringLiteral("moved"), 1000, false), QStringLiteral("300"));

        AbstractDownloadsInfosKeeper::InfosHash fresh;
        fresh.insert(5, AbstractDownloadsInfosKeeper::InfoPtr::create(mergeGuidRecord(QStringLiteral("g7"))));
        // The reset replaces every record at once. Nothing filed under the earlier ones may
        // remain: g7 is now found at 5 only, and "moved" nowhere.
        infos->reset(fresh);
        QCOMPARE(check(QStringLiteral("g7"), 1000, false), QStringLiteral("5"));
        QCOMPARE(check(QStringLiteral("moved"), 1000, false), QStringLiteral("-1"));
    }

    // The walk over every record in id order is made at its first use: what
    // the keeper held, changed and dropped before then, and after, counts.
    void walkMadeAtItsFirstUseReadsTheKeeperAsItIs()
    {
        MergeRig m(false, false);
        const auto& infos = m.rig.infos;
        // 30 records share ten GUIDs, so g3 belongs to 3, 13 and 23. No check is made until one
        // record has been changed and one removed, so the first walk has to show both.
        for (qint64 id = 1; id <= 30; ++id)
            infos->add(id, mergeGuidRecord(QStringLiteral("g%1").arg(id % 10)));
        {
            const auto lock = infos->writeLock();
            infos->rwInfoRefNoLock(4).rwInfo()->rarelySet.edit().guid.guid = QStringLiteral("moved");
        }
        infos->notifyChangedOutside({4}, false);
        infos->remove({3});
        // This download has no key of its own, which makes the checker walk the records, and its
        // id 1000 lies above all that are stored.
        const auto walk = [&](const QString& guid) {
            QSharedPointer<BuildingFakeDownload> d(new BuildingFakeDownload(1000), &QObject::deleteLater);
            d->record = mergeGuidRecord(guid);
            return m.checker->check(d, false).existingId;
        };
        QCOMPARE(walk(QStringLiteral("moved")), qint64(4));
        // Record 4 was moved away from g4 and record 3 was removed, so the next ones of their
        // GUIDs, 14 and 13, are found.
        QCOMPARE(walk(QStringLiteral("g4")), qint64(14));
        QCOMPARE(walk(QStringLiteral("g3")), qint64(13));
        infos->remove({13});
        // Id 2 is already held with g2, so this replaces its record. The walk exists by now and
        // has to follow: with 13 gone, g3 is found at 2, ahead of 23.
        infos->add(2, mergeGuidRecord(QStringLiteral("g3")));
        QCOMPARE(walk(QStringLiteral("g3")), qint64(2));
        QCOMPARE(walk(QStringLiteral("g1")), qint64(1));
    }

    // A download added before its build ended is held, then started or removed.
    void lateCheck_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addRow("dropped") << true;
        QTest::addRow("kept") << false;
    }
    void lateCheck()
    {
        QFETCH(bool, abort);
        MergeRig m;
        // Record 9 matches too but gets missing files, so the check passes over it and the
        // question is about download 10. What becomes of 9 depends on the answer.
        m.rig.infos->add(9, mergeGuidRecord());
        AbstractDownloadRunTimeInfo missing;
        missing.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles;
        m.rig.runTime->setInfo(9, missing);
        m.checks->setIgnoreDownloadsWithMissingFiles(true);
        auto d = m.newDownload(50);
        m.rig.manager->addDownloads({d});
        QVERIFY(m.rig.pack->download(50));
        // Ends the build by hand. The late check begins here, and from now until the answer the
        // download is forbidden to start.
        emit m.rig.builder->finished(d, QSharedPointer<CreatingDownloadAccompanyingInfo>::create());
        QVERIFY(m.rig.manager->isDownloadForbiddenToStart(50));
        QCOMPARE(m.ui->questions.size(), 1);
        // The kept case answers "just add", so download 50 stays beside download 10 without a
        // merge.
        m.ui->answer(abort, mergeAnswer(false, false, !abort));
        if (abort) {
            QTRY_VERIFY(!m.rig.infos->contains(50));
            QVERIFY(!d->commands.contains(AdcStart));
            // As the new download was dropped, the ignored one with the missing files is left in
            // place.
            QVERIFY(m.rig.infos->contains(9));
        } else {
            // The kept download takes the place of the ignored one, so 9 is removed. After that 50
            // may start again and gets its start command.
            QTRY_VERIFY(!m.rig.infos->contains(9));
            QVERIFY(m.rig.infos->contains(50));
            QVERIFY(!m.rig.manager->isDownloadForbiddenToStart(50));
            QTRY_VERIFY(d->commands.contains(AdcStart));
        }
    }
};

QTEST_GUILESS_MAIN(TestMergeAndChecks)
#include "tst_mergeandchecks.moc"
