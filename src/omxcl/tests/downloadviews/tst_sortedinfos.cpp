#include <QtTest>
#include <QSignalSpy>
#include <numeric>
#include <thread>

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "qt/misc/naturalcompare.h"
#include "testparentsumminfosource.h"

namespace {

using Sorted = AbstractDownloadsSortedPersistentInfos;
using Info = AbstractDownloadPersistentInfo;

// One download as a row of a test table: its records, its summary and
// whether a schedule record exists.
struct SortRow
{
    qint64 id = 0;
    int createdSecs = 0;
    QString title;
    qint64 size = -1;
    int priority = 10;
    qint64 order = 0;
    quint64 flags = 0;
    quint64 rtFlags = 0;
    bool running = false;
    QString lockReason;
    AbstractError error;
    bool scheduled = false;
    bool hasSummary = false;
    AbstractDownloadSummInfo summary;
};

class SortFakeSchedules : public AbstractDownloadsScheduleRecordsKeeper
{
public:
    QSet<qint64> ids;
    bool contains(qint64 id) const override { return ids.contains(id); }
};

Info sortRowRecord(const SortRow& s)
{
    Info info;
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + s.createdSecs, Qt::UTC);
    info.title = s.title.isEmpty() ? QStringLiteral("d%1").arg(s.id) : s.title;
    info.priority = s.priority;
    info.order = s.order;
    info.flags = s.flags;
    info.lastError = s.error;
    if (s.size >= 0) {
        AbstractDownloadFileInfo file;
        file.path = info.title;
        file.size = s.size;
        info.files = {file};
    }
    return info;
}

struct SortRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> summ = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<SortFakeSchedules> schedules = QSharedPointer<SortFakeSchedules>::create();

    void load(const QList<SortRow>& rows)
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        AbstractDownloadsRunTimeInfosKeeper::InfosList rts;
        for (const SortRow& s : rows) {
            hash.insert(s.id, AbstractDownloadsInfosKeeper::InfoPtr::create(sortRowRecord(s)));
            AbstractDownloadRunTimeInfo rt;
            rt.flags = s.rtFlags;
            rt.live.edit().running = s.running;
            rt.lockReason = s.lockReason;
            rts.append({s.id, rt});
            if (s.hasSummary)
                summ->summaries.insert(s.id, s.summary);
            if (s.scheduled)
                schedules->ids.insert(s.id);
        }
        runTime->reset(rts);
        infos->reset(hash);
    }

    std::unique_ptr<Sorted> make(AbstractDownloadPersistentInfoSortBy key, int order, bool slowFirst,
                                 Sorted::Filter filter = {}, quint8 needs = 0, bool withSummaries = true)
    {
        return std::make_unique<Sorted>(infos, runTime, withSummaries ? summ : nullptr,
                                        withSummaries ? schedules : nullptr, slowFirst,
                                        AbstractDownloadPersistentInfoSortByPlusOrder{key, order}, std::move(filter),
                                        needs);
    }

    void change(qint64 id, const std::function<void(Info&)>& edit)
    {
        Info info = infos->info(id);
        edit(info);
        infos->update(id, info);
    }
};

QList<qint64> sortedIds(const Sorted& sorted)
{
    QList<qint64> ids;
    for (const Sorted::Item& item : sorted.items())
        ids.append(item.id);
    return ids;
}

// Two downloads that differ only in what the row names; the order values
// put id 1 first, so a row expecting {2, 1} shows that its rule decided.
QList<SortRow> statusPair(SortRow second, SortRow first = {})
{
    first.id = 1;
    first.order = 0;
    second.id = 2;
    second.order = 1;
    return {first, second};
}

// A title from pieces where natural order is easy to get wrong: case, runs
// of digits with leading zeros or other scripts' digits, a digit beside a
// letter, and characters past ASCII.
// U+FFFF, last of the pieces, is a character only naturalCompare itself
// orders: a sort meeting it compares all titles that way.
QString sortTitle(QRandomGenerator& rng, const QString& prefix, bool withFfff)
{
    static const QStringList pieces = {"a", "A", "b", "B", " ", "-", "0", "00", "7", "07", "10", "9",
                                       "123456789012345678901234", QString(QChar(0x0661)), QString(QChar(0x0130)),
                                       "i", QString(QChar(0x00e9)), QString(QChar(0x00c9)), QString(QChar(0xffff))};
    QString title = prefix;
    const int n = int(rng.bounded(1, 9));
    for (int i = 0; i < n; ++i)
        title += pieces[int(rng.bounded(pieces.size() - (withFfff ? 0 : 1)))];
    return title;
}

AbstractDownloadSummInfo summWith(const std::function<void(AbstractDownloadSummInfo&)>& edit)
{
    AbstractDownloadSummInfo s;
    edit(s);
    return s;
}

} // namespace

Q_DECLARE_METATYPE(SortRow)

class TstSortedInfos : public QObject
{
    Q_OBJECT

private slots:
    void sortKeys_data();
    void sortKeys();
    void titleOrderIsNatural_data();
    void titleOrderIsNatural();
    void slowAndPriorityFirst();
    void statusWithoutSummarySource();
    void burstOfUpdatesGivesOneResort();
    void filterFlipRemovesAtOldPosition();
    void addedEqualEntryGoesFirst();
    void updateOfUnlistedIdAdds();
    void repeatedIdsOfAChangeCountOnce_data();
    void repeatedIdsOfAChangeCountOnce();
    void removeReportsOldPositions();
    void lookupsFollowChangesOfTheList();
    void setSortByRules();
    void replacedRecordIsFollowed();
    void leftOutEntriesFollowChanges();
    void emptyKeeperFillsOnReset();
    void resortMatchesWholeSort_data();
    void resortMatchesWholeSort();
    void resortOfAFewChangesReadsOnlyThose();
    void wholeListChangeKeepsAnOrderedList_data();
    void wholeListChangeKeepsAnOrderedList();
    void resortSeesUnfollowedChanges();
    void statusFollowsRunTimeChanges();
    void runTimeChangesOutsideTheKeyPlaceNothing_data();
    void runTimeChangesOutsideTheKeyPlaceNothing();
    void runTimeChangesAskOnlyAFilterThatReadsThem();
    void aChangeLeavingMostOutKeepsTheRest();
    void heldFirstBuildIsTheViewOfTheRecordsAtItsRelease_data();
    void heldFirstBuildIsTheViewOfTheRecordsAtItsRelease();
    void firstBuildMatchesAPlainSortOfTheRecords_data();
    void firstBuildMatchesAPlainSortOfTheRecords();
    void entriesHoldTheirRecordsUntilTheViewHearsOfThem();
    void largeTitleBuildKeepsEqualTitlesInTheKeepersOrder_data();
    void largeTitleBuildKeepsEqualTitlesInTheKeepersOrder();
};

