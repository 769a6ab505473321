// The tags the engine puts on downloads by itself, following the real
// records keeper, alone and beside the user's tags in the composite.
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "inet/qt/download/services/downloadsusertagsmanager.h"
#include "qt/db/downloads/qttagsmanager.h"
#include "tags/downloadsbuiltintagsmanager.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {

const QString builtInTorrentUid = QStringLiteral("downloadstorrent");

// Sets the three fields that the tag rules read and leaves the others at their defaults.
AbstractDownloadPersistentInfo builtInRecord(int createdBy, int allFilesType, const QString& moduleUid)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = createdBy;
    info.allFilesType = allFilesType;
    info.moduleUid = moduleUid;
    return info;
}

// The manager's signals in order, as "name:argument" texts.
struct BuiltInTagsLog
{
    // The handlers write through a plain pointer to this log and stay connected as long as the
    // manager lives, so no download may change after the log is gone.
    explicit BuiltInTagsLog(DownloadsBuiltInTagsManager* m)
    {
        QObject::connect(m, &AbstractDownloadsTagsManager::downloadsTagsChanged, m, [this](QList<qint64> ids) {
            QStringList t;
            for (qint64 id : ids)
                t << QString::number(id);
            lines << "tags:" + t.join(',');
        });
        // Kept apart from lines because the manager walks a QSet of changed tags, whose order is
        // unspecified; sortedWithTag makes the ids comparable.
        QObject::connect(m, &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged, m,
                         [this](int id) { withTag << id; });
        QObject::connect(m, &AbstractDownloadsTagsManager::reseted, m, [this] { lines << "reseted"; });
    }
    QList<int> sortedWithTag()
    {
        std::sort(withTag.begin(), withTag.end());
        return withTag;
    }
    QStringList lines;
    QList<int> withTag;
};

} // namespace

// The tests spell the ids out as -1 (Torrent), -3 (Video) and -4 (Music) instead of using the
// enum, so a renumbered tag fails here.
class TstBuiltInTags : public QObject
{
    Q_OBJECT
private slots:
    void rulesOfTheThreeTags_data()
    {
        QTest::addColumn<int>("createdBy");
        QTest::addColumn<int>("allFilesType");
        QTest::addColumn<QString>("moduleUid");
        QTest::addColumn<QList<int>>("tags");
        // The expected lists are ascending, as the manager stores them: allFilesType 2 gives -3
        // and 1 gives -4, and the torrent uid adds -1 behind them.
        QTest::newRow("torrent of videos") << 1 << 2 << builtInTorrentUid << QList<int>{-3, -1};
        QTest::newRow("torrent of music") << 1 << 1 << builtInTorrentUid << QList<int>{-4, -1};
        QTest::newRow("torrent, unknown files") << 1 << 0 << builtInTorrentUid << QList<int>{-1};
        QTest::newRow("web video") << 1 << 2 << QStringLiteral("downloadsweb") << QList<int>{-3};
        // The uid is compared exactly, and file type 0 gives no tag of its own, so nothing is
        // left.
        QTest::newRow("uid differs in case") << 1 << 0 << QStringLiteral("DownloadsTorrent") << QList<int>();
        // Files and module would earn {-3, -1} here, so the createdBy check alone must empty the
        // list.
        QTest::newRow("not created by a request") << 0 << 2 << builtInTorrentUid << QList<int>();
        // The value 2 shows that createdBy has to equal 1 and not merely differ from 0.
        QTest::newRow("created otherwise") << 2 << 1 << builtInTorrentUid << QList<int>();
    }
    void rulesOfTheThreeTags()
    {
        QFETCH(int, createdBy);
        QFETCH(int, allFilesType);
        QFETCH(QString, moduleUid);
        QFETCH(QList<int>, tags);
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        DownloadsBuiltInTagsManager m(infos);
        // Attached before the record is added, so the signals of that addition are caught. No
        // event loop runs in between: the manager has to react within the add() call.
        BuiltInTagsLog log(&m);
        infos->add(7, builtInRecord(createdBy, allFilesType, moduleUid));
        QCOMPARE(m.downloadTags(7), tags);
        // Goes through all three ids, so a tag the download must not carry is checked as well.
        for (int tag : {-1, -3, -4})
            QCOMPARE(m.downloadHasTag(7, tag), tags.contains(tag));
        // An untagged download must have no entry at all, not an entry with an empty list.
        QCOMPARE(m.downloadsTags().contains(7), !tags.isEmpty());
        // A download untagged before and after is skipped by onInfosChanged, hence no line for it.
        QCOMPARE(log.lines, tags.isEmpty() ? QStringList() : QStringList{"tags:7"});
        QList<int> sortedTags = tags;
        std::sort(sortedTags.begin(), sortedTags.end());
        QCOMPARE(log.sortedWithTag(), sortedTags);
    }

