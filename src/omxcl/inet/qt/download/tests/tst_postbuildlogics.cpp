/*
 * Builds fake downloads with the real builder and checks what the post-build logics then do with
 * them: which tag a download gets from its files' extensions, and which folder that tag moves it
 * to. A marked download has its tag held back until the logics are told it was added; an abort
 * drops it, and until then a change of version works the choice out afresh. The remaining tests
 * call the helpers directly, without a builder: expansion of folder macros, cleaning of file paths
 * and the store of tag details. Fixed clocks and temporary folders keep the expected strings the
 * same on any day.
 */
#include "buildingfakes.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/downloadfoldermacros.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/misc/sanitizefilename.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using DownloadPtr = QSharedPointer<AbstractDownload>;
using AccPtr = QSharedPointer<CreatingDownloadAccompanyingInfo>;

// Both ids differ from 0, because 0 is the answer for "no tag" throughout these tests.
constexpr int kVideoTag = 5;
constexpr int kSubtitlesTag = 7;

AbstractDownloadFileInfo postBuildFile(const QString& path, qint64 size)
{
    AbstractDownloadFileInfo file;
    file.path = path;
    file.size = size;
    return file;
}

// The post-build logics over a real builder of fake downloads, with tags for
// mp4 (a folder with a macro) and srt (no folder).
struct PostBuildRig
{
    // The initializers follow the order of the fields below: the logics take the builder, tags,
    // details, macros and tuner, and the spy needs the finished logics. Moving a field can hand an
    // unconstructed pointer to a later one.
    PostBuildRig()
        : tools(QSharedPointer<AbstractDownloadsModulesTools>::create(buildingKeeper({}, {}))),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr)),
          logics(builder, tags, details, macros, tuner),
          tagChanges(&logics, &AbstractPersistentFinalDownloadPostBuildLogics::automaticallyAssignedTagIdChanged)
    {
        // With the day fixed at 5 March 2026, the mp4 folder expands to /tags/video/2026, which
        // the tests compare literally.
        macros->setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); });
        details->setDetails(kVideoTag, {{"m4v", "mp4"}, "/tags/video/%year%"});
        details->setDetails(kSubtitlesTag, {{"srt"}, QString()});
    }

    // Runs one download through the builder and returns it once the build has ended. Ids count up
    // from 1, so lastId + 1 is the id the next call will use. A parentId other than -1 makes the
    // download a child, and mark = false leaves out the new-download mark.
    QSharedPointer<BuildingFakeDownload> build(const QList<AbstractDownloadFileInfo>& files, qint64 parentId = -1,
                                               bool mark = true)
    {
        // The deleter is deleteLater, so the object is destroyed from the event loop and not in
        // the middle of a signal that dropped the last reference.
        auto d = QSharedPointer<BuildingFakeDownload>(new BuildingFakeDownload(++lastId), &QObject::deleteLater);
        d->record.destination.type = DdtFolder;
        d->record.destination.path = "/dl";
        d->record.parentDownloadId = parentId;
        d->queryFiles = files;
        // The mark has to be set before the build starts, since the logics look at it when the
        // build ends.
        if (mark)
            logics.setNewDownloadMark(d->id());
        QSignalSpy finished(builder.data(), &AbstractFinalDownloadBuilder::finished);
        // wait() counts only signals that arrive while it waits, so this relies on the builder
        // reporting the end from the event loop, not from inside build(). A timeout prints a
        // warning and the caller's own checks go on.
        builder->build(d, AccPtr::create());
        if (!finished.wait(5000))
            qWarning() << "build did not finish";
        return d;
    }

    qint64 lastId = 0;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<BuildingRecordingTagsManager> tags = QSharedPointer<BuildingRecordingTagsManager>::create();
    QSharedPointer<DownloadsTagsDetailsKeeper> details = QSharedPointer<DownloadsTagsDetailsKeeper>::create();
    QSharedPointer<DownloadFolderMacros> macros = QSharedPointer<DownloadFolderMacros>::create();
    QSharedPointer<BuildingRecordingInfoTuner> tuner = QSharedPointer<BuildingRecordingInfoTuner>::create();
    // Stays below the objects it is built from and above the spy that listens to it. On
    // destruction the order reverses, so the logics go before their helpers.
    AbstractPersistentFinalDownloadPostBuildLogics logics;
    QSignalSpy tagChanges;
};