void TstSortedInfos::sortKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<SortRow>>("rows");
    QTest::addColumn<QList<qint64>>("expected");

    const QList<SortRow> times = {{.id = 1, .createdSecs = 30}, {.id = 2, .createdSecs = 10}, {.id = 3, .createdSecs = 20}};
    QTest::newRow("1 creation time") << 1 << 0 << times << QList<qint64>{2, 3, 1};
    QTest::newRow("1 descending") << 1 << 1 << times << QList<qint64>{1, 3, 2};
    QTest::newRow("2 title natural, case ignored")
        << 2 << 0
        << QList<SortRow>{{.id = 1, .title = "file10"}, {.id = 2, .title = "Archive"}, {.id = 3, .title = "file1"},
                           {.id = 4, .title = "file"}, {.id = 5, .title = "file2"}}
        << QList<qint64>{2, 4, 3, 5, 1};
    AbstractDownloadSummInfo parentSize;
    parentSize.size = parentSize.selectedSize = 100;
    parentSize.sizeKnownUnfinished = true;
    QTest::newRow("3 size, summary of a parent")
        << 3 << 0
        << QList<SortRow>{{.id = 1, .size = 500}, {.id = 2, .size = 50}, {.id = 3, .size = 5000, .hasSummary = true,
                                                                             .summary = parentSize}}
        << QList<qint64>{2, 3, 1};
    QTest::newRow("3 size descending, unknown last")
        << 3 << 1 << QList<SortRow>{{.id = 1, .size = 500}, {.id = 2}, {.id = 3, .size = 7}}
        << QList<qint64>{1, 3, 2};
    QTest::newRow("4 id") << 4 << 0 << QList<SortRow>{{.id = 3}, {.id = 1}, {.id = 2}} << QList<qint64>{1, 2, 3};
    QTest::newRow("4 id descending") << 4 << 1 << QList<SortRow>{{.id = 3}, {.id = 1}, {.id = 2}}
                                     << QList<qint64>{3, 2, 1};
    const QList<SortRow> orders = {{.id = 1, .order = 7}, {.id = 2, .order = -3}, {.id = 3, .order = 5000000000LL}};
    QTest::newRow("5 order, 64-bit") << 5 << 0 << orders << QList<qint64>{2, 1, 3};
    QTest::newRow("5 descending") << 5 << 1 << orders << QList<qint64>{3, 1, 2};

    // Status: one rule per row.
    const QList<qint64> secondFirst = {2, 1};
    QTest::newRow("6.1 finished first") << 6 << 0 << statusPair({.flags = Info::FlagFinished}) << secondFirst;
    QTest::newRow("6.1 summary finished") << 6 << 0
                                          << statusPair({.hasSummary = true,
                                                         .summary = summWith([](auto& s) { s.finished = true; })})
                                          << secondFirst;
    QTest::newRow("6.2 not running first") << 6 << 0 << statusPair({}, {.running = true}) << secondFirst;
    QTest::newRow("6.2 summary running")
        << 6 << 0 << statusPair({}, {.hasSummary = true, .summary = summWith([](auto& s) { s.live.edit().running = true; })})
        << secondFirst;
    QTest::newRow("6.3 scheduled first") << 6 << 0 << statusPair({.scheduled = true}) << secondFirst;
    QTest::newRow("6.4 final last") << 6 << 0 << statusPair({}, {.flags = Info::FlagFinalDownload}) << secondFirst;
    QTest::newRow("6.5 lock reason, empty first") << 6 << 0 << statusPair({}, {.lockReason = "moving"}) << secondFirst;
    QTest::newRow("6.5 lock reason, case-sensitive")
        << 6 << 0 << statusPair({.lockReason = "Moving"}, {.lockReason = "moving"}) << secondFirst;
    QTest::newRow("6.6 error first") << 6 << 0 << statusPair({.error = AbstractError(404, "HttpError", "s")})
                                     << secondFirst;
    QTest::newRow("6.6 error texts compared")
        << 6 << 0
        << statusPair({.error = AbstractError(1, "QtFileError", "s")}, {.error = AbstractError(404, "HttpError", "s")})
        << secondFirst;
    QTest::newRow("6.6 aborted is no error")
        << 6 << 0 << statusPair({}, {.error = AbstractError(4, "GenericError", "s")}) << QList<qint64>{1, 2};
    QTest::newRow("6.6 missing files hide the error")
        << 6 << 0
        << statusPair({.rtFlags = AbstractDownloadRunTimeInfo::FlagMissingFiles},
                      {.rtFlags = AbstractDownloadRunTimeInfo::FlagMissingFiles,
                       .error = AbstractError(404, "HttpError", "s")})
        << QList<qint64>{1, 2};
    QTest::newRow("6.6 summary error") << 6 << 0
                                       << statusPair({.hasSummary = true, .summary = summWith([](auto& s) {
                                                          s.error = AbstractError(1, "GenericError", "s", "x");
                                                      })})
                                       << secondFirst;
    QTest::newRow("6.7 all files missing last")
        << 6 << 0 << statusPair({}, {.rtFlags = AbstractDownloadRunTimeInfo::FlagMissingFiles}) << secondFirst;
    QTest::newRow("6.8 order decides") << 6 << 0 << statusPair({}) << QList<qint64>{1, 2};
    QTest::newRow("6 descending") << 6 << 1 << statusPair({.flags = Info::FlagFinished}) << QList<qint64>{1, 2};
}

void TstSortedInfos::sortKeys()
{
    QFETCH(int, key);
    QFETCH(int, order);
    QFETCH(QList<SortRow>, rows);
    QFETCH(QList<qint64>, expected);

    const auto sortBy = AbstractDownloadPersistentInfoSortBy(key);
    {
        SortRig rig;
        rig.load(rows);
        const auto sorted = rig.make(sortBy, order, false);
        QCOMPARE(sortedIds(*sorted), expected);
    }
    // The same with the slow-and-priority grouping: an unacceptably slow
    // download goes before all of them, the others keep the key's order.
    {
        SortRig rig;
        QList<SortRow> withSlow = rows;
        withSlow.append({.id = 99, .createdSecs = -5, .size = 1, .order = -9,
                         .rtFlags = Sorted::UnacceptablySlowFlag});
        rig.load(withSlow);
        const auto sorted = rig.make(sortBy, order, true);
        QCOMPARE(sortedIds(*sorted), QList<qint64>{99} + expected);
    }
}

void TstSortedInfos::titleOrderIsNatural_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("withFfff");
    QTest::newRow("varied") << QString() << false;
    // All titles share their start: the keys are compared after it.
    QTest::newRow("shared start") << QStringLiteral("Video ") << false;
    // Past the bytes a sort copies of each key: the rest is read in place.
    QTest::newRow("long shared start") << QStringLiteral("https://example.com/Downloads/Video ÉTÉ 12 ") << false;
    // A shared start whose key ends within the copied bytes, with less than
    // one window of them left after it.
    const auto keySize = [](const QString& text) {
        QByteArray key;
        appendNaturalSortKey(text, key);
        return key.size();
    };
    QString nearEnd = QStringLiteral("Clip ");
    while (keySize(nearEnd) < 56)
        nearEnd.prepend(QLatin1Char('x'));
    QTest::newRow("shared start near the copied bytes' end") << nearEnd << false;
    QTest::newRow("some only naturalCompare orders") << QString() << true;
}

void TstSortedInfos::titleOrderIsNatural()
{
    // Whole sorts, re-sorts after changes and additions all keep titles in
    // natural order, whatever their characters.
    QFETCH(QString, prefix);
    QFETCH(bool, withFfff);
    QRandomGenerator rng(quint32(prefix.size() + 7));
    QList<SortRow> rows;
    for (int i = 1; i <= 400; ++i)
        rows.append({.id = i, .title = sortTitle(rng, prefix, withFfff)});
    rows.append({.id = 401, .title = prefix});
    SortRig rig;
    rig.load(rows);
    for (int order : {0, 1}) {
        const auto sorted = rig.make(AdpiSortByTitle, order, false);
        auto inOrder = [&] {
            const auto lock = sorted->readLock();
            for (int i = 1; i < sorted->count(); ++i) {
                const QString a = sorted->item(i - 1).info.info()->effectiveTitle();
                const QString b = sorted->item(i).info.info()->effectiveTitle();
                const int c = naturalCompare(a, b, true);
                if (order ? c < 0 : c > 0) {
                    qWarning() << "out of order:" << a << b;
                    return false;
                }
            }
            return true;
        };
        QCOMPARE(sorted->count(), rig.infos->ids().size());
        QVERIFY(inOrder());
        for (int i = 0; i < 20; ++i) {
            const QString title = sortTitle(rng, prefix, withFfff);
            rig.change(rng.bounded(1, 402), [&](Info& info) { info.title = title; });
        }
        rig.infos->add(500 + order, sortRowRecord({.id = 500 + order, .title = sortTitle(rng, prefix, withFfff)}));
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QVERIFY(inOrder());
    }
}

