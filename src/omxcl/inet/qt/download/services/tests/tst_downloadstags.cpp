/*
 * Checks the tags of downloads from the database up to the signals: the tag definitions, which
 * download has which tag, and the details kept for a tag, such as extensions and a folder. TagsRig
 * joins the real objects around a composite that merges the user's tags with a fake set of
 * read-only ones and passes a change to the member that owns the tag. The tests compare the order
 * of signals, the stored rows and the number of commits. A restart is played by destroying the
 * rig, reopening the database and building a second rig.
 */
#include "downloadscompositetagsmanager.h"
#include "downloadstagsdetailsmanager.h"
#include "downloadstagsdetailssqlserializer.h"
#include "downloadsusertagsmanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/db/downloads/qttagsmanager.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QSqlDriver>
#include <QTest>
#include <sqlite3.h>

namespace {

// Commits of the test's connection, implicit ones of single statements
// included: a batch written in one transaction counts once.
int tagsTestCommits = 0;
int countTagsTestCommit(void*)
{
    ++tagsTestCommits;
    // Any other value would make SQLite turn the commit into a rollback.
    return 0;
}

void watchTagsTestCommits(TestDatabase& t)
{
    const QVariant v = t.db()->database().driver()->handle();
    // The driver's QVariant holds a `sqlite3*`, so constData() points to that pointer and has to
    // be dereferenced once.
    sqlite3* handle = *static_cast<sqlite3* const*>(v.constData());
    // The hook belongs to this one connection, so a connection opened later is not counted until
    // this function is called for it.
    sqlite3_commit_hook(handle, countTagsTestCommit, nullptr);
    tagsTestCommits = 0;
}

// The order of the signals one manager emits, as "name:argument" texts.
class TagsSignalsLog : public QObject
{
public:
    explicit TagsSignalsLog(AbstractDownloadsTagsManager* m)
    {
        // The ids are taken by value and sorted, so the expected texts don't depend on the order
        // in which the manager lists them.
        connect(m, &AbstractDownloadsTagsManager::downloadsTagsChanged, this, [this](QList<qint64> ids) {
            std::sort(ids.begin(), ids.end());
            QStringList t;
            for (qint64 id : ids)
                t << QString::number(id);
            lines << "tags:" + t.join(',');
        });
        connect(m, &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged, this,
                [this](int id) { lines << "withTag:" + QString::number(id); });
        connect(m, &QtAbstractTagsManager::tagRemoved, this, [this](int id) { lines << "removed:" + QString::number(id); });
        connect(m, &AbstractDownloadsTagsManager::reseted, this, [this] { lines << "reseted"; });
    }
    QStringList lines;
};

// The engine's built-in tags as the composite's second member: read-only,
// assigned by the test.
class FakeBuiltInTagsMember : public AbstractDownloadsTagsManager
{
public:
    QHash<qint64, QList<int>> assigned;
    // Counts the changes that reach this member; none of them has an effect, so the count is the
    // only sign that the composite passed one on.
    int mutatingCalls = 0;

    QHash<int, QtTagInfo> tags() const override
    {
        // The ids are negative, apart from the positive ones of the user's tags, so an id alone
        // tells which member owns it.
        return {{-1, {"Torrent", {}}}, {-3, {"Video", {}}}, {-4, {"Music", {}}}};
    }
    bool hasTag(int id) const override { return id == -1 || id == -3 || id == -4; }
    QtTagInfo tag(int id) const override { return tags().value(id); }
    // True even for ids this member doesn't have. The composite's false for tag 55 therefore shows
    // that it doesn't take this answer for a tag that nobody owns.
    bool isTagReadOnly(int) const override { return true; }
    // A 0 coming out of the composite would show that it asked this member for a new id.
    int acquireNextTagId() override { return 0; }
    void addTag(int, const QtTagInfo&) override { ++mutatingCalls; }
    void changeTag(int, const QtTagInfo&) override { ++mutatingCalls; }
    void removeTag(int) override { ++mutatingCalls; }
    QHash<qint64, QList<int>> downloadsTags() const override { return assigned; }
    QList<int> downloadTags(qint64 id) const override { return assigned.value(id); }
    void changeDownloadsTag(const QList<qint64>&, int, bool) override { ++mutatingCalls; }
    QSet<qint64> downloadsIdsWithTag(int tagId) const override
    {
        QSet<qint64> ids;
        for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
            if (it->contains(tagId))
                ids.insert(it.key());
        }
        return ids;
    }
    void resetWith(const QHash<qint64, QList<int>>& tags)
    {
        // Set before the signal, because a listener reads the new assignments back while it
        // handles it.
        assigned = tags;
        emit reseted();
    }
};