// Fills just the two fields that the macro rows vary: the URL for the server and path macros, and
// the files type for the content type macro.
AbstractDownloadPersistentInfo macroRecord(const QString& url, int allFilesType = 0)
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(url);
    info.allFilesType = allFilesType;
    return info;
}

} // namespace

// Each test makes its own rig, macros or keeper, so nothing carries over between them. A slot
// ending in _data supplies the rows for the slot of the same name without that ending.
class TestPostBuildLogics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy and queued connections carry arguments by metatype, so the shared pointer
        // types are registered before any build runs.
        qRegisterMetaType<DownloadPtr>();
        qRegisterMetaType<AccPtr>();
    }

    // The largest extension total decides; the tags manager hears of it only once added.
    void tagOfTheLargestExtensionWithItsFolder()
    {
        PostBuildRig rig;
        // The small srt comes first, so taking the first file's extension would give the wrong
        // tag; 700 MiB of mp4 must beat 50 KiB of srt.
        const auto d = rig.build({postBuildFile("b.srt", 50 * 1024), postBuildFile("a.mp4", 700LL * 1024 * 1024)});
        QCOMPARE(rig.logics.automaticallyAssignedTagId(d->id()), kVideoTag);
        QCOMPARE(d->info().destination.path, QString("/tags/video/2026"));
        QCOMPARE(rig.tagChanges.size(), 1);
        // The signal carries the download id at index 0 and the tag id at index 1.
        QCOMPARE(rig.tagChanges.last().at(1).toInt(), kVideoTag);
        QVERIFY(rig.tags->changes.isEmpty());
        // true means the download was added. That hands the held tag to the tags manager exactly
        // once and removes the entry held for this id.
        rig.logics.onNewDownloadAddedOrAborted(d->id(), true);
        QCOMPARE(rig.tags->changes.size(), 1);
        QCOMPARE(rig.tags->changes[0].ids, QList<qint64>{d->id()});
        QCOMPARE(rig.tags->changes[0].tagId, kVideoTag);
        QVERIFY(rig.tags->changes[0].set);
        QVERIFY(rig.tags->downloadHasTag(d->id(), kVideoTag));
        QVERIFY(!rig.tags->downloadHasTag(d->id(), kSubtitlesTag));
        QVERIFY(!rig.tags->downloadHasTag(d->id() + 1, kVideoTag));
        // The entry is gone.
        QCOMPARE(rig.logics.automaticallyAssignedTagId(d->id()), 0);
    }

    void automaticTagTable_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<int>("tag");
        // mkv has the larger total, 900 against 10, but belongs to no tag, so it is passed over
        // instead of ending the search with 0.
        QTest::newRow("srt when no tag lists the larger") << QStringList{"a.mkv", "b.srt"} << QList<qint64>{900, 10}
                                                          << kSubtitlesTag;
        // Two srt files of 60 make 120 and beat the single mp4 of 100, though neither does so
        // alone.
        QTest::newRow("totals add up") << QStringList{"a.srt", "b.srt", "c.mp4"} << QList<qint64>{60, 60, 100}
                                       << kSubtitlesTag;
        // A size of -1 counts as nothing, so a single byte of srt is enough to win.
        QTest::newRow("unknown size adds nothing") << QStringList{"a.srt", "c.mp4"} << QList<qint64>{1, -1}
                                                   << kSubtitlesTag;
        QTest::newRow("a leading dot is no extension") << QStringList{".mp4"} << QList<qint64>{5} << 0;
        QTest::newRow("extensions keep their case") << QStringList{"A.MP4"} << QList<qint64>{5} << 0;
        QTest::newRow("no files") << QStringList{} << QList<qint64>{} << 0;
    }
    void automaticTagTable()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, tag);
        PostBuildRig rig;
        AbstractDownloadPersistentInfo info;
        // Paths and sizes are read by the same index, so a row needs as many sizes as paths.
        for (int i = 0; i < paths.size(); ++i)
            info.files << postBuildFile(paths[i], sizes[i]);
        QCOMPARE(rig.logics.automaticTagId(info), tag);
    }

    // A download with a parent is still tagged, but its folder stays the one it was given; here
    // that is /dl and not the tag's folder.
    void childGetsTheTagNotTheFolder()
    {
        PostBuildRig rig;
        const auto d = rig.build({postBuildFile("a.mp4", 10)}, 3);
        QCOMPARE(rig.logics.automaticallyAssignedTagId(d->id()), kVideoTag);
        QCOMPARE(d->info().destination.path, QString("/dl"));
        rig.logics.onNewDownloadAddedOrAborted(d->id(), true);
        QCOMPARE(rig.tags->changes.size(), 1);
    }

    void unmarkedAndAbortedDownloadsGetNoTag()
    {
        PostBuildRig rig;
        // Built without a mark and never reported as added: neither the folder nor the tags
        // manager is touched.
        const auto unmarked = rig.build({postBuildFile("a.mp4", 10)}, -1, false);
        QCOMPARE(unmarked->info().destination.path, QString("/dl"));
        const auto aborted = rig.build({postBuildFile("a.mp4", 10)});
        // The abort drops the held tag, so the late "added" for the same id on the next line finds
        // nothing to assign.
        rig.logics.onNewDownloadAddedOrAborted(aborted->id(), false);
        rig.logics.onNewDownloadAddedOrAborted(aborted->id(), true);
        QVERIFY(rig.tags->changes.isEmpty());
        // Already added: tagged as soon as built.
        rig.logics.clearNewDownloadMark(rig.lastId + 1);
        rig.build({postBuildFile("a.mp4", 10)}, -1, false);
        QCOMPARE(rig.tags->changes.size(), 1);
    }

    // Another version: the tuners start from the folder before the tag's, and
    // with no tag left the download goes back to it.
    void versionChangeRetunesFromThePreTagFolder()
    {
        PostBuildRig rig;
        auto selector = QSharedPointer<AbstractDownloadResourceVersionSelector>::create();
        // Made by hand instead of through the rig's build(), because the selector has to be in
        // place before the build for the logics to hear of version changes.
        auto d = QSharedPointer<BuildingFakeDownload>(new BuildingFakeDownload(50), &QObject::deleteLater);
        d->record.destination = {DdtFolder, "/dl", {}};
        d->queryFiles = {postBuildFile("clip.mp4", 1000)};
        d->selector = selector;
        rig.logics.setNewDownloadMark(50);
        QSignalSpy finished(rig.builder.data(), &AbstractFinalDownloadBuilder::finished);
        rig.builder->build(d, AccPtr::create());
        QVERIFY(finished.wait(5000));
        QCOMPARE(d->info().destination.path, QString("/tags/video/2026"));
        // Forgets what the tuner saw during the build, so the count below covers the version
        // change alone.
        rig.tuner->seen.clear();

        // No tag lists m4a, so this version leaves the download without one.
        d->record.files = {postBuildFile("clip.m4a", 100)};
        emit selector->selectedVersionChanged();
        // The checks follow the emit with no turn of the event loop, so the retuning must happen
        // within the signal itself. The tuner must see /dl and not /tags/video/2026, otherwise the
        // old tag's folder would become the new starting point.
        QCOMPARE(rig.tuner->seen.size(), 1);
        QCOMPARE(rig.tuner->seen[0].destination.path, QString("/dl"));
        QCOMPARE(d->info().destination.path, QString("/dl"));
        // First the change to tag 5 from the build, then the change to 0 from this version.
        QCOMPARE(rig.tagChanges.size(), 2);
        QCOMPARE(rig.tagChanges.last().at(0).toLongLong(), 50);
        QCOMPARE(rig.tagChanges.last().at(1).toInt(), 0);

        // A tuner that moves the folder decides where the untagged download goes.
        rig.tuner->change = [](AbstractDownloadPersistentInfo& info) {
            info.destination.path = "/dl/audio";
            return true;
        };
        d->record.files = {postBuildFile("clip.mp4", 1000)};
        emit selector->selectedVersionChanged();
        // The tag's folder wins over the tuner's /dl/audio while a tag applies; the tuner's folder
        // shows once the m4a version returns.
        QCOMPARE(d->info().destination.path, QString("/tags/video/2026"));
        d->record.files = {postBuildFile("clip.m4a", 100)};
        emit selector->selectedVersionChanged();
        QCOMPARE(d->info().destination.path, QString("/dl/audio"));

        // Added: the tag in force is assigned and later versions change nothing.
        rig.logics.onNewDownloadAddedOrAborted(50, true);
        QVERIFY(rig.tags->changes.isEmpty());
        d->record.files = {postBuildFile("clip.mp4", 1000)};
        emit selector->selectedVersionChanged();
        QCOMPARE(d->info().destination.path, QString("/dl/audio"));
    }

    void macros_data()
    {
        QTest::addColumn<QString>("folderTemplate");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("allFilesType");
        QTest::addColumn<QString>("expected");
        // Month and day take two digits: March gives 03 and the 5th gives 05.
        QTest::newRow("year and month") << "D:\\%year%\\%month%" << "http://h/f" << 0 << "D:\\2026\\03";
        QTest::newRow("day and date") << "%day%-%date%" << "http://h/f" << 0 << "05-2026-03-05";
        // The host is put in lower case and its port left out.
        QTest::newRow("server") << "/d/%server%" << "http://Ex.COM:8080/a/f" << 0 << "/d/ex.com";
        QTest::newRow("empty host") << "/d/%server%" << "file:///a/f" << 0 << "/d/unknown_host";
        QTest::newRow("content type 0") << "/d/%content_type%" << "http://h/f" << 0 << "/d/Miscellaneous";
        QTest::newRow("content type 2") << "/d/%content_type%" << "http://h/f" << 2 << "/d/Videos";
        // The file name is dropped from the URL path. The separator before the macro gives way to
        // the path's own slash, while the one after it stays a backslash, which explains the mixed
        // result.
        QTest::newRow("path, separators joined") << "C:\\Downloads\\%path_on_server%\\x"
                                                 << "http://h/pub/tools/file.iso" << 0 << "C:\\Downloads/pub/tools\\x";
        // A file at the server's root has an empty path, and one of the two separators around the
        // macro goes with it, so no doubled separator remains.
        QTest::newRow("path of a root file") << "C:\\Downloads\\%path_on_server%\\x" << "http://h/file.iso" << 0
                                             << "C:\\Downloads\\x";
        QTest::newRow("path between words") << "/d%path_on_server%xy" << "http://h/a/b/f" << 0 << "/d/a/b/xy";
        QTest::newRow("one character after") << "/d%path_on_server%x" << "http://h/a/b/f" << 0 << "/d/a/bx";
        QTest::newRow("path at the start") << "%path_on_server%/x" << "http://h/a/f" << 0 << "/a/x";
        QTest::newRow("path twice") << "/d/%path_on_server%/%path_on_server%" << "http://h/a/f" << 0 << "/d/a/a";
        // Encoded dots decode to "..", and such parts are dropped instead of climbing out of /d;
        // only x is left. The next row does the same with encoded backslashes, which also count as
        // separators.
        QTest::newRow("traversal stays inside") << "/d/%path_on_server%/" << "http://h/%2e%2e/%2e%2e/x/f" << 0
                                                << "/d/x/";
        QTest::newRow("backslash traversal") << "/d/%path_on_server%/" << "http://h/..%5C..%5Cx/f" << 0 << "/d/x/";
        QTest::newRow("only dots") << "/d/%path_on_server%/" << "http://h/../.../f" << 0 << "/d/";
        // con and nul are dropped whole as reserved names, and "a|b." loses both the bar and the
        // trailing dot, leaving ab.
        QTest::newRow("reserved and bad characters") << "/d/%path_on_server%" << "http://h/con/a%7Cb./nul/f" << 0
                                                     << "/d/ab";
        // The decoded path contains the text of a macro. It must not be expanded in its turn, or
        // files type 2 would make it Videos.
        QTest::newRow("a macro in the URL stays text") << "/d/%path_on_server%" << "http://h/%25content_type%25/f"
                                                       << 2 << "/d/%content_type%";
    }
    void macros()
    {
        QFETCH(QString, folderTemplate);
        QFETCH(QString, url);
        QFETCH(int, allFilesType);
        QFETCH(QString, expected);
        DownloadFolderMacros macros;
        macros.setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(23, 59)); });
        QCOMPARE(macros.expand(folderTemplate, macroRecord(url, allFilesType)), expected);
    }

    // Folders that exist are kept as they are, but only under the template's own base.
    void existingFoldersOnlyUnderTheBase()
    {
        // The folder e|f exists only in elsewhere, which becomes the current directory. A lookup
        // against the current directory would find it and keep the bar, whereas the expected
        // result is ef. Creating these folders needs a file system that allows "|" in names.
        QTemporaryDir base;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(base.path()).mkpath("a|b/c"));
        QVERIFY(QDir(elsewhere.path()).mkpath("e|f"));
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        DownloadFolderMacros macros;
        const QString folder = base.path() + "/%path_on_server%";
        const QString kept = macros.expand(folder, macroRecord("http://h/a%7Cb/c/f"));
        const QString cleaned = macros.expand(folder, macroRecord("http://h/e%7Cf/f"));
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave later tests in a folder about to be deleted.
        QDir::setCurrent(oldCurrent);
        QCOMPARE(kept, base.path() + "/a|b/c");
        QCOMPARE(cleaned, base.path() + "/ef");
    }

    void sanitizePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // A path with nothing to replace comes back untouched, mixed separators included; in the
        // next row one bad character is enough to turn the separators into slashes.
        QTest::newRow("clean path as given") << "a\\b/c" << "" << "a\\b/c";
        QTest::newRow("both separators") << "a\\b|c/d" << "" << "a/b_c/d";
        QTest::newRow("drive part kept") << "C:\\x|y" << "" << "C:/x_y";
        QTest::newRow("drive only first") << "a/C:" << "" << "a/C_";
        // The ".." part becomes empty and is not resolved, so both slashes around it remain.
        QTest::newRow("dot parts never exist") << "x/../y" << "" << "x//y";
        QTest::newRow("reserved name") << "d/COM1/f" << "" << "d/_/f";
        QTest::newRow("trailing dots and blanks") << "d/name. ./f" << "" << "d/name/f";
        // %TMP% stands for the test's temporary folder, which holds a folder named a|b. That part
        // exists and keeps its bar, while c|d does not exist and becomes c_d.
        QTest::newRow("existing absolute folder") << "%TMP%/a|b/c|d" << "" << "%TMP%/a|b/c_d";
        // The folder a|b does exist in the current directory, yet without a base a relative path
        // is not looked up there. The next row gives the base and keeps the name.
        QTest::newRow("relative without base") << "a|b/c" << "" << "a_b/c";
        QTest::newRow("relative under base") << "a|b/c|d" << "%TMP%" << "a|b/c_d";
        // The name is shortened in front of its extension: 244 letters plus the 4 characters of
        // .iso make 248.
        QTest::newRow("long part") << "d/" + QString(300, 'n') + ".iso" << "" << "d/" + QString(244, 'n') + ".iso";
    }
    void sanitizePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a|b"));
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString result = sanitizeFilePath(path.replace("%TMP%", dir.path()), true, "_",
                                                base.replace("%TMP%", dir.path()));
        QDir::setCurrent(oldCurrent);
        QCOMPARE(result, expected.replace("%TMP%", dir.path()));
    }

    void tagDetailsKeeper()
    {
        DownloadsTagsDetailsKeeper keeper;
        QSignalSpy changed(&keeper, &DownloadsTagsDetailsKeeper::changed);
        QSignalSpy removed(&keeper, &DownloadsTagsDetailsKeeper::removed);
        // Empty details for a tag that has none are no change, so no signal is sent.
        keeper.setDetails(3, {});
        QCOMPARE(changed.size(), 0);
        keeper.setDetails(3, {{"a", "b"}, "/x"});
        keeper.setDetails(3, {{"a", "b"}, "/x"});
        QCOMPARE(changed.size(), 1);
        // The order of the extensions counts: the same two swapped are a change, while the
        // identical repeat above was not.
        keeper.setDetails(3, {{"b", "a"}, "/x"});
        QCOMPARE(changed.size(), 2);
        QVERIFY(keeper.details(4).isEmpty());
        QCOMPARE(keeper.tagIdByFileExtension("zip"), 0);
        keeper.setDetails(3, {{"iso", "zip"}, "/x"});
        QCOMPARE(keeper.tagIdByFileExtension("zip"), 3);
        // The lookup is case-sensitive, in line with the A.MP4 row of the tag table.
        QCOMPARE(keeper.tagIdByFileExtension("ZIP"), 0);
        QVERIFY(keeper.removeDetails(3));
        // A second removal finds nothing, returns false and sends no further signal.
        QVERIFY(!keeper.removeDetails(3));
        QCOMPARE(removed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPostBuildLogics)
#include "tst_postbuildlogics.moc"
