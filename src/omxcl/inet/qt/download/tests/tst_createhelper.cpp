/*
 * Checks how links and records are turned into downloads, from the choice of a module to the
 * folder names of whole batches. The single download cases go through CreateHelperRig::create,
 * which fills a record, presets the error and calls the creation helper. Children are then tested
 * in two steps, first drawn from a parent's source with ids from the shared counter, then given
 * the parent's folder and flags. The batch cases use BatchDownloadsHelper directly, with a keeper
 * of stored records or with none. Each test function builds its own helpers, so ids and used names
 * do not carry over.
 */
#include "buildingfakes.h"
#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/misc/abstracturlchecker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

using DownloadPtr = QSharedPointer<AbstractDownload>;

// Refuses the host "refused.example" as the application refuses a site that needs an add-on.
class CreateHelperTestChecker : public AbstractUrlChecker
{
public:
    // Lets moduleChoice show that a record naming its module never reaches the checker.
    int asked = 0;
    AbstractError check(const QUrl& url, bool) override
    {
        ++asked;
        // The category and code differ from those the creation helper reports when no module fits,
        // so a test can tell who refused the link.
        return url.host() == QLatin1String("refused.example") ? AbstractError(2, "UrlChecker", "checker,1")
                                                              : AbstractError();
    }
};

// The creation helper over the real test and local-file modules.
struct CreateHelperRig
{
    // Children made from a source take their ids from here, the first being 1000. Ids given to
    // create() are chosen by the caller and stay well below.
    QSharedPointer<AbstractDownloadsCreateHelper::IdCounter> counter =
        QSharedPointer<AbstractDownloadsCreateHelper::IdCounter>::create(1000);
    QSharedPointer<CreateHelperTestChecker> checker = QSharedPointer<CreateHelperTestChecker>::create();
    QSharedPointer<AbstractDownloadsModulesTools> tools = QSharedPointer<AbstractDownloadsModulesTools>::create(
        buildingKeeper({"downloadsprobe", "downloadslocal"}, {}));
    // Built from the three members above, so it must be declared after them: members are
    // initialised in the order of declaration.
    AbstractDownloadsCreateHelper helper{counter, tools, checker};

    // Runs one link through the helper and leaves the outcome in error. The defaults describe a
    // top level download with no order and no module named.
    DownloadPtr create(const QString& url, qint64 id = 1, qint64 parent = -1, quint64 flags = 0, qint64 order = -1,
                       const QString& moduleUid = QString())
    {
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(url);
        info.flags = flags;
        info.order = order;
        info.moduleUid = moduleUid;
        // A value the helper would not produce, so a test can tell an error left alone from one
        // reset to code 0.
        error = AbstractError(99, "untouched", "");
        return helper.createDownload(id, info, parent, error);
    }
    AbstractError error;
};

// A new-downloads source holding the records the test gives it.
class CreateHelperTestSource : public AbstractNewDownloadsSource
{
public:
    QList<AbstractDownloadPersistentInfo> records;
    // The exchange empties the list, so a second call gives nothing, and a test can see from the
    // list that the source was drained.
    Downloads takeDownloads() override { return {std::exchange(records, {})}; }
    bool hasMoreDownloads() override { return false; }
    // Reports the end at once, within the call, as there is never more to fetch.
    void retrieveMoreDownloads() override { emit finishedRetrievingMoreDownloads(); }
};

// Without a page the web page address stays empty, and the batch helper then has just the link
// itself to go by.
QSharedPointer<AbstractDownloadPersistentInfo> batchRecord(const QString& url, const QString& page = QString())
{
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl(url);
    info->source.webPageUrl = QUrl(page);
    return info;
}

// Feeds the links one after another with no separator, so the digest depends on their order.
QString md5Of(const QStringList& urls)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const QString& url : urls)
        md5.addData(url.toUtf8());
    return QString::fromLatin1(md5.result().toHex());
}

// The default module is the one makeBatchParentInfo gives its parents. Another uid makes a record
// whose title uniqueFolderName must pass over.
AbstractDownloadPersistentInfo storedBatchParent(const QString& title, const QString& uid = "downloadsgroup")
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = uid;
    info.title = title;
    return info;
}

} // namespace