// The engine's tags objects over one database, built as the engine does.
struct TagsRig
{
    explicit TagsRig(TestDatabase& t, QSharedPointer<const PortablePathsMapper> mapper = {})
        : definitions(QSharedPointer<QtTagsManager>::create(t.db())),
          user(QSharedPointer<DownloadsUserTagsManager>::create(definitions, t.db())),
          builtIn(QSharedPointer<FakeBuiltInTagsMember>::create()),
          composite(QSharedPointer<DownloadsCompositeTagsManager>::create(
              QList<DownloadsCompositeTagsManager::Member>{user, builtIn}, user)),
          details(QSharedPointer<DownloadsTagsDetailsKeeper>::create()),
          serializer(t.db(), details, std::move(mapper)),
          detailsManager(details, composite)
    {
    }
    // The order of these members is the order of construction: each is built from ones above it,
    // with `detailsManager` last because it needs both `details` and `composite`.
    QSharedPointer<QtTagsManager> definitions;
    QSharedPointer<DownloadsUserTagsManager> user;
    QSharedPointer<FakeBuiltInTagsMember> builtIn;
    QSharedPointer<DownloadsCompositeTagsManager> composite;
    QSharedPointer<DownloadsTagsDetailsKeeper> details;
    DownloadsTagsDetailsSqlSerializer serializer;
    DownloadsTagsDetailsManager detailsManager;
};

// Reads the raw column past the objects under test, so a check sees what was really written and
// not what they hold in memory.
QString storedTagsText(TestDatabase& t, qint64 downloadId)
{
    return t.scalar(QStringLiteral("SELECT tagsIds FROM downloadsTags WHERE downloadId=%1").arg(downloadId)).toString();
}

} // namespace

class TstDownloadsTags : public QObject
{
    Q_OBJECT
private slots:
    void userTagsOnARealFileAcrossARestart();
    void removingATagRewritesItsDownloadsInOneTransaction();
    void removedDownloadsLoseTheirTags();
    void compositeMergesMembersAndRoutesByOwner();
    void tagDetailsStoredPortableAndSearched();
};

