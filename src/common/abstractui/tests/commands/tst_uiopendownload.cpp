/*
 * Runs the functions that open or show a download's files, and checks two converters of loosely
 * typed input: tracker texts and id lists. An opening test puts a record into keepers under an id,
 * installs a recording opener as the shared QtAbstractFileOpener instance, calls the function and
 * compares the recorded call strings. The instance is shared state, so a test takes its recorder
 * out again before it compares. The converter tests need no such setup and compare return values
 * directly.
 */
#include "local/downloads/localuidownloadsmanager.h"
#include "manager/opendownloadlocally.h"
#include "manager/uidownloadids.h"
#include "recordingfileopener.h"
#include "uitestkeepers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

namespace {

using UiTestRecords::file;
using UiTestRecords::withFiles;

// Works on its own copy of the entry, so the result can be used inline in a list. Priority 0 is
// how the rows below mark a file as not selected, and the default 10 keeps it selected.
AbstractDownloadFileInfo created(AbstractDownloadFileInfo f, int priority = 10)
{
    f.flags |= AbstractDownloadsUi::FileCreated;
    f.priority = priority;
    return f;
}

// Opens through the given function with a recording opener; the calls made.
QString opened(void (*open)(const QSharedPointer<AbstractDownloadsInfosKeeper>&, qint64, int),
               const AbstractDownloadPersistentInfo& record, int fileIndex, bool urlWorks = true)
{
    UiTestKeepers keepers;
    // The record must be filed under 1, the id that is passed to open below.
    keepers.add(1, record);
    auto opener = QSharedPointer<RecordingFileOpener>::create();
    opener->urlWorks = urlWorks;
    QtAbstractFileOpener::setInstance(opener);
    open(keepers.infos, 1, fileIndex);
    // Taken out before returning, so that later code does not write into this recorder. The local
    // pointer still holds the recorder, which keeps its calls readable below.
    QtAbstractFileOpener::setInstance({});
    // Calls are joined in the order made: a failed opening followed by showing the file reads "url
    // ...|show ...", and no call at all reads as an empty text.
    return opener->calls.join('|');
}

} // namespace

class TstUiOpenDownload : public QObject
{
    Q_OBJECT
private slots:
    void opensTheDownloadsFileOrFolder_data()
    {
        QTest::addColumn<AbstractDownloadPersistentInfo>("record");
        // The index -1 asks for the download as a whole, while 0 and above picks one file of the
        // record.
        QTest::addColumn<int>("fileIndex");
        QTest::addColumn<bool>("urlWorks");
        QTest::addColumn<QString>("calls");
        QTest::newRow("the one file") << withFiles({created(file("a.mkv", 10))}) << -1 << true
                                      << "url file:///downloads/a.mkv";
        // Priorities 0, 10 and 0 leave d/b as the single selected file, so it is opened itself and
        // not its folder d.
        QTest::newRow("the one selected file of three")
            << withFiles({created(file("d/a", 10), 0), created(file("d/b", 10)), created(file("c", 10), 0)}) << -1
            << true << "url file:///downloads/d/b";
        // The unselected c lies outside top. If it counted, the common folder would be /downloads
        // and not /downloads/top.
        QTest::newRow("two selected files: their top folder")
            << withFiles({created(file("top/a", 10)), created(file("top/b", 10)), created(file("c", 10), 0)}) << -1
            << true << "url file:///downloads/top";
        QTest::newRow("no files: the destination folder") << withFiles({}) << -1 << true << "url file:///downloads";
        // The entry lacks the FileCreated flag. The empty text means that nothing is called, not
        // even for the destination folder.
        QTest::newRow("a file not created yet") << withFiles({file("a.mkv", 10)}) << -1 << true << "";
        QTest::newRow("a file by index") << withFiles({created(file("a", 1)), created(file("b", 1))}) << 1 << true
                                         << "url file:///downloads/b";
        // Two files have the indexes 0 and 1, so 2 is the first one past the end.
        QTest::newRow("an index outside the files") << withFiles({created(file("a", 1)), created(file("b", 1))}) << 2
                                                    << true << "";
        // Then the folder, which does not exist either.
        QTest::newRow("no application, no folder") << withFiles({created(file("a.mkv", 10))}) << -1 << false
                                                   << "url file:///downloads/a.mkv";
    }
    void opensTheDownloadsFileOrFolder()
    {
        QFETCH(AbstractDownloadPersistentInfo, record);
        QFETCH(int, fileIndex);
        QFETCH(bool, urlWorks);
        QFETCH(QString, calls);
        QCOMPARE(opened(&openDownloadFileLocally, record, fileIndex, urlWorks), calls);
    }