void TstSortedInfos::slowAndPriorityFirst()
{
    SortRig rig;
    rig.load({{.id = 1, .priority = 10, .order = 9},
              {.id = 2, .priority = 9, .order = 1},
              {.id = 3, .priority = 10, .order = 20},
              {.id = 4, .priority = 10, .order = 0, .rtFlags = Sorted::UnacceptablySlowFlag},
              {.id = 5, .priority = 9, .order = 3}});
    const auto grouped = rig.make(AdpiSortByOrder, 1, true);
    QCOMPARE(sortedIds(*grouped), (QList<qint64>{4, 5, 2, 3, 1}));
    const auto plain = rig.make(AdpiSortByOrder, 1, false);
    QCOMPARE(sortedIds(*plain), (QList<qint64>{3, 1, 5, 2, 4}));
}

void TstSortedInfos::statusWithoutSummarySource()
{
    // Without a summary source the records alone decide: the summary saying
    // "finished" is not read.
    SortRig rig;
    rig.load(statusPair({.hasSummary = true, .summary = summWith([](auto& s) { s.finished = true; })}));
    const auto sorted = rig.make(AdpiSortByStatus, 0, false, {}, 0, false);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 2}));
}

void TstSortedInfos::burstOfUpdatesGivesOneResort()
{
    SortRig rig;
    rig.load({{.id = 1, .order = 1}, {.id = 2, .order = 2}, {.id = 3, .order = 3}, {.id = 4, .order = 4}});
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    QSignalSpy changed(sorted.get(), &Sorted::changed);

    rig.change(1, [](Info& i) { i.order = 10; });
    rig.change(4, [](Info& i) { i.order = 0; });
    rig.change(2, [](Info& i) { i.title = "renamed"; });
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.at(0).at(0).value<QList<int>>(), QList<int>{0});
    QCOMPARE(changed.at(1).at(0).value<QList<int>>(), QList<int>{3});
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 2, 3, 4}));

    // The re-sort the timer would run.
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    QCOMPARE(changed.size(), 4);
    QCOMPARE(changed.at(3).at(0).value<QList<int>>(), (QList<int>{0, 3}));
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{4, 2, 3, 1}));

    // The timer itself still fires once and finds nothing to move.
    QTest::qWait(30);
    QCOMPARE(changed.size(), 4);
}

void TstSortedInfos::filterFlipRemovesAtOldPosition()
{
    SortRig rig;
    rig.load({{.id = 1, .order = 1}, {.id = 2, .order = 2}, {.id = 3, .order = 3}});
    const Sorted::Filter hideX = [](quint8, const Sorted::Item&, const Info& info, const AbstractDownloadRunTimeInfo&, bool,
                                    const AbstractDownloadSummInfo&) { return info.title.startsWith('x'); };
    const auto sorted = rig.make(AdpiSortByOrder, 0, false, hideX, Sorted::FilterNeedsPersistentInfo);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QSignalSpy removed(sorted.get(), &Sorted::removed);

    rig.change(2, [](Info& i) { i.title = "x2"; });
    QCOMPARE(changed.size(), 0);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<QList<int>>(), QList<int>{1});
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 3}));

    // Back in: added at its place.
    QSignalSpy added(sorted.get(), &Sorted::added);
    rig.change(2, [](Info& i) { i.title = "two"; });
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<QList<int>>(), QList<int>{1});
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 2, 3}));
}

void TstSortedInfos::addedEqualEntryGoesFirst()
{
    SortRig rig;
    rig.load({{.id = 1, .createdSecs = 1}, {.id = 2, .createdSecs = 5}, {.id = 3, .createdSecs = 9}});
    const auto sorted = rig.make(AdpiSortByCreationTime, 0, false);
    QSignalSpy added(sorted.get(), &Sorted::added);

    rig.infos->add({7, 8, 9}, {sortRowRecord({.id = 7, .createdSecs = 5}), sortRowRecord({.id = 8, .createdSecs = 0}),
                               sortRowRecord({.id = 9, .createdSecs = 20})});
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<QList<int>>(), (QList<int>{0, 2, 5}));
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{8, 1, 7, 2, 3, 9}));
}

void TstSortedInfos::updateOfUnlistedIdAdds()
{
    SortRig rig;
    rig.load({{.id = 1, .order = 1}});
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QSignalSpy added(sorted.get(), &Sorted::added);

    // A run-time change for an id the keeper does not hold adds nothing.
    rig.runTime->setLockReason(42, "x");
    QCOMPARE(added.size(), 0);
    QCOMPARE(changed.size(), 0);

    rig.infos->add(2, sortRowRecord({.id = 2, .order = 0}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(added.size(), 1);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{2, 1}));
}

void TstSortedInfos::repeatedIdsOfAChangeCountOnce_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    // A few ids are checked for repeats by a look back, more by a set; the
    // list of 40 keeps both below its merge of large changes.
    QTest::newRow("one") << QList<qint64>{7};
    QTest::newRow("few with repeats") << QList<qint64>{7, 3, 7, 99, 3, 99};
    QTest::newRow("eight, last repeated") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 1};
    QTest::newRow("more with repeats") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 99, 9, 99};
}

void TstSortedInfos::repeatedIdsOfAChangeCountOnce()
{
    QFETCH(QList<qint64>, ids);
    SortRig rig;
    QList<SortRow> rows;
    for (qint64 id = 1; id <= 40; ++id)
        rows.append({.id = id, .order = int(id)});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QSignalSpy added(sorted.get(), &Sorted::added);
    rig.infos->add(99, sortRowRecord({.id = 99, .order = 0}));
    added.clear();
    sorted->update(ids);

    QSet<qint64> listed(ids.cbegin(), ids.cend());
    QList<int> expected;
    for (qint64 id : std::as_const(listed))
        expected.append(sorted->indexOf(id));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QList<int>>(), expected);
    QCOMPARE(added.size(), 0);
    QCOMPARE(sorted->items().size(), 41);
}

void TstSortedInfos::removeReportsOldPositions()
{
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 0; i < 9; ++i)
        rows.append({.id = 100 + i, .order = i});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    QSignalSpy removed(sorted.get(), &Sorted::removed);

    rig.infos->remove({107, 102, 555, 103});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<QList<int>>(), (QList<int>{2, 3, 7}));
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{100, 101, 104, 105, 106, 108}));

    rig.infos->remove({555});
    QCOMPARE(removed.size(), 1);
}

// Every entry looked up one by one, often enough that the lookups stop
// scanning: each must name the entry's position in the list as it is now.
bool lookupsMatchTheList(const Sorted& sorted)
{
    const QList<qint64> ids = sortedIds(sorted);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < ids.size(); ++i) {
            if (sorted.indexOf(ids[i]) != i || sorted.findItems({ids[i], 999}) != std::pair(QList<int>{i}, QList<qint64>{999}))
                return false;
        }
    }
    return sorted.indexOf(999) == -1;
}