void TstDownloadsTags::userTagsOnARealFileAcrossARestart()
{
    TestDatabase t;
    {
        // The rows are put in before the rig exists, because its objects read the database when
        // they are built.
        QtTagsSqlTable table(t.db());
        QVERIFY(table.save(3, {"Work", "#ff0000"}) && table.save(7, {"Films", "#00ff00"}));
        QVERIFY(table.save(5, {"Later", "#0000ff"}));
        AbstractDownloadsTagsSqlTable downloads(t.db());
        // Written by hand: an empty part, and a repeat the program never writes.
        QVERIFY(t.exec("INSERT INTO downloadsTags (downloadId, tagsIds) VALUES (9, '7,,3'), (2, '5,5')"));
    }
    {
        TagsRig rig(t);
        // The counter starts one above the highest stored id, 7, and moves on with each call even
        // though no tag is added.
        QCOMPARE(rig.composite->acquireNextTagId(), 8);
        QCOMPARE(rig.composite->acquireNextTagId(), 9);
        // Stored as '7,,3': the empty part is dropped and the ids come out sorted.
        QCOMPARE(rig.user->downloadTags(9), (QList<int>{3, 7}));
        QVERIFY(rig.user->downloadHasTag(9, 3) && rig.user->downloadHasTag(9, 7));
        QCOMPARE(rig.user->downloadsIdsWithTag(5), QSet<qint64>{2});

        TagsSignalsLog log(rig.user.data());
        watchTagsTestCommits(t);
        rig.user->changeDownloadsTag({1, 2}, 5, true);
        // Download 2 has tag 5 already, from its '5,5', so only download 1 is reported and
        // written.
        QCOMPARE(log.lines, (QStringList{"tags:1", "withTag:5"}));
        QCOMPARE(tagsTestCommits, 1);
        QCOMPARE(storedTagsText(t, 1), QStringLiteral("5"));
        QCOMPARE(storedTagsText(t, 2), QStringLiteral("5,5")); // not written again
        QCOMPARE(rig.user->downloadsIdsWithTag(5), (QSet<qint64>{1, 2}));

        log.lines.clear();
        // These three calls change nothing: the tag is already set, was never set, or the list is
        // empty. They must neither emit a signal nor commit.
        rig.user->changeDownloadsTag({1, 2}, 5, true);
        rig.user->changeDownloadsTag({4}, 5, false);
        rig.user->changeDownloadsTag({}, 3, true);
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(tagsTestCommits, 1);

        rig.user->changeDownloadsTag({9}, 4, true);
        // Writing the row again also tidies the text put in by hand: '7,,3' plus 4 becomes sorted
        // and loses its empty part. The user tags accept 4 although it has no definition, whereas
        // the composite turns an unknown tag away.
        QCOMPARE(storedTagsText(t, 9), QStringLiteral("3,4,7"));
        rig.user->changeDownloadsTag({1}, 5, false);
        QVERIFY(rig.user->downloadTags(1).isEmpty());
        QVERIFY(!rig.user->downloadsTags().contains(1));
        // A download that loses its last tag loses its row too; no empty list is stored.
        QVERIFY(!t.scalar("SELECT COUNT(*) FROM downloadsTags WHERE downloadId=1").toInt());
    }
    // The first rig ended with the block above, so none of its objects is left working on the
    // connection that is replaced here.
    t.reopen();
    TagsRig again(t);
    QCOMPARE(again.composite->acquireNextTagId(), 8); // ids never used are handed out again
    QCOMPARE(again.user->downloadTags(9), (QList<int>{3, 4, 7}));
    // The row still reads '5,5', but a repeated id counts once when it is loaded.
    QCOMPARE(again.user->downloadTags(2), QList<int>{5});
    QVERIFY(again.user->downloadTags(1).isEmpty());
}

void TstDownloadsTags::removingATagRewritesItsDownloadsInOneTransaction()
{
    TestDatabase t;
    TagsRig rig(t);
    for (int id : {2, 7})
        rig.composite->addTag(id, {QString::number(id), {}});
    rig.composite->changeDownloadsTag({1, 2, 3}, 7, true);
    rig.composite->changeDownloadsTag({1}, 2, true);
    rig.details->setDetails(7, {{"mkv"}, "/srv/films"});
    rig.details->setDetails(2, {{"mp3"}, {}});
    // Details are written at once, without a timer, so the rows can be counted straight away.
    QCOMPARE(t.rowCount("downloadsTagsDetails"), 2);

    TagsSignalsLog userLog(rig.user.data());
    TagsSignalsLog compositeLog(rig.composite.data());
    QSignalSpy detailsRemoved(rig.details.data(), &DownloadsTagsDetailsKeeper::removed);
    watchTagsTestCommits(t);
    rig.composite->removeTag(7);
    // The downloads are reported first, once for all three, and the tag after them, so a listener
    // to tagRemoved finds no download that still has it. No withTag line comes for a tag that is
    // going away.
    QCOMPARE(userLog.lines, (QStringList{"tags:1,2,3", "removed:7"}));
    // The composite passes the same signals on in the same order, each once.
    QCOMPARE(compositeLog.lines, (QStringList{"tags:1,2,3", "removed:7"}));
    // The three rows in one, the definition's and the details' rows one each.
    QCOMPARE(tagsTestCommits, 3);
    QCOMPARE(storedTagsText(t, 1), QStringLiteral("2"));
    // Downloads 2 and 3 had tag 7 alone, so their rows are deleted; only that of download 1 is
    // rewritten.
    QCOMPARE(t.rowCount("downloadsTags"), 1);
    QVERIFY(!rig.composite->hasTag(7));
    QCOMPARE(rig.composite->downloadTags(1), QList<int>{2});
    QVERIFY(rig.composite->downloadTags(3).isEmpty());
    // Nothing in this test removes the details itself: the rig's details manager does so when the
    // composite reports the tag as removed.
    QCOMPARE(detailsRemoved.size(), 1);
    QCOMPARE(t.scalar("SELECT tagId FROM downloadsTagsDetails").toInt(), 2);
    QCOMPARE(t.rowCount("tags"), 1);

    // A tag without details drops nothing more.
    rig.composite->addTag(9, {"nine", {}});
    rig.composite->removeTag(9);
    QCOMPARE(detailsRemoved.size(), 1);
}

