/*
 * Checks the objects that hand download records to QML, using keepers that the tests fill by hand.
 * The first three tests cover the persistent infos: one lasting object per id, signals limited to
 * the user's own downloads, and objects re-read when a keeper resets. The last covers
 * converted-files infos, where each request makes a new object that may have to wait for its
 * keeper's answer. Changes are made through a keeper, and the effect is read from the objects or
 * from signal spies.
 */
#include "download/abstractuidownloadinfo.h"
#include "download/abstractuidownloadinfo3convertresult.h"
#include "downloads/abstractuidownloadinfo3.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"
#include "testparentsumminfosource.h"
#include "testschedulerecordskeeper.h"
#include "uitestkeepers.h"

#include <QtTest>
#include <memory>

namespace {

// Converted-files records that answer at once only when told to.
class CachesTestInfos3Keeper : public AbstractDownloadsInfos3Keeper
{
public:
    QHash<qint64, AbstractDownloadPersistentInfo3> records;
    bool answersAtOnce = false;
    QList<qint64> queries;

    // While answersAtOnce is false, a record counts as not available even if it is stored, which
    // plays a keeper that has yet to load it.
    bool isInfoAvailable(qint64 id) const override { return answersAtOnce && records.contains(id); }
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override { return records.value(id); }
    // Only notes the question; the test emits the answer itself when it wants one.
    void query(qint64 id) override { queries.append(id); }
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override
    {
        // operator[] creates an empty record for an unknown id before the fields are merged in.
        records[id].updateFields(info, fields);
        emit updated(id);
    }
    void remove(QList<qint64> ids) override
    {
        for (qint64 id : ids)
            records.remove(id);
        emit removed(ids);
    }
};

// The member order matters: infos is built from keepers and schedules, so both must be declared
// before it.
struct InfosFixture
{
    UiTestKeepers keepers;
    QSharedPointer<TestScheduleRecordsKeeper> schedules = QSharedPointer<TestScheduleRecordsKeeper>::create();
    std::unique_ptr<AbstractUiDownloadsInfos> infos = std::make_unique<AbstractUiDownloadsInfos>(
        keepers.infos, keepers.runTime, QSharedPointer<TestParentSummInfoSource>::create(), keepers.changers,
        schedules);
};

// Signals carry ids to QML as variants, so expected lists are built in the same form.
QVariantList idsVariant(const QList<qint64>& ids)
{
    QVariantList result;
    for (qint64 id : ids)
        result.append(id);
    return result;
}

// In these tests only a createdBy of 1 marks a download as the user's own; 0, 2 and 3 are filtered
// out.
AbstractDownloadPersistentInfo madeBy(int createdBy)
{
    AbstractDownloadPersistentInfo record = UiTestRecords::withPaths({"a.bin"});
    record.createdBy = createdBy;
    return record;
}

} // namespace

class TstUiDownloadsInfos : public QObject
{
    Q_OBJECT

private slots:
    void oneLastingObjectPerId()
    {
        InfosFixture f;
        f.keepers.add(1, UiTestRecords::withPaths({"a.bin"}));
        // -1 is not a download id and gives null, unlike an unknown id such as 77 below.
        QVERIFY(!f.infos->info(-1));
        AbstractUiDownloadInfo* first = f.infos->info(1);
        QVERIFY(first);
        QCOMPARE(f.infos->info(1), first);
        // The infos object owns what it hands out, so callers must not delete it.
        QCOMPARE(first->parent(), f.infos.get());
        QCOMPARE(first->title(), QStringLiteral("a.bin"));
        // An id the keeper lacks still gets a lasting, empty object.
        AbstractUiDownloadInfo* unknown = f.infos->info(77);
        QVERIFY(unknown);
        QCOMPARE(f.infos->info(77), unknown);
        QVERIFY(unknown->title().isEmpty());

        // Removal reports every id and keeps the object.
        QSignalSpy removed(f.infos.get(), &AbstractUiDownloadsInfos::removed);
        f.keepers.infos->remove({1, 99});
        QCOMPARE(removed.count(), 1);
        // 99 was never stored, but it is reported along with 1.
        QCOMPARE(removed[0][0].toList(), idsVariant({1, 99}));
        QCOMPARE(f.infos->info(1), first);
        // The object goes on showing the content it had before the removal.
        QCOMPARE(first->title(), QStringLiteral("a.bin"));
    }