void TstSortedInfos::lookupsFollowChangesOfTheList()
{
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({.id = 100 + i, .order = 10 * i});
    rig.load(rows);
    const Sorted::Filter hideX = [](quint8, const Sorted::Item&, const Info& info, const AbstractDownloadRunTimeInfo&, bool,
                                    const AbstractDownloadSummInfo&) { return info.title.startsWith('x'); };
    const auto sorted = rig.make(AdpiSortByOrder, 0, false, hideX, Sorted::FilterNeedsPersistentInfo);
    QVERIFY(lookupsMatchTheList(*sorted));

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"added first", [&] { rig.infos->add(1, sortRowRecord({.id = 1, .order = -5})); }},
        {"removed", [&] { rig.infos->remove({105, 130}); }},
        {"left out", [&] { rig.change(110, [](Info& i) { i.title = "x110"; }); }},
        {"back in", [&] { rig.change(110, [](Info& i) { i.title = "d110"; }); }},
        {"re-sorted", [&] {
             rig.change(101, [](Info& i) { i.order = 1000; });
             QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
         }},
        {"new key", [&] { sorted->setSortBy({AdpiSortByOrder, 1}); }},
        {"rebuilt", [&] { sorted->rebuild(); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        QVERIFY2(lookupsMatchTheList(*sorted), what);
    }
    // Duplicates are reported once, positions ascending, the missing in the order asked.
    const QList<qint64> ids = sortedIds(*sorted);
    QCOMPARE(sorted->findItems({ids[7], 998, ids[2], ids[7], 997, 998}),
             std::pair(QList<int>{2, 7}, QList<qint64>{998, 997}));
    QCOMPARE(sorted->findItems(ids).first.size(), ids.size());
    // A batch as large as the list, in rising id order as the keepers
    // announce and in any other, with repeats and ids not listed.
    QList<int> all(ids.size());
    std::iota(all.begin(), all.end(), 0);
    QList<qint64> many = ids;
    many << 996 << ids[3] << 995 << 996;
    QCOMPARE(sorted->findItems(many), std::pair(all, QList<qint64>{996, 995}));
    std::sort(many.begin(), many.end());
    QCOMPARE(sorted->findItems(many), std::pair(all, QList<qint64>{995, 996}));
    QList<qint64> some = many.mid(0, many.size() / 2);
    some << 994;
    QList<int> somePositions;
    for (qint64 id : std::as_const(some)) {
        if (const int position = sorted->indexOf(id); position >= 0 && !somePositions.contains(position))
            somePositions.append(position);
    }
    std::sort(somePositions.begin(), somePositions.end());
    QCOMPARE(sorted->findItems(some), std::pair(somePositions, QList<qint64>{994}));
}

void TstSortedInfos::setSortByRules()
{
    SortRig rig;
    rig.load({{.id = 1, .order = 3}, {.id = 2, .order = 1}, {.id = 3, .order = 2}});
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    QSignalSpy reseted(sorted.get(), &Sorted::reseted);

    sorted->setSortBy({AdpiSortByOrder, 0});
    QCOMPARE(reseted.size(), 0);

    sorted->setSortBy({AbstractDownloadPersistentInfoSortBy(7), 0});
    sorted->setSortBy({AbstractDownloadPersistentInfoSortBy(0), 1});
    QCOMPARE(reseted.size(), 0);
    QCOMPARE(sorted->sortBy(), (AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0}));
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{2, 3, 1}));

    sorted->setSortBy({AdpiSortByOrder, 1});
    QCOMPARE(reseted.size(), 1);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 3, 2}));
    sorted->setSortBy({AdpiSortById, 1});
    QCOMPARE(reseted.size(), 2);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{3, 2, 1}));
}

void TstSortedInfos::replacedRecordIsFollowed()
{
    // Adding an id again puts a new record in the keeper's table; the entry
    // must read the new one, not the record it was made with.
    SortRig rig;
    rig.load({{.id = 1, .order = 1}, {.id = 2, .order = 2}});
    const auto sorted = rig.make(AdpiSortByOrder, 0, false);
    rig.infos->add(1, sortRowRecord({.id = 1, .title = "new", .order = 9}));
    QCOMPARE(sorted->count(), 2);
    {
        const auto lock = sorted->readLock();
        QCOMPARE(sorted->item(sorted->indexOf(1)).info.info()->title, QStringLiteral("new"));
    }
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{2, 1}));
}

void TstSortedInfos::leftOutEntriesFollowChanges()
{
    // A filter switch lists the entries it had left out again: changes,
    // removals and additions made meanwhile must show, and no entry twice.
    SortRig rig;
    rig.load({{.id = 1, .title = "a1", .order = 1}, {.id = 2, .title = "x2", .order = 2},
              {.id = 3, .title = "x3", .order = 3}, {.id = 4, .title = "a4", .order = 4},
              {.id = 5, .title = "x5", .order = 5}});
    auto hiding = std::make_shared<bool>(true);
    const Sorted::Filter hideX = [hiding](quint8, const Sorted::Item&, const Info& info, const AbstractDownloadRunTimeInfo&, bool,
                                          const AbstractDownloadSummInfo&) {
        return *hiding && info.title.startsWith('x');
    };
    const auto sorted = rig.make(AdpiSortByOrder, 0, false, hideX, Sorted::FilterNeedsPersistentInfo);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 4}));
    const auto switchFilter = [&](bool on, bool partial) {
        *hiding = on;
        sorted->rebuild(partial);
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        const auto fresh = rig.make(AdpiSortByOrder, 0, false, hideX, Sorted::FilterNeedsPersistentInfo);
        QCOMPARE(sortedIds(*sorted), sortedIds(*fresh));
        const auto lock = sorted->readLock();
        for (const Sorted::Item& item : sorted->items())
            QCOMPARE(item.info.info()->order, rig.infos->info(item.id).order);
    };

    for (bool partial : {false, true}) {
        // While left out: one entry's sort key changes, one goes, one comes
        // in hidden and one comes back into the list and out again.
        rig.change(2, [](Info& i) { i.order = 10; });
        rig.infos->remove({3});
        rig.infos->add(6, sortRowRecord({.id = 6, .title = "x6", .order = 0}));
        rig.change(4, [](Info& i) { i.title = "x4"; });
        rig.change(4, [](Info& i) { i.title = "a4"; });
        rig.change(1, [](Info& i) { i.order = 7; });
        rig.runTime->setLockReason(5, partial ? "y" : "z");
        switchFilter(false, false);
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{6, 4, 5, 1, 2}));
        switchFilter(true, partial);
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{4, 1}));
        // Without changes in between, the lists kept in order are merged.
        switchFilter(false, false);
        switchFilter(true, false);
        switchFilter(false, false);
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{6, 4, 5, 1, 2}));
        switchFilter(true, false);
        rig.infos->add(3, sortRowRecord({.id = 3, .title = "x3", .order = 3}));
        rig.change(1, [](Info& i) { i.order = 1; });
    }
}

void TstSortedInfos::emptyKeeperFillsOnReset()
{
    SortRig rig;
    const auto sorted = rig.make(AdpiSortById, 0, false);
    QSignalSpy reseted(sorted.get(), &Sorted::reseted);
    QCOMPARE(sorted->count(), 0);
    QCOMPARE(reseted.size(), 0);
    // Nothing listed (a view held back at the start is empty too): every id
    // asked is missing, once, in rising order as in any other.
    using Found = std::pair<QList<int>, QList<qint64>>;
    QCOMPARE(sorted->findItems({1, 2, 2, 4, 7, 7, 7}), (Found{{}, {1, 2, 4, 7}}));
    QCOMPARE(sorted->findItems({7, 2, 7, 4, 2}), (Found{{}, {7, 2, 4}}));
    rig.load({{.id = 5}, {.id = 3}});
    QVERIFY(reseted.size() >= 1);
    QCOMPARE(sortedIds(*sorted), (QList<qint64>{3, 5}));
    QCOMPARE(sorted->findItems({5, 9, 5, 3}), (std::pair<QList<int>, QList<qint64>>{{0, 1}, {9}}));
}

void TstSortedInfos::resortMatchesWholeSort_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("slowFirst");
    QTest::addColumn<int>("changes");
    QTest::newRow("creation time") << 1 << false << 30;
    QTest::newRow("order, grouped") << 5 << true << 30;
    QTest::newRow("order descending") << -5 << false << 30;
    // Enough changed entries that the others are walked, not searched.
    QTest::newRow("creation time, many") << 1 << false << 70;
    QTest::newRow("order, grouped, many") << 5 << true << 70;
    QTest::newRow("order descending, many") << -5 << false << 70;
}