void TstDownloadsTags::removedDownloadsLoseTheirTags()
{
    TestDatabase t;
    TagsRig rig(t);
    rig.composite->addTag(1, {"a", {}});
    rig.composite->addTag(2, {"b", {}});
    rig.composite->changeDownloadsTag({10, 11}, 1, true);
    rig.composite->changeDownloadsTag({12}, 2, true);
    TagsSignalsLog log(rig.user.data());
    watchTagsTestCommits(t);
    rig.user->onDownloadsRemoved({10, 11, 99});
    // 99 never had a tag but is listed with the others, as the list is passed on whole. Tag 1 is
    // named once for its two downloads, and tag 2 not at all.
    QCOMPARE(log.lines, (QStringList{"tags:10,11,99", "withTag:1"}));
    QCOMPARE(tagsTestCommits, 1);
    // The row left is that of download 12.
    QCOMPARE(t.rowCount("downloadsTags"), 1);
    QVERIFY(rig.user->downloadsIdsWithTag(1).isEmpty());
    QVERIFY(rig.composite->downloadTags(10).isEmpty());
}

void TstDownloadsTags::compositeMergesMembersAndRoutesByOwner()
{
    TestDatabase t;
    TagsRig rig(t);
    // In an empty database the first id handed out is 1, which the assignment to download 5 below
    // relies on.
    rig.composite->addTag(rig.composite->acquireNextTagId(), {"first", "#111111"});
    rig.composite->addTag(7, {"seven", "#777777"});
    rig.composite->changeDownloadsTag({5}, 7, true);
    rig.composite->changeDownloadsTag({5}, 1, true);
    TagsSignalsLog log(rig.composite.data());
    rig.builtIn->resetWith({{5, {-3}}, {6, {-1}}});
    // A member's reset reaches the composite's listeners as one reset, not as changes of single
    // downloads.
    QCOMPARE(log.lines, QStringList{"reseted"});
    // The ids of both members are merged into one ascending list, so the built-in ones come first.
    QCOMPARE(rig.composite->downloadTags(5), (QList<int>{-3, 1, 7}));
    QCOMPARE(rig.composite->downloadTags(6), QList<int>{-1});
    QVERIFY(rig.composite->downloadHasTag(5, -3) && !rig.composite->downloadHasTag(6, 7));
    // Three built-in tags and the two added above.
    QCOMPARE(rig.composite->tags().size(), 5);
    QCOMPARE(rig.composite->tag(-3).name, QStringLiteral("Video"));
    QVERIFY(rig.composite->isTagReadOnly(-4) && !rig.composite->isTagReadOnly(7) && !rig.composite->isTagReadOnly(55));
    QCOMPARE(rig.composite->downloadsIdsWithTag(-1), QSet<qint64>{6});

    // Built-in tags are neither set nor removed by hand; unknown tags are nobody's.
    log.lines.clear();
    rig.composite->changeDownloadsTag({5, 6}, -4, true);
    rig.composite->removeTag(-3);
    rig.composite->removeTag(55);
    rig.composite->changeTag(55, {"x", {}});
    rig.composite->changeDownloadsTag({5}, 55, true);
    // The two calls are those for -4 and -3: the composite passes them to the owner and leaves it
    // to refuse. Tag 55 has no owner, so its three calls end in the composite.
    QCOMPARE(rig.builtIn->mutatingCalls, 2);
    QVERIFY(log.lines.isEmpty());
    QCOMPARE(rig.composite->downloadTags(5), (QList<int>{-3, 1, 7}));
    QCOMPARE(t.rowCount("tags"), 2);

    // New ids come from the user tags' counter, never from the built-in range.
    QCOMPARE(rig.composite->acquireNextTagId(), 2);

    // A member's reset drops downloads that lost every tag.
    rig.builtIn->resetWith({});
    // Download 6 had the built-in tag -1 alone, so its whole entry goes, while download 5 keeps
    // its user tags.
    QVERIFY(!rig.composite->downloadsTags().contains(6));
    QCOMPARE(rig.composite->downloadTags(5), (QList<int>{1, 7}));
}

