/*
 * Tests, without a GUI, helpers of the download code: natural string order, record comparators,
 * server lookup, connection counts, the file tree, blob URLs, resolution labels and the request
 * queue. Small builders turn lists of paths into records, TreeGen::generate makes trees of them,
 * and shape() prints a tree as one string, so structure and order are checked in a single
 * comparison. Table-driven tests take their rows from the slot of the same name ending in _data.
 * The test class has no fields, so each test builds its own data and none needs another to run
 * first.
 */
#include "inet/qt/download/abstractdownloadfileinfotreegenerator.h"
#include "inet/qt/download/abstractdownloadspersistentinfocompfunction.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "inet/qt/download/qtconnectionsmap.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "inet/qt/download/videoresolutionlabel.h"
#include "qt/misc/naturalcompare.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <set>

namespace {

using Info = AbstractDownloadPersistentInfo;
using TreeGen = AbstractDownloadFileInfoTreeGenerator;
using TreePtr = TreeGen::TreePtr;

// Brace lists fill these fields by position: {"q/a", 100, 40, 0} is path, size, bytes done,
// priority. Reordering the fields would change the test data without a compile error. A size of -1
// stands for unknown, a priority of 0 for an unselected file.
struct FileShape
{
    QString path;
    qint64 size = 100;
    qint64 done = 0;
    int priority = 10;
};

// Keeps the order of the shapes, since tree leaves refer to files by their position in info.files.
Info filesRecord(const QList<FileShape>& shapes)
{
    Info info;
    for (const FileShape& shape : shapes) {
        AbstractDownloadFileInfo f;
        f.path = shape.path;
        f.size = shape.size;
        f.priority = shape.priority;
        // The bytes done become one section starting at 0. A file with nothing done gets no
        // section at all.
        if (shape.done > 0)
            f.sections.append({0, shape.done, shape.done});
        info.files.append(f);
    }
    return info;
}

// "a(1) b(1 2)": folders with their children in order, leaves by name.
QString shape(const TreePtr& node)
{
    // The name of the node passed in is not printed, so a root without children gives an empty
    // string. A folder without children would look like a file here.
    QStringList parts;
    for (const TreePtr& child : node->children()) {
        if (child->children().empty())
            parts << child->value().name;
        else
            parts << child->value().name + "(" + shape(child) + ")";
    }
    return parts.join(' ');
}

// Returns the first match in child order, or null if there is none. The node itself must not be
// null, so in nested calls the inner name has to exist.
TreePtr childNamed(const TreePtr& node, const QString& name)
{
    for (const TreePtr& child : node->children()) {
        if (child->value().name == name)
            return child;
    }
    return nullptr;
}

Info titled(const QString& title)
{
    Info info;
    info.title = title;
    return info;
}

// The record itself carries no size, so the size comparators have to get it from the file list.
Info sized(qint64 size)
{
    return filesRecord({{"f", size}});
}

} // namespace

class TestDownloadCoreHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before naturalOrder(), then runs that test once for each row. The
    // expected value is the exact result, -1, 0 or 1, not just its sign.
    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers by value") << "file2" << "file10" << -1;
        QTest::newRow("numbers by value, swapped") << "file10" << "file2" << 1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("empty last") << "a" << "" << 1;
        QTest::newRow("prefix first") << "file" << "file1" << -1;
        QTest::newRow("digit before letter") << "x9" << "xa" << -1;
        QTest::newRow("letter after digit") << "xa" << "x9" << 1;
        // By character code the dot (0x2E) would come before '1' (0x31), so this row needs the
        // rule that digits go first.
        QTest::newRow("digit before dot") << "a1" << "a." << -1;
        QTest::newRow("leading zeros do not count") << "a01" << "a1" << 0;
        // 001 and 1 are equal in value, so the comparison goes on behind the digits and b against
        // c decides.
        QTest::newRow("leading zeros, then text") << "a001b" << "a1c" << -1;
        QTest::newRow("only zeros equal zero") << "v000" << "v0" << 0;
        // A and a differ only in case, and that settles it at the first letter. If case were just
        // a tie-breaker at the end, "bz" against "bc" would give 1.
        QTest::newRow("case decides at once") << "Abz" << "abc" << -1;
        QTest::newRow("lower after upper") << "abc" << "ABC" << 1;
        // By character code 'B' (0x42) would come before 'a' (0x61); comparing the lower-case
        // forms puts a before b.
        QTest::newRow("letters by lower-case form") << "apple" << "Banana" << -1;
        QTest::newRow("b after A") << "b" << "A" << 1;
        QTest::newRow("versions") << "1.10" << "1.9" << 1;
        // Runs longer than a 64-bit number holds still compare by value.
        QTest::newRow("20 digits vs 25 digits") << "n" + QString(20, '9') << "n1" + QString(24, '0') << -1;
        // The right side is larger digit by digit, 9 against 1, but the left number has 25 digits
        // and the right one 20, so the length of the run has to decide first.
        QTest::newRow("25 digits vs 20 digits") << "n1" + QString(24, '0') << "n" + QString(20, '9') << 1;
        // With equal lengths the first differing digit decides, here only the 25th. A conversion
        // to floating point would lose it.
        QTest::newRow("25 digits, last differs") << QString(24, '7') + "1" << QString(24, '7') + "2" << -1;
        QTest::newRow("25 digits equal with zeros") << "0" + QString(25, '5') + "x" << QString(25, '5') + "x" << 0;
        // Values that wrap an unchecked 64-bit sum (2^64 and 2^64 + 1).
        QTest::newRow("past 2^64") << "18446744073709551617" << "18446744073709551616" << 1;
        // A wrapped sum would turn 2^64 into 0 and place it before 5.
        QTest::newRow("2^64 after a small number") << "18446744073709551616" << "5" << 1;
        // Digits of other scripts count by their value.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("p\u0662") << "p10" << -1;
    }

    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(naturalCompare(a, b, true), expected);
        // Swapping the arguments must flip the sign, or sorting by this function would have no
        // consistent order. A result of 0 stays 0.
        QCOMPARE(naturalCompare(b, a, true), -expected);
    }

    void naturalOrderCaseSensitive()
    {
        QCOMPARE(naturalCompare(u"b", u"A", false), 1);
        // With false, plain character order holds and B comes before a. With true, the lower-case
        // forms would put a first and the result would be 1.
        QCOMPARE(naturalCompare(u"B", u"a", false), -1);
        QCOMPARE(naturalCompare(u"a10", u"A9", false), 1);
    }

    void recordComparators()
    {
        // Builds a comparator from a sort key and a direction, where 0 is ascending and 1
        // descending.
        auto less = [](AbstractDownloadPersistentInfoSortBy key, int order) {
            return abstractDownloadsPeristentInfoCompFunction({key, order});
        };
        const auto byTitle = less(AdpiSortByTitle, 0);
        QVERIFY(byTitle(titled("file2"), titled("file10")));
        QVERIFY(!byTitle(titled("file10"), titled("file2")));
        QVERIFY(byTitle(titled("A"), titled("b")));
        QVERIFY(!byTitle(titled("b"), titled("A")));
        // Without a title the first file's path stands for it.
        QVERIFY(byTitle(filesRecord({{"clip9.mp4"}}), titled("clip10")));
        QVERIFY(less(AdpiSortByTitle, 1)(titled("file10"), titled("file2")));

        const auto bySize = less(AdpiSortBySize, 0);
        const auto bySizeDesc = less(AdpiSortBySize, 1);
        // An unknown size of -1 takes part as a plain number: it comes first in ascending order
        // and last in descending order.
        QList<Info> records{sized(50), sized(-1), sized(10)};
        std::sort(records.begin(), records.end(), bySize);
        QCOMPARE(records.first().files.first().size, qint64(-1));
        QCOMPARE(records.last().files.first().size, qint64(50));
        std::sort(records.begin(), records.end(), bySizeDesc);
        QCOMPARE(records.first().files.first().size, qint64(50));
        QCOMPARE(records.last().files.first().size, qint64(-1));
        // std::sort needs a strict order, so equal records must give false both ways. A descending
        // comparator made by negating the ascending one would return true here and break that
        // rule.
        QVERIFY(!bySize(sized(10), sized(10)) && !bySizeDesc(sized(10), sized(10)));

        Info early, late, never;
        early.creationTime = QDateTime::fromSecsSinceEpoch(1000);
        late.creationTime = QDateTime::fromSecsSinceEpoch(2000);
        const auto byCreation = less(AdpiSortByCreationTime, 0);
        QVERIFY(byCreation(early, late) && !byCreation(late, early));
        // A record without a creation time sorts before any dated one here, and two such records
        // count as equal.
        QVERIFY(byCreation(never, early) && !byCreation(never, never));

        Info unplaced, placed;
        placed.order = 3;
        // A record whose order was not set comes before one placed at 3.
        QVERIFY(less(AdpiSortByOrder, 0)(unplaced, placed));
        QVERIFY(less(AdpiSortByOrder, 1)(placed, unplaced));

        // These keys have no comparator: the result tests false in both directions, so it has to
        // be checked before it is called or given to a sort.
        for (int order : {0, 1}) {
            QVERIFY(!less(AdpiSortById, order));
            QVERIFY(!less(AdpiSortByStatus, order));
            QVERIFY(!less(AbstractDownloadPersistentInfoSortBy(0), order));
        }
    }

    void serverOfUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // The expected host is lower case, because hosts that differ only in case must count as
        // one server.
        QTest::newRow("HTTPS without port") << "HTTPS://Example.COM/a" << "example.com" << 443;
        QTest::newRow("http") << "http://h/x" << "h" << 80;
        QTest::newRow("ftp") << "ftp://files.h/x" << "files.h" << 21;
        QTest::newRow("explicit port stays") << "https://h:8080/" << "h" << 8080;
        QTest::newRow("explicit port of another scheme") << "sftp://h:8080/" << "h" << 8080;
        // No default port is supplied for this scheme, so the port stays -1 unless the URL names
        // one, as in the row with 8080.
        QTest::newRow("other scheme") << "sftp://h/x" << "h" << -1;
        // %41 is the letter A, so the host has to be decoded and then lower-cased to match.
        QTest::newRow("percent-encoded host") << "http://ex%41mple.com/" << "example.com" << 80;
    }

    void serverOfUrl()
    {
        QFETCH(QString, url);
        const QtHostAndPort server = serverFromUrl(QUrl(url));
        // QTEST compares with the value of the named column in the current row, so that column
        // needs no QFETCH.
        QTEST(server.host, "host");
        QTEST(server.port, "port");
    }

    void connectionCounts()
    {
        const QtHostAndPort s("h", 80), t("t", 21);
        // Counts may be negative. Adding 2 to -2 gives 0, and an entry that reaches 0 is removed
        // instead of kept.
        QtConnectionsMap target{{s, -2}};
        applyConnectionsDelta(target, {{s, 2}}, true);
        QVERIFY(target.isEmpty());
        // Each download's map empties at the end of its run: its storage goes too.
        QCOMPARE(target.capacity(), 0);
        // A delta of 0 for an unknown server must neither add an entry nor allocate storage.
        applyConnectionsDelta(target, {{s, 0}}, true);
        QVERIFY(!target.contains(s));
        QCOMPARE(target.capacity(), 0);
        applyConnectionsDelta(target, {{s, 3}, {t, 1}}, true);
        applyConnectionsDelta(target, {{t, 1}}, false);
        QCOMPARE(target, (QtConnectionsMap{{s, 3}}));
        QCOMPARE(sumOfConnections({{s, 2}, {t, 3}}), 5);
        QCOMPARE(sumOfConnections({}), 0);
        // The walks stop at the last entry, not at the end: deltas over
        // several of the hash's spans, some entries emptied midway, none missed.
        QtConnectionsMap many, half;
        // The counts cycle through 1, 2, 3, so 300 entries sum to 100 * 6 = 600. The odd indexes
        // also go into half, which gets 150 entries with a sum of 300.
        for (int i = 0; i < 300; ++i) {
            many.insert(QtHostAndPort(QString::number(i), 80), i % 3 + 1);
            if (i % 2)
                half.insert(QtHostAndPort(QString::number(i), 80), i % 3 + 1);
        }
        QCOMPARE(sumOfConnections(many), 600);
        QtConnectionsMap sum{{s, 1}};
        applyConnectionsDelta(sum, many, true);
        // The 300 servers have numeric names, so none merges with "h" and the map holds 301
        // entries. Taking half away brings 150 of them to 0 and leaves 151.
        QCOMPARE(sum.size(), 301);
        applyConnectionsDelta(sum, half, false);
        QCOMPARE(sum.size(), 151);
        QCOMPARE(sumOfConnections(sum), 1 + 600 - sumOfConnections(half));
        // The odd entries are already gone, so subtracting many makes them anew with negative
        // counts while the even ones drop to 0. Adding half then cancels the negative ones, and
        // only the first entry remains.
        applyConnectionsDelta(sum, many, false);
        applyConnectionsDelta(sum, half, true);
        QCOMPARE(sum, (QtConnectionsMap{{s, 1}}));
    }

    void treeOfFiles()
    {
        // The files are given out of order on purpose: children come out sorted by name, while
        // fileIndex still names the position in the record, such as 1 for "a/1". Folders have -1.
        const Info info = filesRecord({{"b/2"}, {"a/1"}, {"b/1"}});
        const TreePtr root = TreeGen::generate(info);
        QCOMPARE(shape(root), QStringLiteral("a(1) b(1 2)"));
        QCOMPARE(childNamed(childNamed(root, "a"), "1")->value().fileIndex, 1);
        QCOMPARE(childNamed(childNamed(root, "b"), "2")->value().fileIndex, 0);
        QCOMPARE(childNamed(root, "a")->value().fileIndex, -1);
        QCOMPARE(root->value().size, qint64(300));
        QCOMPARE(childNamed(root, "b")->parent(), root);

        const TreePtr empty = TreeGen::generate(Info());
        QVERIFY(empty->children().empty());
        QCOMPARE(empty->value(), TreeGen::TreeItem());
        QList<int> none;
        // The root of an empty record has no children either, yet it must not be taken for a file
        // leaf.
        TreeGen::fileIndexes(empty, false, none);
        QVERIFY(none.isEmpty());
    }

    // Paths as servers, torrents and peers write them.
    void treeOfOddPaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backslashes share folders") << QStringList{"d\\x", "d/y", "d\\e/z"} << "d(e(z) x y)";
        // Empty path parts are skipped, so all five spellings lead into the same folders a and
        // a/b, and "a//b/3/" is still a file named 3.
        QTest::newRow("doubled and leading separators") << QStringList{"/a//b/1", "a/a", "a/b//2", "a//b/3/"} << "a(a b(1 2 3))";
        // A file and a folder may share a name. They must stay two nodes, or the file would lose
        // its leaf.
        QTest::newRow("file and folder of one name") << QStringList{"a/1", "a"} << "a a(1)";
        QTest::newRow("mixed in one path") << QStringList{"x\\y/z", "x/y\\w"} << "x(y(w z))";
    }

    void treeOfOddPaths()
    {
        QFETCH(QStringList, paths);
        QList<FileShape> shapes;
        for (const QString& path : paths)
            shapes.append({path});
        const TreePtr root = TreeGen::generate(filesRecord(shapes));
        QTEST(shape(root), "expected");
        QList<int> indexes;
        TreeGen::fileIndexes(root, false, indexes);
        // Leaves come in tree order, so the indexes are sorted first. They must then read 0, 1, 2
        // and so on, which rules out lost and repeated files.
        std::sort(indexes.begin(), indexes.end());
        QCOMPARE(indexes.size(), paths.size()); // every file has one leaf
        for (int i = 0; i < indexes.size(); ++i)
            QCOMPARE(indexes[i], i);
    }

    void treeSums()
    {
        const Info info = filesRecord({
            {"p/a", 100, 50, 10}, {"p/b", 200, 20, 20}, // different priorities
            {"q/a", 100, 40, 0},  {"q/b", 300, 30, 10}, // one unselected
            {"r/a", -1, 5, 10},   {"r/b", 10, 10, 10},  // one undetermined size
        });
        const TreePtr root = TreeGen::generate(info);
        const auto& p = childNamed(root, "p")->value();
        // A folder whose files differ in priority shows -1; with equal priorities it shows the
        // shared value, as r does below.
        QCOMPARE(p.priority, -1);
        QVERIFY(!p.hasUnselected);
        QCOMPARE(p.size, qint64(300));
        QCOMPARE(p.bytesDownloaded, qint64(70));

        const auto& q = childNamed(root, "q")->value();
        QCOMPARE(q.priority, -1);
        QVERIFY(q.hasUnselected);
        QCOMPARE(q.size, qint64(400));
        QCOMPARE(q.selectedSize, qint64(300));
        QCOMPARE(q.bytesDownloaded, qint64(70));
        QCOMPARE(q.selectedBytesDownloaded, qint64(30));
        // Progress counts selected files only: 30 of 300 bytes is 10 %. With all files it would be
        // 70 of 400, or 17 %.
        QCOMPARE(q.progress(), 10);

        const auto& r = childNamed(root, "r")->value();
        // One unknown size makes the whole sum unknown. Plain addition would give -1 + 10 = 9.
        QCOMPARE(r.size, qint64(-1));
        QCOMPARE(r.selectedSize, qint64(-1));
        QCOMPARE(r.priority, 10);
        // Without a known total there is no percentage, although 15 bytes are done.
        QCOMPARE(r.progress(), 0);

        const auto& top = root->value();
        QVERIFY(top.hasUnselected); // from a grandchild
        QCOMPARE(top.size, qint64(-1));
        // Bytes done are still summed when a size is unknown: 70 + 70 + 15.
        QCOMPARE(top.bytesDownloaded, qint64(155));

        QList<int> unselected;
        // With true, only the indexes of unselected files are collected; here that is "q/a", the
        // third file.
        TreeGen::fileIndexes(root, true, unselected);
        QCOMPARE(unselected, QList<int>{2});

        // An unselected first child adds nothing to the selected sums.
        const TreePtr firstOff = TreeGen::generate(filesRecord({{"a", 100, 10, 0}, {"b", 50, 5, 10}}));
        QCOMPARE(firstOff->value().selectedSize, qint64(50));
        QCOMPARE(firstOff->value().selectedBytesDownloaded, qint64(5));
    }

    // The folder d sorts by its summed values: size 500 + 600 = 1100 and progress 700 / 1100 = 63
    // %. The expected strings also show that the order applies inside d, not just at the top
    // level.
    void treeSort_data()
    {
        QTest::addColumn<int>("sortBy");
        QTest::addColumn<QString>("ascending");
        QTest::addColumn<QString>("descending");
        // Files: x (unknown size, 30), f1 (75 %, unselected), d (63 %, priority
        // -1) with f10 (20 %, 10) and f2 (100 %, 20).
        QTest::newRow("name") << int(TreeGen::SortByName) << "d(f2 f10) f1 x" << "x f1 d(f10 f2)";
        QTest::newRow("size") << int(TreeGen::SortBySize) << "x f1 d(f10 f2)" << "d(f2 f10) f1 x";
        QTest::newRow("progress") << int(TreeGen::SortByProgress) << "x d(f10 f2) f1" << "f1 d(f2 f10) x";
        QTest::newRow("priority") << int(TreeGen::SortByPriority) << "d(f10 f2) f1 x" << "x f1 d(f2 f10)";
    }

    void treeSort()
    {
        QFETCH(int, sortBy);
        const Info info = filesRecord({
            {"x", -1, 0, 30},
            {"d/f10", 500, 100, 10},
            {"d/f2", 600, 600, 20},
            {"f1", 200, 150, 0},
        });
        const TreePtr root = TreeGen::generate(info);
        // Sorts the tree in place. The descending pass therefore starts from the ascending result
        // and must not depend on the order generate() made.
        TreeGen::sort(root, TreeGen::SortBy(sortBy), Qt::AscendingOrder);
        QTEST(shape(root), "ascending");
        TreeGen::sort(root, TreeGen::SortBy(sortBy), Qt::DescendingOrder);
        QTEST(shape(root), "descending");
    }

    void treeFilter()
    {
        const Info info = filesRecord({{"music/rock/song.mp3"}, {"music/rock/cover.jpg"}, {"music/jazz/take.mp3"},
                                       {"readme.txt"}});
        const TreePtr root = TreeGen::generate(info);
        const TreePtr music = childNamed(root, "music");
        const TreePtr rock = childNamed(music, "rock");

        // Maps each copied node to the node it was made from, so that a filtered tree can be
        // traced back to the full one.
        TreeGen::Copies copies;
        // Letter case is ignored. Only the matching file and the folders leading to it are copied,
        // the root included.
        const TreePtr found = TreeGen::filter(root, "COVER", copies);
        QVERIFY(found && found != root);
        QCOMPARE(shape(found), QStringLiteral("music(rock(cover.jpg))"));
        QCOMPARE(copies.value(found), root);
        const TreePtr musicCopy = found->children().front();
        QCOMPARE(copies.value(musicCopy), music);
        QCOMPARE(copies.value(musicCopy->children().front()), rock);
        // The copy shows one file, but its size is still that of all three in the folder, 300, not
        // 100.
        QCOMPARE(musicCopy->value().size, music->value().size); // keeps the summed values
        QCOMPARE(musicCopy->parent(), found);
        // The original tree is untouched.
        QCOMPARE(shape(root), QStringLiteral("music(jazz(take.mp3) rock(cover.jpg song.mp3)) readme.txt"));
        QCOMPARE(rock->parent(), music);

        // A matching folder comes with all its contents.
        copies.clear();
        const TreePtr folder = TreeGen::filter(root, "roc", copies);
        QCOMPARE(shape(folder), QStringLiteral("music(rock(cover.jpg song.mp3))"));
        QCOMPARE(copies.value(folder->children().front()), music);

        // Emptied again so that the isEmpty() check below speaks for this call alone.
        copies.clear();
        QVERIFY(!TreeGen::filter(root, "nothing", copies));
        QVERIFY(copies.isEmpty());
        // When nothing is filtered out, the original node itself comes back instead of a copy.
        QCOMPARE(TreeGen::filter(root, "", copies), root);
        QCOMPARE(TreeGen::filter(rock, "o", copies), rock); // every child matches
        QVERIFY(!TreeGen::filter(nullptr, "x", copies));
    }

    void treeShapeAndUpdate()
    {
        const Info before = filesRecord({{"a/x", 100, 0}, {"a/y", 100, 0}, {"b/z", 50, 0}});
        Info renamed = before;
        renamed.files[0].path = "a/x2";
        Info moved = before;
        moved.files[0].path = "b/x";
        Info fewer = before;
        fewer.files.removeLast();
        // A new file name keeps the tree's shape; a different folder or a different number of
        // files does not.
        QVERIFY(TreeGen::isSameTree(before, renamed));
        QVERIFY(!TreeGen::isSameTree(before, moved));
        QVERIFY(!TreeGen::isSameTree(before, fewer));
        QVERIFY(TreeGen::isSameTree(Info(), Info()));
        Info mixed = before;
        mixed.files[0].path = "a\\x/f"; // in folder "a\x", not "a"
        Info mixedMoved = mixed;
        // The first folder "a" and the file name "f" stay the same, and only the folder behind the
        // backslash changes. Splitting at '/' alone or looking at the first folder alone is not
        // enough.
        mixedMoved.files[0].path = "a\\y/f";
        QVERIFY(!TreeGen::isSameTree(mixed, mixedMoved));

        const TreePtr root = TreeGen::generate(before);
        // Node addresses are collected before and after the update, to show that it changes values
        // in place and pointers held to nodes stay good.
        std::set<const void*> nodes;
        root->forEach([&nodes](const TreeGen::Tree& n) { nodes.insert(&n); });

        Info progressed = renamed;
        progressed.files[0].sections.append({0, 100, 100});
        progressed.files[1].priority = 0;
        // The third number is what counts as downloaded: 25 of this section's 50 bytes. The root
        // total below is therefore 100 + 25 = 125.
        progressed.files[2].sections.append({0, 50, 25});
        TreeGen::update(root, progressed);

        std::set<const void*> after;
        root->forEach([&after](const TreeGen::Tree& n) { after.insert(&n); });
        QCOMPARE(after, nodes); // no node made or lost
        const auto& a = childNamed(root, "a")->value();
        QVERIFY(childNamed(childNamed(root, "a"), "x2"));
        QCOMPARE(a.bytesDownloaded, qint64(100));
        QCOMPARE(a.selectedSize, qint64(100));
        // The files in a now have priorities 10 and 0, hence the mixed value -1, and the selected
        // size is that of x2 alone.
        QCOMPARE(a.priority, -1);
        QVERIFY(a.hasUnselected);
        QCOMPARE(root->value().bytesDownloaded, qint64(125));

        // A leaf whose file is gone keeps its values.
        TreeGen::update(root, fewer);
        QCOMPARE(childNamed(childNamed(root, "b"), "z")->value().bytesDownloaded, qint64(25));
    }

    void blobUrls()
    {
        ShortBlobUrlsManager manager;
        const QString first = manager.makeBlobUrl("", "one", "application/x-bittorrent");
        const QString second = manager.makeBlobUrl("", "two", "text/plain");
        // Without a name, the URL holds the time in seconds since the epoch and then a number that
        // differs between URLs, even when both are made within the same second.
        const QRegularExpression bare("^blob:(\\d+)/(\\d+)$");
        const auto m1 = bare.match(first);
        const auto m2 = bare.match(second);
        QVERIFY2(m1.hasMatch(), qPrintable(first));
        QVERIFY2(m2.hasMatch(), qPrintable(second));
        QVERIFY(first != second);
        QVERIFY(m1.captured(2) != m2.captured(2));
        QVERIFY(qAbs(m1.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);

        const QString named = manager.makeBlobUrl(QString::fromUtf8("my f\u00e9le/x.torrent"), "three", "m");
        // A given name takes the place of the time. Its own slash becomes %2F, so the slash before
        // the number stays the only one, and the accented letter is encoded as its two UTF-8
        // bytes.
        QVERIFY2(named.startsWith("blob:my%20f%C3%A9le%2Fx.torrent/"), qPrintable(named));
        QCOMPARE(manager.makeBlobUrl("a-b_c.~d", {}, {}).section('/', 0, 0), QStringLiteral("blob:a-b_c.~d"));

        ShortBlobUrlsManager::Entry entry;
        // Entries are found by the complete URL that makeBlobUrl() returned. For an unknown or
        // removed URL, entry() returns false.
        QVERIFY(manager.entry(second, entry));
        QCOMPARE(entry.data, QByteArray("two"));
        QCOMPARE(entry.mimeType, QStringLiteral("text/plain"));
        QVERIFY(!manager.entry("blob:0/99", entry));
        QVERIFY(manager.removeEntry(second));
        QVERIFY(!manager.entry(second, entry));
    }

    void resolutionLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("label");
        QTest::newRow("720p") << 1280 << 720 << "720p";
        // Cropped black bars reduce the height but not the width, so 1280 still gives 720p where
        // the height alone would give 536p.
        QTest::newRow("letterboxed 720p") << 1280 << 536 << "720p";
        QTest::newRow("letterboxed 1080p") << 1920 << 800 << "1080p";
        QTest::newRow("letterboxed 4K") << 3840 << 1600 << "4K";
        QTest::newRow("8K") << 7680 << 4320 << "8K";
        QTest::newRow("5K") << 5120 << 2880 << "5K";
        QTest::newRow("16K") << 15360 << 8640 << "16K";
        QTest::newRow("below every width") << 640 << 360 << "360p";
        // A width of 1080 matches no wide format, so the height is used as it is.
        QTest::newRow("portrait keeps its height") << 1080 << 1920 << "1920p";
        QTest::newRow("height 0") << 100 << 0 << "";
        // A height that is not positive gives an empty label, even if the width alone would be
        // enough to choose one.
        QTest::newRow("negative height") << 1920 << -1 << "";
    }

    void resolutionLabels()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QTEST(videoResolutionLabel(width, height), "label");
    }

    void requestsQueue()
    {
        AbstractNewDownloadsRequestsKeeper keeper;
        // The spy records only signals sent after it is connected, so it has to exist before the
        // first addRequest().
        QSignalSpy added(&keeper, &AbstractNewDownloadsRequestsKeeper::newRequest);
        QVERIFY(!keeper.hasRequests());
        for (qint64 id : {7, 3, 7}) {
            AbstractNewDownloadsRequestJob job;
            job.id = id;
            job.request.downloads.append(QSharedPointer<Info>::create(titled(QString::number(id))));
            keeper.addRequest(job);
        }
        QCOMPARE(added.count(), 3);
        QVERIFY(keeper.hasRequests());
        // Requests come out in the order they were added, not by id, and each call removes the one
        // it returns.
        QCOMPARE(keeper.nextRequest().id, 7);
        QCOMPARE(keeper.nextRequest().id, 3);
        const auto last = keeper.nextRequest();
        QCOMPARE(last.id, 7); // a repeated id is kept
        QCOMPARE(last.request.downloads.first()->title, QStringLiteral("7"));
        QVERIFY(!keeper.hasRequests());

        // An empty queue gives a default job instead of failing. Its id of 0 and its empty
        // download list tell it apart from the jobs added above.
        const auto none = keeper.nextRequest();
        QCOMPARE(none.id, 0);
        QVERIFY(none.request.downloads.isEmpty());
        QVERIFY(none.request.selectedDownloads.isEmpty());
        QCOMPARE(none.request.sourceWebBrowser, -1);
        QCOMPARE(none.request.flags, 0);
        QCOMPARE(none.request.source, 0);
        QCOMPARE(none.request.preferredDownloadType, 0);
        QVERIFY(!keeper.hasRequests());
        // Taking requests out sends no signal, so the count is still that of the three additions.
        QCOMPARE(added.count(), 3);
    }
};

// Supplies a main() with a core application only, so no display is needed. The class is declared
// in a .cpp file, which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDownloadCoreHelpers)
#include "tst_downloadcorehelpers.moc"