void TstSortedInfos::resortMatchesWholeSort()
{
    // After a burst of changes the re-sort must give what sorting the whole
    // list afresh gives (the keys are unique, so the order is one).
    QFETCH(int, key);
    QFETCH(bool, slowFirst);
    QFETCH(int, changes);
    SortRig rig;
    QRandomGenerator rng(key + 100);
    QList<SortRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.append({.id = i, .createdSecs = int(rng.bounded(1000000)), .priority = 9 + int(rng.bounded(2)),
                      .order = i * 1000, .rtFlags = rng.bounded(10) == 0 ? Sorted::UnacceptablySlowFlag : 0});
    rig.load(rows);
    const auto sortBy = AbstractDownloadPersistentInfoSortBy(std::abs(key));
    const auto sorted = rig.make(sortBy, key < 0 ? 1 : 0, slowFirst);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < changes; ++i) {
            const qint64 id = rng.bounded(1, 301);
            const int secs = int(rng.bounded(1000000));
            const qint64 order = qint64(rng.bounded(300000)) * 1000 + id;
            rig.change(id, [&](Info& info) {
                info.creationTime = info.creationTime.addSecs(secs % 2 ? secs : -secs);
                info.order = order;
                info.priority = 9 + int(rng.bounded(2));
            });
        }
        rig.infos->add(1000 + round, sortRowRecord({.id = 1000 + round, .createdSecs = round, .order = round}));
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        const auto fresh = rig.make(sortBy, key < 0 ? 1 : 0, slowFirst);
        QCOMPARE(sortedIds(*sorted), sortedIds(*fresh));
    }
}

void TstSortedInfos::resortOfAFewChangesReadsOnlyThose()
{
    // The engine's view (order, slow first) over a long queue while a few
    // downloads change between re-sorts: each re-sort reads the changed
    // entries, not the whole list, and still gives the order a fresh sort gives.
    SortRig rig;
    QRandomGenerator rng(7);
    constexpr int count = 2000;
    QList<SortRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({.id = i, .priority = 9 + int(rng.bounded(2)), .order = i * 1000});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByOrder, 1, true);
    // Lookups like those of the engine's passes, enough to index the list.
    for (int id = 1; id <= 20; ++id)
        QVERIFY(sorted->indexOf(id) >= 0);
    constexpr int rounds = 60;
    int changes = 0;
    for (int round = 0; round < rounds; ++round) {
        const int n = 1 + int(rng.bounded(3));
        for (int i = 0; i < n; ++i, ++changes) {
            const qint64 id = rng.bounded(1, count + 1);
            const qint64 order = qint64(rng.bounded(count)) * 1000 + id % 1000;
            const bool slow = rng.bounded(4) == 0;
            rig.change(id, [&](Info& info) { info.order = order; });
            rig.runTime->changeFlags(id, Sorted::UnacceptablySlowFlag, slow ? BfumAdd : BfumClear, false);
        }
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        if (round % 15 == 14) {
            const auto fresh = rig.make(AdpiSortByOrder, 1, true);
            QCOMPARE(sortedIds(*sorted), sortedIds(*fresh));
            // The index followed the moves.
            for (int i = 0; i < sorted->count(); ++i)
                QCOMPARE(sorted->indexOf(sorted->item(i).id), i);
        }
    }
    // A walk per re-sort would read rounds x count entries.
    const quint64 read = sorted->resortEntriesReadCount();
    QVERIFY2(read <= quint64(2 * changes), qPrintable(QString::number(read)));
}

void TstSortedInfos::wholeListChangeKeepsAnOrderedList_data()
{
    QTest::addColumn<bool>("oneTurnsSlow");
    QTest::newRow("nothing moves") << false;
    QTest::newRow("one goes first") << true;
}

void TstSortedInfos::wholeListChangeKeepsAnOrderedList()
{
    // The engine's view (slow and priority first, then order) over entries
    // of equal keys, as a library's downloads mostly are; then a change of
    // every run-time record, as at the start.
    QFETCH(bool, oneTurnsSlow);
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= 400; ++i)
        rows.append({.id = i, .order = i % 3 == 0 ? 7 : 0});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByOrder, 0, true);
    const QList<qint64> before = sortedIds(*sorted);
    // The last entry, so that going first is always a move.
    const qint64 turnsSlow = oneTurnsSlow ? before.last() : 0;
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QList<qint64> addedIds, changedIds;
    for (int i = 1; i <= 400; ++i) {
        const quint64 flags = i == turnsSlow ? Sorted::UnacceptablySlowFlag : AbstractDownloadRunTimeInfo::FlagMissingFiles;
        rig.runTime->updateFlags(i, flags, flags, addedIds, changedIds);
    }
    rig.runTime->announceChanges(addedIds, changedIds);
    QCOMPARE(changed.size(), 1); // the entries' own change
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));

    const QList<qint64> after = sortedIds(*sorted);
    QCOMPARE(changed.size(), turnsSlow ? 2 : 1);
    if (!turnsSlow) {
        QCOMPARE(after, before);
        return;
    }
    // A sort that moves one may reorder entries of equal keys.
    QCOMPARE(after.first(), turnsSlow);
    QCOMPARE(QSet<qint64>(after.cbegin(), after.cend()), QSet<qint64>(before.cbegin(), before.cend()));
    for (qsizetype i = 2; i < after.size(); ++i)
        QVERIFY(rows[after[i - 1] - 1].order <= rows[after[i] - 1].order);
}

void TstSortedInfos::resortSeesUnfollowedChanges()
{
    // Summaries and schedule records change without telling the view; the
    // next re-sort still puts their downloads right.
    AbstractDownloadSummInfo parentSize;
    parentSize.size = parentSize.selectedSize = 100;
    parentSize.sizeKnownUnfinished = true;
    {
        SortRig rig;
        rig.load({{.id = 1, .size = 50}, {.id = 2, .size = 500}, {.id = 3, .hasSummary = true, .summary = parentSize}});
        const auto sorted = rig.make(AdpiSortBySize, 0, false);
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 3, 2}));
        rig.summ->summaries[3].selectedSize = 1000;
        rig.change(1, [](Info& i) { i.title = "t"; });
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 2, 3}));
    }
    {
        SortRig rig;
        rig.load({{.id = 1, .order = 0}, {.id = 2, .order = 1}, {.id = 3, .order = 2}});
        const auto sorted = rig.make(AdpiSortByStatus, 0, false);
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{1, 2, 3}));
        rig.schedules->ids.insert(3);
        rig.change(1, [](Info& i) { i.title = "t"; });
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{3, 1, 2}));
        // A record that goes away is seen as well, and one that came with a
        // new download is already counted.
        rig.schedules->ids.remove(3);
        rig.schedules->ids.insert(4);
        rig.infos->add(4, sortRowRecord({.id = 4, .order = 3}));
        rig.change(2, [](Info& i) { i.title = "u"; });
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QCOMPARE(sortedIds(*sorted), (QList<qint64>{4, 1, 2, 3}));
    }
}


void TstSortedInfos::statusFollowsRunTimeChanges()
{
    // An entry keeps its status key between sorts; a change of its run-time
    // record (running, lock reason, missing files) or of its record must
    // still place it where a fresh sort would.
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= 12; ++i)
        rows.append({.id = i, .order = i, .flags = i % 4 == 0 ? Info::FlagFinalDownload : 0});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByStatus, 0, false);
    const auto check = [&] {
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QCOMPARE(sortedIds(*sorted), sortedIds(*rig.make(AdpiSortByStatus, 0, false)));
    };
    AbstractDownloadLiveState live;
    live.running = true;
    rig.runTime->setLiveState(5, live);
    check();
    rig.runTime->setLockReason(2, QStringLiteral("moving"));
    check();
    rig.runTime->changeFlags(9, AbstractDownloadRunTimeInfo::FlagMissingFiles, BfumAdd, false);
    check();
    rig.change(11, [](Info& i) { i.flags |= Info::FlagFinished; });
    check();
    rig.runTime->setLiveState(5, {});
    rig.runTime->setLockReason(2, QString());
    check();
}

void TstSortedInfos::runTimeChangesOutsideTheKeyPlaceNothing_data()
{
    QTest::addColumn<bool>("slowFirst");
    QTest::newRow("the engine's view: slow and priority first, then order") << true;
    QTest::newRow("order alone") << false;
}