class TestCreateHelper : public QObject
{
    Q_OBJECT
private slots:
    void moduleChoice()
    {
        CreateHelperRig rig;
        // Neither loaded module takes an https link, which gives the helper's own error with code
        // 1.
        QVERIFY(!rig.create("https://a.example/f"));
        QCOMPARE(rig.error.category, std::string("AbstractDownloadsCreateHelperError"));
        QCOMPARE(rig.error.code, 1);

        // The test module takes this scheme, as the dsd link below shows, so the refusal comes
        // from the checker, and its error is passed on unchanged.
        QVERIFY(!rig.create("test://refused.example/f?size=1"));
        QCOMPARE(rig.error.category, std::string("UrlChecker"));
        QCOMPARE(rig.error.code, 2);
        QCOMPARE(rig.error.source, std::string("checker,1"));

        // A record naming its module asks neither the checker nor the modules.
        const int asked = rig.checker->asked;
        // Both the host and the scheme would fail if they were looked at. The download is made
        // because the named module is used directly.
        const DownloadPtr named = rig.create("https://refused.example/f", 7, -1, 0, -1, "downloadsprobe");
        QVERIFY(named);
        QCOMPARE(rig.checker->asked, asked);
        // Success leaves the caller's error as it was and does not reset it.
        QCOMPARE(rig.error.category, std::string("untouched"));

        const DownloadPtr chosen = rig.create("test://dsd/f?size=10", 8);
        QVERIFY(chosen);
        QCOMPARE(chosen->id(), 8);
        QCOMPARE(chosen->info().moduleUid, QString("downloadsprobe"));
        // create() sets neither a uuid nor a creation time, so the helper has filled both in.
        QVERIFY(!chosen->info().uuid.isNull());
        QVERIFY(chosen->info().creationTime.isValid());

        // A module that cannot be found fails under another category than a link that no module
        // takes.
        const DownloadPtr unknown = rig.create("https://a.example/f", 9, -1, 0, -1, "nosuchmodule");
        QVERIFY(!unknown);
        QCOMPARE(rig.error.category, std::string("GenericError"));
        QCOMPARE(rig.error.code, 2);
    }

    void completedRecords_data()
    {
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<qint64>("order");
        QTest::addColumn<quint64>("expectedFlags");
        QTest::addColumn<qint64>("expectedOrder");
        // With no flags given a child gets 0x4 and 0x8, and the order -1 is replaced by the
        // download's own id, 33.
        QTest::newRow("child") << qint64(7) << quint64(0) << qint64(-1) << quint64(0x4 | 0x8) << qint64(33);
        // A record that already has 0x20 gets 0x8 but not 0x4, and an order that was given, here
        // 5, is kept.
        QTest::newRow("child kept stopped") << qint64(7) << quint64(0x20) << qint64(5) << quint64(0x20 | 0x8)
                                            << qint64(5);
        // Without a parent no child flags are added, while the order is still filled in from the
        // id.
        QTest::newRow("top level") << qint64(-1) << quint64(0x100) << qint64(-1) << quint64(0x100) << qint64(33);
    }
    void completedRecords()
    {
        QFETCH(qint64, parent);
        QFETCH(quint64, flags);
        QFETCH(qint64, order);
        QFETCH(quint64, expectedFlags);
        QFETCH(qint64, expectedOrder);
        CreateHelperRig rig;
        const DownloadPtr d = rig.create("test://dsd/f?size=10", 33, parent, flags, order);
        QVERIFY(d);
        QCOMPARE(d->info().parentDownloadId, parent);
        QCOMPARE(d->info().flags, expectedFlags);
        QCOMPARE(d->info().order, expectedOrder);
    }

    void childrenFromASource()
    {
        CreateHelperRig rig;
        auto parent = QSharedPointer<BuildingFakeDownload>::create(5);
        AbstractError error(99, "untouched", "");
        // The parent has no source yet. That counts as success with nothing to do, and unlike
        // createDownload on success it resets the error from 99 to 0.
        QVERIFY(rig.helper.createDownloadsFromSource(parent.data(), error).isEmpty());
        QCOMPARE(error.code, 0);

        auto source = QSharedPointer<CreateHelperTestSource>::create();
        // The middle link has no module. It stands between two good ones to show that one failure
        // does not stop the rest.
        for (const QString& url : {"test://dsd/a?size=1", "https://nowhere.example/b", "test://dsd/c?size=1"}) {
            AbstractDownloadPersistentInfo info;
            info.source.url = QUrl(url);
            source->records << info;
        }
        parent->moreDownloads = source;
        const auto children = rig.helper.createDownloadsFromSource(parent.data(), error);
        QCOMPARE(children.size(), 2);
        // The failed record's id is not handed out again.
        QCOMPARE(children[0]->id(), 1000);
        QCOMPARE(children[1]->id(), 1002);
        QCOMPARE(children[1]->info().parentDownloadId, 5);
        // The middle record's error is still there although the record after it succeeded, so a
        // caller can get both children and an error.
        QCOMPARE(error.code, 1);
        QVERIFY(source->records.isEmpty());
    }