    void onlyDownloadsOfTheUserReachQml()
    {
        InfosFixture f;
        QVERIFY(f.infos->empty());
        QSignalSpy added(f.infos.get(), &AbstractUiDownloadsInfos::added);
        QSignalSpy changed(f.infos.get(), &AbstractUiDownloadsInfos::changed);
        QSignalSpy emptyChanged(f.infos.get(), &AbstractUiDownloadsInfos::emptyChanged);

        f.keepers.infos->add({3, 4}, {madeBy(2), madeBy(0)});
        // Neither record is the user's, so nothing is announced as added, yet the list no longer
        // counts as empty: empty() looks at all records.
        QCOMPARE(added.count(), 0);
        QCOMPARE(emptyChanged.count(), 1);
        QVERIFY(!f.infos->empty());

        f.keepers.infos->add({5, 6, 7}, {madeBy(1), madeBy(3), madeBy(1)});
        QCOMPARE(added.count(), 1);
        QCOMPARE(added[0][0].toList(), idsVariant({5, 7}));

        f.keepers.infos->notifyChangedOutside({3, 7, 42, 5}, false);
        QCOMPARE(changed.count(), 1);
        // 3 is not the user's and 42 is unknown, so both drop out. The rest keep the order of the
        // announcement, 7 before 5, and are not sorted.
        QCOMPARE(changed[0][0].toList(), idsVariant({7, 5}));
        f.keepers.infos->notifyChangedOutside({3, 4}, false);
        // When the filter leaves no ids, the signal is not sent at all, so the count stays at 1.
        QCOMPARE(changed.count(), 1);

        f.keepers.infos->remove({3, 4, 5, 6, 7});
        QVERIFY(f.infos->empty());
        // Two turns in all: the first add made the list non-empty, and this removal emptied it.
        // The second add changed nothing.
        QCOMPARE(emptyChanged.count(), 2);
    }

    void resetsOfTheOtherKeepersRereadEveryObject()
    {
        InfosFixture f;
        f.keepers.add(1, UiTestRecords::withPaths({"a.bin"}));
        AbstractUiDownloadInfo* info = f.infos->info(1);
        QSignalSpy added(f.infos.get(), &AbstractUiDownloadsInfos::added);
        QSignalSpy changed(f.infos.get(), &AbstractUiDownloadsInfos::changed);
        QSignalSpy removed(f.infos.get(), &AbstractUiDownloadsInfos::removed);
        QSignalSpy emptyChanged(f.infos.get(), &AbstractUiDownloadsInfos::emptyChanged);

        // This reset names only the scheduled ids, and the existing object has to pick that up by
        // itself.
        f.schedules->reset({1});
        QVERIFY(info->scheduled());
        AbstractDownloadRunTimeInfo runTime;
        runTime.live.edit().payloadDownloadSpeed = 44;
        f.keepers.runTime->reset({{1, runTime}});
        QCOMPARE(info->downloadSpeed(), qint64(44));
        // Resets of the schedule and run-time keepers change values inside the objects but not the
        // set of downloads, so the list signals stay silent.
        QCOMPARE(added.count() + changed.count() + removed.count() + emptyChanged.count(), 0);

        // The persistent keeper's reset re-reads the objects and keeps them.
        AbstractDownloadsInfosKeeper::InfosHash records;
        records.insert(1, AbstractDownloadsInfosKeeper::InfoPtr::create(UiTestRecords::withPaths({"renamed.bin"})));
        f.keepers.infos->reset(records);
        // The same pointer as before the reset, so QML bindings to it stay valid.
        QCOMPARE(f.infos->info(1), info);
        QVERIFY(!f.infos->empty());
    }

    void convertedFilesObjects()
    {
        auto keeper = QSharedPointer<CachesTestInfos3Keeper>::create();
        AbstractDownloadPersistentInfo3 record;
        record.mp3.dir = QStringLiteral("/music");
        record.mp3.files.append({QStringLiteral("/music/a.mp3"), 10});
        keeper->records.insert(1, record);
        AbstractUiDownloadsInfos3 infos3(keeper);

        std::unique_ptr<AbstractUiDownloadInfo3> late(infos3.info(1));
        std::unique_ptr<AbstractUiDownloadInfo3> other(infos3.info(1));
        QVERIFY(late.get() != other.get());
        QVERIFY(!late->parent());
        auto* mp3 = qobject_cast<AbstractUiDownloadInfo3ConvertResult*>(late->mp3());
        auto* mp4 = qobject_cast<AbstractUiDownloadInfo3ConvertResult*>(late->mp4());
        QVERIFY(mp3 && mp4);
        QVERIFY(mp3->empty());
        // The keeper could not answer at once, so each of the two objects sent its own query for
        // id 1.
        QCOMPARE(keeper->queries, (QList<qint64>{1, 1}));

        // The keeper's answer for another id changes nothing; for its own it asks again.
        keeper->answersAtOnce = true;
        emit keeper->info(2, AbstractDownloadPersistentInfo3());
        QVERIFY(mp3->empty());
        emit keeper->info(1, AbstractDownloadPersistentInfo3());
        // The emitted record was empty, so this folder can only come from the keeper: the signal
        // is a cue to read, and its content is not used.
        QCOMPARE(mp3->dir(), QStringLiteral("/music"));
        QVERIFY(mp4->empty());

        // The keeper can answer at once now, so the new object is filled without waiting for a
        // signal.
        std::unique_ptr<AbstractUiDownloadInfo3> atOnce(infos3.info(1));
        QCOMPARE(qobject_cast<AbstractUiDownloadInfo3ConvertResult*>(atOnce->mp3())->files().size(), 1);

        // A removal is not followed: the results keep their last content.
        keeper->remove({1});
        QCOMPARE(mp3->dir(), QStringLiteral("/music"));
    }
};

QTEST_MAIN(TstUiDownloadsInfos)
#include "tst_uidownloadsinfos.moc"