void TstSortedInfos::runTimeChangesOutsideTheKeyPlaceNothing()
{
    // The start and the automatic start change run-time bits of thousands of
    // downloads that no key by order reads: the listeners hear of each, no
    // entry is placed afresh; the slow flag still moves its download.
    QFETCH(bool, slowFirst);
    SortRig rig;
    QRandomGenerator rng(11);
    constexpr int count = 300;
    QList<SortRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({.id = i, .priority = 9 + int(rng.bounded(2)), .order = qint64(rng.bounded(50)) * 1000 + i});
    rig.load(rows);
    const auto sorted = rig.make(AdpiSortByOrder, 0, slowFirst);
    // Lookups like those of the engine's passes, enough to index the list.
    for (int id = 1; id <= 20; ++id)
        QVERIFY(sorted->indexOf(id) >= 0);
    const QList<qint64> before = sortedIds(*sorted);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QList<qint64> addedIds, changedIds;
    for (int i = 1; i <= 60; ++i) {
        const quint64 flags = i % 2 ? AbstractDownloadRunTimeInfo::FlagMissingFiles : 0x4000;
        rig.runTime->updateFlags(i, flags, flags, addedIds, changedIds);
    }
    rig.runTime->announceChanges(addedIds, changedIds);
    AbstractDownloadLiveState live;
    live.running = true;
    rig.runTime->setLiveState(70, live);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.first().first().value<QList<int>>().size(), 60);
    const quint64 readBefore = sorted->resortEntriesReadCount();
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    QCOMPARE(sorted->resortEntriesReadCount(), readBefore);
    QCOMPARE(sortedIds(*sorted), before);

    // Two turn slow, one turns slow and back before the re-sort, one that
    // was reported missing turns slow too.
    for (qint64 id : {before.last(), before[count / 2], before[7]})
        rig.runTime->changeFlags(id, Sorted::UnacceptablySlowFlag, BfumAdd, false);
    rig.runTime->changeFlags(before[7], Sorted::UnacceptablySlowFlag, BfumClear, false);
    rig.runTime->changeFlags(1, Sorted::UnacceptablySlowFlag, BfumAdd, false);
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    const auto fresh = rig.make(AdpiSortByOrder, 0, slowFirst);
    if (slowFirst) {
        QCOMPARE(sortedIds(*sorted), sortedIds(*fresh));
        QVERIFY(sorted->resortEntriesReadCount() - readBefore <= 4);
    } else {
        QCOMPARE(sortedIds(*sorted), before);
        QCOMPARE(sorted->resortEntriesReadCount(), readBefore);
    }
    // The slow ones back to normal go back among the others.
    for (qint64 id : {before.last(), before[count / 2], qint64(1)})
        rig.runTime->changeFlags(id, Sorted::UnacceptablySlowFlag, BfumClear, false);
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    QCOMPARE(sortedIds(*sorted), sortedIds(*rig.make(AdpiSortByOrder, 0, slowFirst)));
}

void TstSortedInfos::runTimeChangesAskOnlyAFilterThatReadsThem()
{
    // The missing files found at the start change every download's run-time
    // record: a filter that reads none of it answers as before, so the view
    // neither asks it nor reads the records again, and tells its listeners
    // that only run-time records changed.
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= 8; ++i)
        rows.append({.id = i, .title = QStringLiteral("t%1").arg(9 - i)});
    rig.load(rows);
    for (const bool readsRunTime : {false, true}) {
        int asked = 0;
        Sorted::Filter filter = [&asked](quint8, const Sorted::Item&, const Info&,
                                         const AbstractDownloadRunTimeInfo& rt, bool, const AbstractDownloadSummInfo&) {
            ++asked;
            return bool(rt.flags & AbstractDownloadRunTimeInfo::FlagMissingFiles);
        };
        const auto sorted = rig.make(AdpiSortByTitle, 0, false, filter,
                                     readsRunTime ? quint8(Sorted::FilterNeedsRunTimeInfo) : quint8(0));
        QCOMPARE(sorted->count(), 8);
        QList<bool> runTimeOnly;
        connect(sorted.get(), &Sorted::changed, sorted.get(),
                [&, view = sorted.get()] { runTimeOnly.append(view->changeIsRunTimeOnly()); });
        asked = 0;
        QList<qint64> addedIds, changedIds;
        for (int id : {2, 5, 6})
            rig.runTime->updateFlags(id, AbstractDownloadRunTimeInfo::FlagMissingFiles,
                                     AbstractDownloadRunTimeInfo::FlagMissingFiles, addedIds, changedIds);
        rig.runTime->announceChanges(addedIds, changedIds);
        QCOMPARE(asked, readsRunTime ? 3 : 0);
        QCOMPARE(sorted->count(), readsRunTime ? 5 : 8);
        // Those the filter leaves out now are removed, not changed.
        QCOMPARE(runTimeOnly, readsRunTime ? QList<bool>() : QList<bool>({true}));
        // A record put in another's place before the view heard of it is
        // read again at a run-time change.
        {
            const QSignalBlocker notYetTold(rig.infos.get());
            Info replacement = rig.infos->info(3);
            replacement.title = QStringLiteral("t0");
            rig.infos->remove({3});
            rig.infos->add({3}, {replacement});
        }
        asked = 0;
        rig.runTime->changeFlags(3, 0x4000, BfumAdd, false);
        QCOMPARE(asked, 1);
        QCOMPARE(runTimeOnly.size(), readsRunTime ? 1 : 2);
        QVERIFY(!runTimeOnly.last());
        QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
        QCOMPARE(sortedIds(*sorted), sortedIds(*rig.make(AdpiSortByTitle, 0, false, filter,
                                                           readsRunTime ? quint8(Sorted::FilterNeedsRunTimeInfo)
                                                                        : quint8(0))));
        rig.change(3, [](Info& info) { info.title = QStringLiteral("t6"); });
        for (int id : {2, 5, 6, 3})
            rig.runTime->updateFlags(id, 0, AbstractDownloadRunTimeInfo::FlagMissingFiles | 0x4000, addedIds,
                                     changedIds);
    }
}

void TstSortedInfos::aChangeLeavingMostOutKeepsTheRest()
{
    // A missing-files filter on while the start finds every download's
    // files gone: one change leaves out all but a few, in one pass.
    constexpr int count = 3000;
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({.id = i, .order = i});
    rig.load(rows);
    const Sorted::Filter hideMissing = [](quint8, const Sorted::Item&, const Info&,
                                          const AbstractDownloadRunTimeInfo& rt, bool, const AbstractDownloadSummInfo&) {
        return bool(rt.flags & AbstractDownloadRunTimeInfo::FlagMissingFiles);
    };
    const auto sorted = rig.make(AdpiSortByOrder, 0, false, hideMissing, Sorted::FilterNeedsRunTimeInfo);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QSignalSpy removed(sorted.get(), &Sorted::removed);
    QSignalSpy added(sorted.get(), &Sorted::added);
    QList<int> stay, leave;
    QList<qint64> stayIds;
    QList<qint64> addedIds, changedIds;
    for (int i = 1; i <= count; ++i) {
        // Every seventh keeps its files, and a run of them at the end.
        const bool missing = i % 7 != 0 && i < count - 20;
        (missing ? leave : stay).append(i - 1);
        if (!missing)
            stayIds.append(i);
        rig.runTime->updateFlags(i, missing ? AbstractDownloadRunTimeInfo::FlagMissingFiles : 0x4000,
                                 AbstractDownloadRunTimeInfo::FlagMissingFiles | 0x4000, addedIds, changedIds);
    }
    rig.runTime->announceChanges(addedIds, changedIds);
    // The entries that stay are told changed at their places before the
    // removal, the ones left out removed in one signal.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QList<int>>(), stay);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<QList<int>>(), leave);
    QCOMPARE(sortedIds(*sorted), stayIds);

    // Found again: back at their places.
    addedIds.clear();
    changedIds.clear();
    for (int i = 1; i <= count; ++i)
        rig.runTime->updateFlags(i, 0, AbstractDownloadRunTimeInfo::FlagMissingFiles, addedIds, changedIds);
    rig.runTime->announceChanges(addedIds, changedIds);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<QList<int>>(), leave);
    QCOMPARE(sorted->count(), count);
    QCOMPARE(sortedIds(*sorted), sortedIds(*rig.make(AdpiSortByOrder, 0, false)));
}