    void childFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<quint64>("parentFlags");
        QTest::addColumn<QString>("expectedFolder");
        QTest::newRow("slash added") << "/dl" << "Album" << quint64(0) << "/dl/Album";
        QTest::newRow("slash kept") << "/dl/" << "Album" << quint64(0) << "/dl/Album";
        // The slash, colon, star and question mark are dropped, so a title cannot add a folder
        // level of its own.
        QTest::newRow("bad characters") << "/dl" << "a/b:c*d?" << quint64(0) << "/dl/abcd";
        // Taken literally this title would lead out of the folder to its parent. Nothing is
        // appended but the slash.
        QTest::newRow("dot dot stays the parent's") << "/dl" << ".." << quint64(0) << "/dl/";
        QTest::newRow("kept stopped") << "/dl" << "x" << quint64(0x20) << "/dl/x";
    }
    void childFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, title);
        QFETCH(quint64, parentFlags);
        QFETCH(QString, expectedFolder);
        CreateHelperRig rig;
        // create() has no arguments for the folder, title or child ids, so they are put into the
        // record afterwards.
        const DownloadPtr parent = rig.create("test://dsd/p?size=1", 1, -1, parentFlags);
        AbstractDownloadPersistentInfo info = parent->info();
        info.destination = {DdtFolder, folder, {}};
        info.title = title;
        info.rarelySet.edit().childrenDownloadsIds = {4, 8};
        parent->setInfo(info);
        // The ids 9 and 3 are out of order and lie on both sides of the stored 4 and 8, so that
        // the last check can tell a sorted merge from plain appending.
        const DownloadPtr a = rig.create("test://dsd/a?size=1", 9, 1);
        const DownloadPtr b = rig.create("test://dsd/b?size=1", 3, 1);
        rig.helper.setupChildDownloads(parent, {a, b}, true);
        QCOMPARE(parent->info().destination.path, expectedFolder);
        for (const DownloadPtr& child : {a, b}) {
            QCOMPARE(child->info().destination.path, expectedFolder);
            // The children take over the parent's path but not its type, which was set to
            // DdtFolder above.
            QCOMPARE(child->info().destination.type, int(DdtMemory));
            // The two flags exclude each other. Both children were created with 0x4, so under a
            // parent with 0x20 the setup has to clear 0x4 as well as set 0x20.
            QCOMPARE(bool(child->info().flags & 0x4), !(parentFlags & 0x20));
            QCOMPARE(bool(child->info().flags & 0x20), bool(parentFlags & 0x20));
        }
        QCOMPARE(parent->info().rarelySet->childrenDownloadsIds, (QList<qint64>{3, 4, 8, 9}));
    }

    void batchParent()
    {
        // Making the parent record reads no stored downloads, so the helper works without a keeper
        // here.
        BatchDownloadsHelper helper(nullptr);
        // An empty list gives a default record, not an untitled batch.
        QVERIFY(helper.makeBatchParentInfo({}) == AbstractDownloadPersistentInfo());
        // The third link is on another host, but its page is on files.example. The shared title
        // below shows that the page goes before the link.
        const QList<QSharedPointer<AbstractDownloadPersistentInfo>> sameHost{
            batchRecord("https://files.example/a/1.zip"), batchRecord("https://files.example/a/2.zip"),
            batchRecord("https://x.example/3.zip", "https://files.example/a/page")};
        const AbstractDownloadPersistentInfo parent = helper.makeBatchParentInfo(sameHost);
        QCOMPARE(parent.moduleUid, QString("downloadsgroup"));
        QCOMPARE(parent.title, QString("files.example"));
        // The part up to the last slash that the two links and the third one's page have in
        // common.
        QCOMPARE(parent.source.webPageUrl, QUrl("https://files.example/a/"));
        QCOMPARE(parent.rarelySet->guid.guidType, 2);
        QCOMPARE(parent.rarelySet->guid.type, 2);
        // The digest is taken over the links, not the pages, so the third entry is the x.example
        // address.
        QCOMPARE(parent.rarelySet->guid.guid, md5Of({"https://files.example/a/1.zip", "https://files.example/a/2.zip",
                                          "https://x.example/3.zip"}));
        const AbstractDownloadPersistentInfo reversed =
            helper.makeBatchParentInfo({sameHost[2], sameHost[1], sameHost[0]});
        // The same links in another order make a different guid.
        QVERIFY(reversed.rarelySet->guid.guid != parent.rarelySet->guid.guid);

        // Three ways to have no common site: scheme and host differ, the host alone differs, and
        // magnet links, which have no host to share.
        for (const auto& links : {QList{batchRecord("https://a.example/1"), batchRecord("http://b.example/2")},
                                  QList{batchRecord("https://a.example/1"), batchRecord("https://b.example/2")},
                                  QList{batchRecord("magnet:?xt=1"), batchRecord("magnet:?xt=2")}}) {
            const AbstractDownloadPersistentInfo untitled = helper.makeBatchParentInfo(links);
            QCOMPARE(untitled.title, QString("Untitled"));
            QVERIFY(untitled.source.webPageUrl.isEmpty());
        }
    }

    void splitNumberedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("number");
        QTest::newRow("numbered") << "Batch (12)" << "Batch" << 12;
        // The blank before the parenthesis is required. Without it the name stays whole and the
        // number is 0.
        QTest::newRow("no blank") << "Batch(12)" << "Batch(12)" << 0;
        QTest::newRow("letter") << "Batch (1a)" << "Batch (1a)" << 0;
        QTest::newRow("empty number") << "Batch ()" << "Batch ()" << 0;
        QTest::newRow("paren at 0") << "(12)" << "(12)" << 0;
        // Cutting here would leave an empty base, so the parenthesis must stand at index 2 or
        // later, as in "a (3)".
        QTest::newRow("paren at 1") << " (12)" << " (12)" << 0;
        QTest::newRow("shortest") << "a (3)" << "a" << 3;
        // 99999999999 is above 2147483647, the largest 32-bit int, so the name is kept whole and
        // no wrapped number comes out.
        QTest::newRow("too large") << "a (99999999999)" << "a (99999999999)" << 0;
    }
    void splitNumberedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(int, number);
        QString gotBase;
        // Starts at -1 so that the expected 0 must have been written by the function.
        int gotNumber = -1;
        BatchDownloadsHelper::splitNumberedName(name, gotBase, gotNumber);
        QCOMPARE(gotBase, base);
        QCOMPARE(gotNumber, number);
    }

    void uniqueFolderNames()
    {
        QTemporaryDir dir;
        BatchDownloadsHelper fresh(QSharedPointer<AbstractDownloadsInfosKeeper>::create());
        // An empty title or an empty folder gives an empty name, and no number is tried.
        QCOMPARE(fresh.uniqueFolderName("", dir.path()), QString());
        QCOMPARE(fresh.uniqueFolderName("Untitled", ""), QString());
        QCOMPARE(fresh.uniqueFolderName("Untitled", dir.path()), QString("Untitled"));
        // No folder was created in between, so the helper itself remembers the names it has handed
        // out.
        QCOMPARE(fresh.uniqueFolderName("Untitled", dir.path()), QString("Untitled (1)"));
        // Case-sensitive, as the file system is.
        QCOMPARE(fresh.uniqueFolderName("untitled", dir.path()), QString("untitled"));

        auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        // For "Untitled" the stored parents count up to 3. The 9 belongs to another module and is
        // ignored.
        keeper->add({1, 2, 3, 4}, {storedBatchParent("Untitled"), storedBatchParent("Untitled (3)"),
                                   storedBatchParent("Untitled (9)", "downloadsweb"), storedBatchParent("Other (1)")});
        QVERIFY(QDir(dir.path()).mkdir("Untitled (4)"));
        // The temporary QFile closes at the end of the statement and leaves an empty file, which
        // blocks a name just as a folder does.
        QVERIFY(QFile(dir.filePath("Other (2)")).open(QIODevice::WriteOnly));
        BatchDownloadsHelper helper(keeper);
        // The highest number in use is 4, from the folder on disk, so 5 follows. The free numbers
        // 1 and 2 are not filled in.
        QCOMPARE(helper.uniqueFolderName("Untitled", dir.path()), QString("Untitled (5)"));
        // The stored parent gives 1 and the file on disk gives 2, so the next is 3.
        QCOMPARE(helper.uniqueFolderName("Other", dir.path()), QString("Other (3)"));
        // A folder that does not exist yet has no subfolders to avoid.
        QCOMPARE(helper.uniqueFolderName("Untitled", dir.filePath("new")), QString("Untitled (6)"));
        // Parents stored later are not scanned again.
        keeper->add(5, storedBatchParent("Untitled (40)"));
        // The calls above took 5 and 6, so 7 follows and not 41.
        QCOMPARE(helper.uniqueFolderName("Untitled", dir.path()), QString("Untitled (7)"));
    }

    // Two threads ask one helper for the same title 200 times each. A name given to both would
    // show as fewer than 400 after the duplicates are removed.
    void uniqueFolderNamesFromTwoThreads()
    {
        QTemporaryDir dir;
        BatchDownloadsHelper helper(QSharedPointer<AbstractDownloadsInfosKeeper>::create());
        QStringList names[2];
        // Each thread appends to its own list, so the helper is the one object they both change.
        auto take = [&](int t) {
            for (int i = 0; i < 200; ++i)
                names[t] << helper.uniqueFolderName("Batch", dir.path());
        };
        std::thread first(take, 0);
        std::thread second(take, 1);
        // Both threads must end before the lists are read, and a std::thread destroyed while still
        // joinable ends the program.
        first.join();
        second.join();
        QStringList all = names[0] + names[1];
        QCOMPARE(all.size(), 400);
        all.removeDuplicates();
        QCOMPARE(all.size(), 400);
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCreateHelper)
#include "tst_createhelper.moc"