    void fixedTagsNobodyChanges()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        DownloadsBuiltInTagsManager m(infos);
        const QHash<int, QtTagInfo> expected{{-1, {"Torrent", {}}}, {-3, {"Video", {}}}, {-4, {"Music", {}}}};
        QCOMPARE(m.tags(), expected);
        QVERIFY(m.hasTag(-1) && m.hasTag(-3) && m.hasTag(-4));
        // The id -2 is a gap between the ids in use, so a plain range check in hasTag would fail
        // here.
        QVERIFY(!m.hasTag(-2) && !m.hasTag(1));
        QCOMPARE(m.tag(-3).name, "Video");
        // An unknown id yields a default-constructed QtTagInfo.
        QCOMPARE(m.tag(5), QtTagInfo());
        // The answer does not depend on the id: even 42, which is no tag here, counts as
        // read-only.
        QVERIFY(m.isTagReadOnly(-1) && m.isTagReadOnly(42));
        QCOMPARE(m.acquireNextTagId(), 0);

        // Added before the spies exist, so its own report is not among the signals they count.
        infos->add(1, builtInRecord(1, 2, builtInTorrentUid));
        QSignalSpy any(&m, &AbstractDownloadsTagsManager::downloadsTagsChanged);
        QSignalSpy added(&m, &QtAbstractTagsManager::tagAdded);
        // Each of these calls would show if it took effect: a new definition, a new name, a lost
        // definition, the carried tag -1 cleared and the tag -4 set.
        m.addTag(-7, {"Mine", "#ffffff"});
        m.changeTag(-1, {"Renamed", {}});
        m.removeTag(-3);
        m.changeDownloadsTag({1}, -1, false);
        m.changeDownloadsTag({1}, -4, true);
        QCOMPARE(m.tags(), expected);
        QCOMPARE(m.downloadTags(1), (QList<int>{-3, -1}));
        QVERIFY(any.isEmpty() && added.isEmpty());
        QCOMPARE(m.downloadsIdsWithTag(-2), QSet<qint64>());
    }

    // A change moves a download between tags: one report of the download and
    // one per tag it left or joined; an equal list and an untagged removal
    // report nothing.
    void changesMoveDownloadsBetweenTags()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        DownloadsBuiltInTagsManager m(infos);
        // Record 3 has the torrent uid and music files, but its createdBy of 0 keeps it untagged.
        infos->add({1, 2, 3}, {builtInRecord(1, 2, {}), builtInRecord(1, 2, builtInTorrentUid),
                               builtInRecord(0, 1, builtInTorrentUid)});
        QCOMPARE(m.downloadsIdsWithTag(-3), (QSet<qint64>{1, 2}));
        BuiltInTagsLog log(&m);

        // Video becomes music: the list goes from {-3} to {-4}, so the download is reported once
        // and both tags, the one left and the one joined, are reported too.
        infos->update(1, builtInRecord(1, 1, {}));
        QCOMPARE(log.lines, QStringList{"tags:1"});
        QCOMPARE(log.sortedWithTag(), (QList<int>{-4, -3}));
        QCOMPARE(m.downloadTags(1), QList<int>{-4});
        QCOMPARE(m.downloadsIdsWithTag(-3), QSet<qint64>{2});
        QCOMPARE(m.downloadsIdsWithTag(-4), QSet<qint64>{1});

        log.lines.clear();
        log.withTag.clear();
        AbstractDownloadPersistentInfo same = builtInRecord(1, 1, {});
        // Only the title differs, so the new tag list equals the stored {-4} and the change is
        // dropped.
        same.title = QStringLiteral("renamed");
        infos->update(1, same);
        // createdBy goes from 0 to 2 and neither earns a tag, so the removal after it finds no
        // entry to forget.
        infos->update(3, builtInRecord(2, 2, builtInTorrentUid));
        infos->remove({3});
        QVERIFY(log.lines.isEmpty() && log.withTag.isEmpty());

        // Changes of several downloads come as one report, in the order given.
        infos->suspendNotifications();
        // With notifications suspended both records change unannounced, and the direct slot call
        // below meets them together. Download 2 goes from {-3, -1} to none and download 1 from
        // {-4} to {-4, -1}; tag -1 is left by one and joined by the other, yet reported once.
        infos->update(2, builtInRecord(0, 2, builtInTorrentUid));
        infos->update(1, builtInRecord(1, 1, builtInTorrentUid));
        m.onInfosChanged({2, 1});
        QCOMPARE(log.lines, QStringList{"tags:2,1"});
        // Whatever the keeper announces on resuming meets lists that are already up to date, so no
        // second line may appear.
        infos->resumeNotifications();
        QCOMPARE(log.lines, QStringList{"tags:2,1"});
        QCOMPARE(log.sortedWithTag(), (QList<int>{-3, -1}));
        QVERIFY(!m.downloadsTags().contains(2));
        QCOMPARE(m.downloadTags(1), (QList<int>{-4, -1}));

        log.lines.clear();
        log.withTag.clear();
        // Download 2 lost its tags in the step before, so of the two removed only 1 is reported.
        infos->remove({1, 2});
        QCOMPARE(log.lines, QStringList{"tags:1"});
        QCOMPARE(log.sortedWithTag(), (QList<int>{-4, -1}));
        QVERIFY(m.downloadsTags().isEmpty());
        QVERIFY(m.downloadsIdsWithTag(-1).isEmpty());
    }

    // Over an empty keeper nothing is built; a reset builds everything and
    // reports only that; a keeper that already holds records is read at once.
    void resetsRebuildWithoutPerDownloadReports()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        DownloadsBuiltInTagsManager m(infos);
        BuiltInTagsLog log(&m);
        QVERIFY(m.downloadsTags().isEmpty());
        QVERIFY(log.lines.isEmpty());

        AbstractDownloadsInfosKeeper::InfosHash loaded;
        loaded.insert(4, AbstractDownloadsInfosKeeper::InfoPtr::create(builtInRecord(1, 2, builtInTorrentUid)));
        // Record 5 has createdBy 0 and must be absent from the rebuilt maps.
        loaded.insert(5, AbstractDownloadsInfosKeeper::InfoPtr::create(builtInRecord(0, 2, builtInTorrentUid)));
        loaded.insert(6, AbstractDownloadsInfosKeeper::InfoPtr::create(builtInRecord(1, 1, {})));
        infos->reset(loaded);
        QCOMPARE(log.lines, QStringList{"reseted"});
        QVERIFY(log.withTag.isEmpty());
        const QHash<qint64, QList<int>> expected{{4, {-3, -1}}, {6, {-4}}};
        QCOMPARE(m.downloadsTags(), expected);
        QCOMPARE(m.downloadsIdsWithTag(-1), QSet<qint64>{4});

        // This manager meets a filled keeper, so its constructor starts the pass, and the query on
        // the next line waits for it.
        DownloadsBuiltInTagsManager later(infos);
        QCOMPARE(later.downloadsTags(), expected);
        QCOMPARE(later.downloadsIdsWithTag(-4), QSet<qint64>{6});
    }

    // A reset's pass runs on another thread: every query, change and removal
    // after it, here or elsewhere, sees the whole pass over the records as they
    // were at the reset; the composite over it rebuilds at its first query.
    void aResetsPassRunsBesideAndIsWaitedFor()
    {
        TestDatabase t;
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        // The more records there are, the likelier the calls right after a reset meet a running
        // pass. The results must be the same whether it still runs or not.
        constexpr qint64 count = 20000;
        const auto record = [](qint64 id) {
            // Odd ids get type 2 (video), even ids type 1 (music), and multiples of 3 the torrent
            // uid: 6 gives {-4, -1} and 9 gives {-3, -1}. The last id, 20000, gives just {-4}, and
            // 19999 just {-3}.
            return builtInRecord(1, int(id % 2 + 1), id % 3 == 0 ? builtInTorrentUid : QString());
        };
        // Fresh records each round: the keeper changes its records in place.
        const auto loaded = [&] {
            AbstractDownloadsInfosKeeper::InfosHash records;
            for (qint64 id = 1; id <= count; ++id)
                records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(record(id)));
            return records;
        };
        QHash<qint64, QList<int>> expected;
        for (qint64 id = 1; id <= count; ++id) {
            // Worked out from the id alone, without the manager's code. Every id has at least one
            // tag, so the expected map holds all of them.
            QList<int> tags{id % 2 ? -3 : -4};
            if (id % 3 == 0)
                tags.append(-1);
            expected.insert(id, tags);
        }
        auto definitions = QSharedPointer<QtTagsManager>::create(t.db());
        auto user = QSharedPointer<DownloadsUserTagsManager>::create(definitions, t.db());
        auto builtIn = QSharedPointer<DownloadsBuiltInTagsManager>::create(infos);
        DownloadsCompositeTagsManager composite({user, builtIn}, user);
        BuiltInTagsLog log(builtIn.data());
        // Inverts the expected map, so the manager's second index is checked against the same
        // source as its first.
        const auto withTag = [&](int tag) {
            QSet<qint64> ids;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (it->contains(tag))
                    ids.insert(it.key());
            }
            return ids;
        };
        for (int round = 0; round < 4; ++round) {
            infos->reset(loaded());
            // Drops the "reseted" line, so the comparisons below see only what comes after the
            // reset.
            log.lines.clear();
            switch (round) {
            case 0: // queries at once, here and from another thread
            {
                QSet<qint64> seen;
                // The reader thread writes seen, and this thread reads it only after wait() has
                // returned, which orders the two accesses.
                std::unique_ptr<QThread> reader(QThread::create([&] { seen = builtIn->downloadsIdsWithTag(-1); }));
                reader->start();
                QCOMPARE(composite.downloadTags(count), expected.value(count));
                QVERIFY(reader->wait(10000));
                QCOMPARE(seen, withTag(-1));
                break;
            }
            case 1: // a change written at once is told against the reset's records
            {
                // createdBy 0 takes the only tag, -4, from download 20000, so that tag's set must
                // shrink by exactly one.
                infos->update(count, builtInRecord(0, 1, QString()));
                QCOMPARE(log.lines, QStringList{"tags:" + QString::number(count)});
                QCOMPARE(composite.downloadTags(count), QList<int>());
                QCOMPARE(builtIn->downloadsIdsWithTag(-4).size(), withTag(-4).size() - 1);
                // Puts the record back, because the checks after the switch expect the full set in
                // every round.
                infos->update(count, record(count));
                break;
            }
            case 2: // a removal at once
            {
                // Download 19999 carries just -3. It must vanish from both managers at once, and
                // adding it again restores the state checked after the switch.
                infos->remove({count - 1});
                QCOMPARE(log.lines, QStringList{"tags:" + QString::number(count - 1)});
                QVERIFY(!builtIn->downloadsTags().contains(count - 1));
                QVERIFY(!composite.downloadsTags().contains(count - 1));
                infos->add(count - 1, record(count - 1));
                break;
            }
            case 3: // destroyed while its pass runs
            {
                // Its constructor starts a pass over the filled keeper and the reset asks for
                // another; destroying it must wait for the pass, which writes into its members.
                // The same reset reaches builtIn, which is checked below.
                auto another = std::make_unique<DownloadsBuiltInTagsManager>(infos);
                infos->reset(loaded());
                another.reset();
                break;
            }
            }
            QCOMPARE(builtIn->downloadsTags(), expected);
            QCOMPARE(composite.downloadsTags(), expected);
            QCOMPARE(builtIn->downloadsIdsWithTag(-3), withTag(-3));
        }
    }

    // In the composite the built-in tags sit beside the user's: both sets of
    // definitions, merged ascending lists, and the user's tags still editable.
    void besideTheUsersTagsInTheComposite()
    {
        TestDatabase t;
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto definitions = QSharedPointer<QtTagsManager>::create(t.db());
        auto user = QSharedPointer<DownloadsUserTagsManager>::create(definitions, t.db());
        auto builtIn = QSharedPointer<DownloadsBuiltInTagsManager>::create(infos);
        DownloadsCompositeTagsManager composite({user, builtIn}, user);

        // The id is positive, so it cannot meet the negative built-in ones, and it sorts behind
        // them in the merged lists.
        const int work = composite.acquireNextTagId();
        QVERIFY(work > 0);
        composite.addTag(work, {"Work", "#ff0000"});
        infos->add(1, builtInRecord(1, 2, builtInTorrentUid));
        composite.changeDownloadsTag({1}, work, true);
        QCOMPARE(composite.downloadTags(1), (QList<int>{-3, -1, work}));
        // Three built-in definitions and "Work".
        QCOMPARE(composite.tags().size(), 4);
        QCOMPARE(composite.tag(-1).name, "Torrent");
        QVERIFY(composite.isTagReadOnly(-3));
        QVERIFY(!composite.isTagReadOnly(work));

        // Clearing a built-in tag through the composite changes nothing.
        composite.changeDownloadsTag({1}, -1, false);
        QCOMPARE(composite.downloadTags(1), (QList<int>{-3, -1, work}));

        QSignalSpy changed(&composite, &AbstractDownloadsTagsManager::downloadsTagsChanged);
        // Video turns into music: -3 gives way to -4, while -1 and the user's own tag stay.
        infos->update(1, builtInRecord(1, 1, builtInTorrentUid));
        // Checks just that a report arrives; how many the composite sends is left open.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(composite.downloadTags(1), (QList<int>{-4, -1, work}));
        QCOMPARE(composite.downloadsIdsWithTag(-4), QSet<qint64>{1});
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstBuiltInTags)
#include "tst_builtintags.moc"