void TstSortedInfos::heldFirstBuildIsTheViewOfTheRecordsAtItsRelease_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("slowFirst");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<int>("keyWhileHeld");
    QTest::newRow("the engine's view") << int(AdpiSortByOrder) << true << false << 0;
    QTest::newRow("by status, filtered") << int(AdpiSortByStatus) << false << true << 0;
    QTest::newRow("a new key while held") << int(AdpiSortByOrder) << false << true << int(AdpiSortByTitle);
}

void TstSortedInfos::heldFirstBuildIsTheViewOfTheRecordsAtItsRelease()
{
    QFETCH(int, key);
    QFETCH(bool, slowFirst);
    QFETCH(bool, filtered);
    QFETCH(int, keyWhileHeld);
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= 300; ++i) {
        rows.append({.id = i, .title = QStringLiteral("t%1").arg(i % 17), .priority = i % 5 == 0 ? 20 : 10,
                     .order = i % 4, .running = i % 11 == 0, .lockReason = i % 13 == 0 ? "lock" : ""});
    }
    rig.load(rows);
    const Sorted::Filter hideSomeTitles = [](quint8, const Sorted::Item&, const Info& info,
                                             const AbstractDownloadRunTimeInfo&, bool, const AbstractDownloadSummInfo&) {
        return info.title.endsWith('3');
    };
    const auto make = [&](AbstractDownloadPersistentInfoSortBy by) {
        return rig.make(by, 0, slowFirst, filtered ? hideSomeTitles : Sorted::Filter(),
                        filtered ? Sorted::FilterNeedsPersistentInfo : quint8(0));
    };
    const auto sorted = make(AbstractDownloadPersistentInfoSortBy(key));
    QSignalSpy reseted(sorted.get(), &Sorted::reseted);
    QSignalSpy added(sorted.get(), &Sorted::added);
    QSignalSpy changed(sorted.get(), &Sorted::changed);
    QSignalSpy removed(sorted.get(), &Sorted::removed);

    // Holding a list with entries empties it, once.
    sorted->holdFirstBuild();
    sorted->holdFirstBuild();
    QVERIFY(sorted->isFirstBuildHeld());
    QCOMPARE(reseted.size(), 1);
    QCOMPARE(sorted->count(), 0);

    // Every kind of change while held: the list stays empty and tells nothing.
    rig.change(2, [](Info& i) { i.order = 9; });
    rig.change(3, [](Info& i) { i.title = "t3"; });
    rig.infos->remove({5, 6});
    rig.infos->add(301, sortRowRecord({.id = 301, .title = "new", .order = 0}));
    QList<qint64> addedIds, changedIds;
    for (int i = 1; i <= 300; i += 7)
        rig.runTime->updateFlags(i, Sorted::UnacceptablySlowFlag, Sorted::UnacceptablySlowFlag, addedIds, changedIds);
    rig.runTime->announceChanges(addedIds, changedIds);
    rig.runTime->setLockReason(8, "other");
    sorted->update({1, 2, 999});
    sorted->rebuild(false);
    sorted->rebuild(true);
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    if (keyWhileHeld)
        sorted->setSortBy({AbstractDownloadPersistentInfoSortBy(keyWhileHeld), 0});
    QCOMPARE(sorted->count(), 0);
    QCOMPARE(sorted->indexOf(1), -1);
    QCOMPARE(reseted.size(), 1);
    QCOMPARE(added.size() + changed.size() + removed.size(), 0);

    // Released: one reset to the list a view made now gives, key included.
    sorted->releaseFirstBuild();
    QVERIFY(!sorted->isFirstBuildHeld());
    QCOMPARE(reseted.size(), 2);
    const auto fresh = make(keyWhileHeld ? AbstractDownloadPersistentInfoSortBy(keyWhileHeld)
                                         : AbstractDownloadPersistentInfoSortBy(key));
    QCOMPARE(sortedIds(*sorted), sortedIds(*fresh));
    QVERIFY(lookupsMatchTheList(*sorted));
    sorted->releaseFirstBuild();
    QCOMPARE(reseted.size(), 2);

    // And it follows the records from then on.
    rig.infos->add(302, sortRowRecord({.id = 302, .title = "later", .order = 0}));
    rig.infos->remove({1});
    QVERIFY(QMetaObject::invokeMethod(sorted.get(), "sortSorted"));
    const auto later = make(keyWhileHeld ? AbstractDownloadPersistentInfoSortBy(keyWhileHeld)
                                         : AbstractDownloadPersistentInfoSortBy(key));
    const QList<qint64> ids = sortedIds(*sorted), laterIds = sortedIds(*later);
    QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()), QSet<qint64>(laterIds.cbegin(), laterIds.cend()));
    QVERIFY(sorted->indexOf(302) >= 0);
    QCOMPARE(sorted->indexOf(1), -1);
}


void TstSortedInfos::firstBuildMatchesAPlainSortOfTheRecords_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<qint64>("count");
    QTest::newRow("creation time") << int(AdpiSortByCreationTime) << 0 << false << qint64(3000);
    QTest::newRow("creation time descending, filtered") << int(AdpiSortByCreationTime) << 1 << true << qint64(3000);
    QTest::newRow("order") << int(AdpiSortByOrder) << 0 << true << qint64(3000);
    QTest::newRow("size descending") << int(AdpiSortBySize) << 1 << false << qint64(3000);
    // Long enough for the entries to be made in halves on two threads.
    QTest::newRow("creation time, long") << int(AdpiSortByCreationTime) << 0 << false << qint64(20001);
    QTest::newRow("order, long, filtered") << int(AdpiSortByOrder) << 0 << true << qint64(20001);
}

// The entries take their keys' numbers while the first build references
// their records: the list must be the keeper's records in a plain stable sort
// of the keeper's own order (ties as they come), and a record changed in place
// or replaced afterwards must be placed by its new key, not the one kept.
void TstSortedInfos::firstBuildMatchesAPlainSortOfTheRecords()
{
    QFETCH(int, key);
    QFETCH(int, order);
    QFETCH(bool, filtered);
    QFETCH(qint64, count);
    const auto sortBy = AbstractDownloadPersistentInfoSortBy(key);
    QRandomGenerator rng(81);
    const auto record = [&](qint64 id) {
        Info info = sortRowRecord({.id = id, .createdSecs = int(rng.bounded(40)), .size = qint64(rng.bounded(30)),
                                   .order = qint64(rng.bounded(25))});
        // Invalid times go first, whatever their place in the table.
        if (rng.bounded(9) == 0)
            info.creationTime = QDateTime();
        info.createdBy = int(rng.bounded(3));
        return info;
    };
    SortRig rig;
    AbstractDownloadsInfosKeeper::InfosHash hash;
    for (qint64 id = 1; id <= count; ++id)
        hash.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(record(id)));
    rig.infos->reset(hash);
    const Sorted::Filter createdByTwo = [](quint8, const Sorted::Item& item, const Info&,
                                           const AbstractDownloadRunTimeInfo&, bool, const AbstractDownloadSummInfo&) {
        return item.createdBy == 2;
    };
    const auto numberOf = [&](const Info& info) -> std::pair<int, qint64> {
        switch (sortBy) {
        case AdpiSortByCreationTime:
            return info.creationTime.isValid() ? std::pair{1, info.creationTime.toMSecsSinceEpoch()} : std::pair{0, 0LL};
        case AdpiSortByOrder: return {0, info.order};
        default: return {0, info.totalSize(true, true, true)};
        }
    };
    const auto before = [&](const Info& a, const Info& b) {
        return order ? numberOf(b) < numberOf(a) : numberOf(a) < numberOf(b);
    };
    // The keeper's records, filtered, in its own order.
    const auto listedRecords = [&] {
        std::vector<std::pair<qint64, const Info*>> records;
        const auto lock = rig.infos->readLock();
        rig.infos->forEachInfoNoLock([&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                         const QSharedPointer<QReadWriteLock>&) {
            if (!filtered || info->createdBy != 2)
                records.push_back({id, info.data()});
        });
        return records;
    };

    const auto sorted = rig.make(sortBy, order, false, filtered ? createdByTwo : Sorted::Filter(), 0, false);
    auto expected = listedRecords();
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const auto& a, const auto& b) { return before(*a.second, *b.second); });
    QList<qint64> expectedIds;
    for (const auto& [id, info] : expected)
        expectedIds.append(id);
    QCOMPARE(sortedIds(*sorted), expectedIds);

    // Changed in place, replaced under their ids, removed and added.
    for (qint64 id = 1; id <= count; id += 7)
        rig.infos->update(id, record(id));
    for (qint64 id = 3; id <= count; id += 11)
        rig.infos->add(id, record(id));
    QList<qint64> removedIds;
    for (qint64 id = 5; id <= count; id += 13)
        removedIds.append(id);
    rig.infos->remove(removedIds);
    for (qint64 id = count + 1; id <= count + 100; ++id)
        rig.infos->add(id, record(id));
    QTest::qWait(30);

    auto listed = listedRecords();
    std::sort(listed.begin(), listed.end());
    QList<qint64> listedIds = sortedIds(*sorted);
    std::sort(listedIds.begin(), listedIds.end());
    QList<qint64> keeperIds;
    for (const auto& [id, info] : listed)
        keeperIds.append(id);
    QCOMPARE(listedIds, keeperIds);
    const auto lock = sorted->readLock();
    for (int i = 0; i < sorted->count(); ++i) {
        const Sorted::Item& item = sorted->item(i);
        QCOMPARE(item.info.info(), rig.infos->findNoLock(item.id));
        if (i > 0 && before(*item.info.info(), *sorted->item(i - 1).info.info()))
            QFAIL(qPrintable(QStringLiteral("entry %1 (id %2) goes before the one ahead of it").arg(i).arg(item.id)));
    }
}