    // Uses a real folder, because the expected call depends on what is on disk: an existing path
    // is shown selected in its parent, and a missing file falls back to opening its folder.
    void showsAnExistingFileSelected()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("top")));
        QFile f(dir.filePath("top/a"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Both entries are flagged as created but only top/a was written, so top/b plays the file
        // that has gone since.
        auto record = withFiles({created(file("top/a", 1)), created(file("top/b", 1))});
        record.destination.path = dir.path();
        QCOMPARE(opened(&openDownloadFolderLocally, record, 0), "show " + dir.filePath("top/a"));
        // With -1 both files count, and their common folder top is what gets shown.
        QCOMPARE(opened(&openDownloadFolderLocally, record, -1), "show " + dir.filePath("top"));
        // A file that is gone: its folder.
        QCOMPARE(opened(&openDownloadFolderLocally, record, 1), "open " + dir.filePath("top"));
        // Opening that fails shows the file in the existing folder.
        QCOMPARE(opened(&openDownloadFileLocally, record, 0, false),
                 "url file://" + dir.filePath("top/a") + "|show " + dir.filePath("top/a"));
    }

    // A parent whose children are internal parts has no file of its own to show here, so the call
    // must end up at a child. The recorder is installed by hand because opened() files just one
    // record.
    void aDownloadOfPartsShowsItsFirstChild()
    {
        QTemporaryDir dir;
        UiTestKeepers keepers;
        auto parent = withFiles({file("video.mp4", 10)});
        parent.flags |= AbstractDownloadPersistentInfo::FlagChildrenAreInternalParts |
                        AbstractDownloadPersistentInfo::FlagPerFileCompletion;
        // The order matters: 7 is tried first and has no record, so the search has to go on to 2.
        parent.rarelySet.edit().childrenDownloadsIds = {7, 2};
        auto child = withFiles({created(file("part.video", 10))});
        child.destination.path = dir.path();
        keepers.add(1, parent);
        keepers.add(2, child);
        auto opener = QSharedPointer<RecordingFileOpener>::create();
        QtAbstractFileOpener::setInstance(opener);
        openDownloadFolderLocally(keepers.infos, 1, -1); // child 7 has no record
        openDownloadFolderLocally(keepers.infos, 99, -1); // no record: nothing
        QtAbstractFileOpener::setInstance({});
        // One call in total proves both points: the first request reached child 2's folder, since
        // part.video was not written, and the request for id 99 added nothing.
        QCOMPARE(opener->calls, QStringList{"open " + dir.path()});
    }

    void trackersOfAddTrackers_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QStringList>("trackers");
        QTest::newRow("lines with CR/LF, an empty line and blanks")
            << QVariant("udp://a.example:80/announce\r\n\r\n  http://b.example/announce  \r\n")
            << QStringList{"udp://a.example:80/announce", "http://b.example/announce"};
        QTest::newRow("a list") << QVariant(QStringList{" udp://a ", "", "http://b"})
                                << QStringList{"udp://a", "http://b"};
        // QVariant converts a string list with a single entry to a plain string, so this input is
        // split at line breaks just as a text is.
        QTest::newRow("a list of one is a text") << QVariant(QStringList{"udp://a\nudp://b"})
                                                 << QStringList{"udp://a", "udp://b"};
        QTest::newRow("blanks only") << QVariant(" \r\n \n") << QStringList{};
        // A map does not convert to a string, so the result is an empty list.
        QTest::newRow("not a text") << QVariant(QVariantMap{{"k", 1}}) << QStringList{};
    }
    void trackersOfAddTrackers()
    {
        QFETCH(QVariant, data);
        QFETCH(QStringList, trackers);
        QCOMPARE(LocalUiDownloadsManager::trackersFromCommandData(data), trackers);
    }

    // Numbers from QML may arrive as doubles or strings. Whole values are kept in order (7.0 gives
    // 7, "12" gives 12). Dropped are the text "x", the fraction 2.5, the invalid value, the bool,
    // the nested list, infinity and 1e300, which is beyond the range of qint64. The entry 1 << 40
    // needs more than 32 bits and must survive uncut.
    void idsOfListsFromQml()
    {
        const QVariantList ids{5, qint64(1) << 40, 7.0, QString("12"), QString("x"), 2.5, QVariant(), true,
                               QVariantList{1}, std::numeric_limits<double>::infinity(), 1e300};
        QCOMPARE(downloadIdsFromVariantList(ids), (QList<qint64>{5, qint64(1) << 40, 7, 12}));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it or the
// meta-object code would not be linked.
QTEST_GUILESS_MAIN(TstUiOpenDownload)
#include "tst_uiopendownload.moc"