void TstDownloadsTags::tagDetailsStoredPortableAndSearched()
{
    TestDatabase t;
    const auto mapper = QSharedPointer<const PortablePathsMapper>::create(
        true, QList<PortablePathsMapper::Mapping>{{"/home/u/Downloads", "sysdownloadloc"}});
    {
        TagsRig rig(t, mapper);
        QSignalSpy changed(rig.details.data(), &DownloadsTagsDetailsKeeper::changed);
        rig.details->setDetails(4, {{"mkv", "mp4"}, "/home/u/Downloads/Video"});
        // The mapped start of the path is stored as its token, while the keeper goes on working
        // with the full path.
        QCOMPARE(t.scalar("SELECT defaultDownloadFolder FROM downloadsTagsDetails WHERE tagId=4").toString(),
                 QStringLiteral("sysdownloadloc/Video"));
        watchTagsTestCommits(t);
        rig.details->setDetails(4, {{"mkv", "mp4"}, "/home/u/Downloads/Video"});
        // Repeating the same details, or giving empty ones to a tag that has none, is no change:
        // no signal and no commit.
        rig.details->setDetails(8, {});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tagsTestCommits, 0);
        // The order of the extensions is part of the details, so a swap alone is announced and
        // written.
        rig.details->setDetails(4, {{"mp4", "mkv"}, "/home/u/Downloads/Video"});
        QCOMPARE(changed.size(), 2);
        QCOMPARE(tagsTestCommits, 1);
        QCOMPARE(t.scalar("SELECT defaultExtensions FROM downloadsTagsDetails WHERE tagId=4").toString(),
                 QStringLiteral("mp4,mkv"));
    }
    // Written after the first rig has ended, so only the second one reads it; the empty part
    // between the commas is dropped on loading.
    QVERIFY(t.exec("INSERT INTO downloadsTagsDetails VALUES (6, 'ogg,,mp3', '')"));
    t.reopen();
    // It needs the same mapper as the first rig, or the stored token would not turn back into the
    // full path.
    TagsRig rig(t, mapper);
    QCOMPARE(rig.details->details(4).defaultDownloadFolder, QStringLiteral("/home/u/Downloads/Video"));
    QCOMPARE(rig.details->details(6).defaultExtensions, (QStringList{"ogg", "mp3"}));
    // Found in lists that are not sorted, case-sensitively, without the dot.
    QCOMPARE(rig.details->tagIdByFileExtension("mkv"), 4);
    QCOMPARE(rig.details->tagIdByFileExtension("mp3"), 6);
    // 0 is the answer for an extension that no tag has.
    QCOMPARE(rig.details->tagIdByFileExtension("MP3"), 0);
    QCOMPARE(rig.details->tagIdByFileExtension("avi"), 0);
    QCOMPARE(rig.details->tagIdByFileExtension(""), 0);
}

QTEST_GUILESS_MAIN(TstDownloadsTags)
#include "tst_downloadstags.moc"