// An entry keeps its record readable under the keeper's lock until the view
// hears of the record's removal or replacement, which a writer in another
// thread tells it later; a build on the view's thread while that writer works
// ends with the keeper's records all the same.
void TstSortedInfos::entriesHoldTheirRecordsUntilTheViewHearsOfThem()
{
    SortRig rig;
    QList<SortRow> rows;
    for (int i = 1; i <= 20000; ++i)
        rows.append({.id = i, .createdSecs = i % 500});
    rig.load(rows);
    const auto byTime = [](const Info& a, const Info& b) { return a.creationTime < b.creationTime; };
    // The view follows what the writer told it: the keeper's records, each
    // placed by its current key.
    const auto matchesKeeper = [&](const Sorted& sorted) {
        const auto lock = sorted.readLock();
        if (qsizetype(sorted.count()) != rig.infos->countNoLock())
            return false;
        for (int i = 0; i < sorted.count(); ++i) {
            const Sorted::Item& item = sorted.item(i);
            if (item.info.info() != rig.infos->findNoLock(item.id) ||
                (i > 0 && byTime(*item.info.info(), *sorted.item(i - 1).info.info())))
                return false;
        }
        return true;
    };

    // During the build: every third record removed, every tenth replaced.
    {
        std::unique_ptr<Sorted> sorted;
        std::thread writer([&] {
            for (int from = 1; from <= 20000; from += 1000) {
                QList<qint64> gone;
                for (int id = from; id < from + 1000; ++id) {
                    if (id % 3 == 0)
                        gone.append(id);
                    else if (id % 10 == 0)
                        rig.infos->add(id, sortRowRecord({.id = id, .createdSecs = 7}));
                }
                rig.infos->remove(gone);
            }
        });
        sorted = rig.make(AdpiSortByCreationTime, 0, false);
        writer.join();
        QTRY_VERIFY_WITH_TIMEOUT(matchesKeeper(*sorted), 10000);
    }

    // After it: the removed and the replaced records outlive the keeper's
    // references until the view's thread hears of them.
    const auto sorted = rig.make(AdpiSortByCreationTime, 0, false);
    QCOMPARE(sorted->indexOf(1) >= 0 && sorted->indexOf(2) >= 0, true);
    const QWeakPointer<Info> removedRecord = rig.infos->infoRef(1, true).infoPtr.toWeakRef();
    const QWeakPointer<Info> replacedRecord = rig.infos->infoRef(2, true).infoPtr.toWeakRef();
    std::thread writer([&] {
        rig.infos->remove({1});
        rig.infos->add(2, sortRowRecord({.id = 2, .title = "new"}));
    });
    writer.join();
    {
        const auto lock = sorted->readLock();
        QVERIFY(!removedRecord.toStrongRef().isNull());
        QVERIFY(!replacedRecord.toStrongRef().isNull());
        QCOMPARE(sorted->item(sorted->indexOf(1)).info.info()->title, QStringLiteral("d1"));
        QCOMPARE(sorted->item(sorted->indexOf(2)).info.info()->title, QStringLiteral("d2"));
    }
    QTRY_VERIFY(removedRecord.toStrongRef().isNull());
    QTRY_VERIFY(replacedRecord.toStrongRef().isNull());
    QCOMPARE(sorted->indexOf(1), -1);
    QCOMPARE(sorted->item(sorted->indexOf(2)).info.info()->title, QStringLiteral("new"));
    // The replaced record's new key places it at the re-sort that follows.
    QTRY_VERIFY(matchesKeeper(*sorted));
}

void TstSortedInfos::largeTitleBuildKeepsEqualTitlesInTheKeepersOrder_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("ascending") << 0 << QString();
    QTest::newRow("descending") << 1 << QString();
    // Past the bytes a sort copies of each key.
    QTest::newRow("long shared start") << 0 << QStringLiteral("https://example.com/Downloads/Video 12 ");
}

// A list this long is keyed and sorted in parts and merged: titles repeated
// all over it, across the parts' border too, must come in the comparator's
// order with equal ones in the keeper's order, as a stable sort puts them.
void TstSortedInfos::largeTitleBuildKeepsEqualTitlesInTheKeepersOrder()
{
    QFETCH(int, order);
    QFETCH(QString, prefix);
    static const QStringList words = {"report", "Report", "video", "vid", "a", "archive 2", "archive 10",
                                      "archive 010", "Clip - final cut of the summer"};
    QRandomGenerator rng(8181);
    SortRig rig;
    AbstractDownloadsInfosKeeper::InfosHash hash;
    constexpr qint64 count = 20000;
    for (qint64 id = 1; id <= count; ++id) {
        QString title = prefix + words[int(rng.bounded(words.size()))];
        if (rng.bounded(2))
            title += QStringLiteral(" %1").arg(rng.bounded(30));
        hash.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(sortRowRecord({.id = id, .title = title})));
    }
    rig.infos->reset(hash);
    std::vector<std::pair<qint64, QString>> expected;
    {
        const auto lock = rig.infos->readLock();
        rig.infos->forEachInfoNoLock([&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                         const QSharedPointer<QReadWriteLock>&) {
            expected.push_back({id, info->effectiveTitle()});
        });
    }
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return order ? naturalCompare(b.second, a.second, true) < 0 : naturalCompare(a.second, b.second, true) < 0;
    });
    QList<qint64> expectedIds;
    for (const auto& entry : expected)
        expectedIds.append(entry.first);

    const auto sorted = rig.make(AdpiSortByTitle, order, false);
    QCOMPARE(sortedIds(*sorted), expectedIds);
    // Each entry keeps its key at its size, not the room it was made in.
    for (const Sorted::Item& item : sorted->items())
        QVERIFY2(item.titleSortKey.capacity() < item.titleSortKey.size() + 16, qPrintable(QString::number(item.id)));
}

QTEST_GUILESS_MAIN(TstSortedInfos)
#include "tst_sortedinfos.moc"
