/*
 * Checks the helpers that choose free file names, create files without overwriting, judge relative
 * and absolute paths, and compare or split paths. The larger sets are tables, where a _data
 * function supplies rows to the test of the same name. Tests that need files make them in a
 * temporary folder of their own. Judging an absolute path can depend on the disk, because parts
 * that exist are treated differently from new ones.
 */
#include "fs/qt/utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileNameHelpers : public QObject
{
    Q_OBJECT

    static void touch(const QString& path, const QByteArray& data = {})
    {
        // Opening for writing creates the file or empties an existing one. A failed check returns
        // from this helper only, so the calling test goes on but is marked as failed.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void numberedNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("desired");
        QTest::addColumn<bool>("noSpace");
        QTest::addColumn<QString>("result");
        QTest::newRow("free") << QStringList{} << "song.mp3" << false << "song.mp3";
        QTest::newRow("first number") << QStringList{"song.mp3"} << "song.mp3" << false << "song (1).mp3";
        // A name that already ends in a number is counted on, giving (2) rather than (1) (1), even
        // if the plain song.mp3 does not exist.
        QTest::newRow("next in a series") << QStringList{"song (1).mp3"} << "song (1).mp3" << false << "song (2).mp3";
        QTest::newRow("full series continues")
            << QStringList{"song (1).mp3", "song (2).mp3", "song (3).mp3"} << "song (3).mp3" << false << "song (4).mp3";
        // With (2) missing, the (3) is taken as part of the title, so the whole name gets its own
        // (1).
        QTest::newRow("gap in series numbers the whole name")
            << QStringList{"song (1).mp3", "song (3).mp3"} << "song (3).mp3" << false << "song (3) (1).mp3";
        // The number goes before .tar.gz as a unit. In a.b.mp4 below, only the last suffix is
        // split off.
        QTest::newRow("tar keeps both suffixes") << QStringList{"backup.tar.gz"} << "backup.tar.gz" << false
                                                 << "backup (1).tar.gz";
        QTest::newRow("two other suffixes") << QStringList{"a.b.mp4"} << "a.b.mp4" << false << "a.b (1).mp4";
        QTest::newRow("no suffix") << QStringList{"notes"} << "notes" << false << "notes (1)";
        // Without a space before it, (2) does not count as a series number, so a new one is added
        // after it.
        QTest::newRow("no space before the bracket") << QStringList{"song(2).mp3"} << "song(2).mp3" << false
                                                     << "song(2) (1).mp3";
        QTest::newRow("no-space format") << QStringList{"clip.mp4"} << "clip.mp4" << true << "clip(1).mp4";
    }

    void numberedNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, desired);
        QFETCH(bool, noSpace);
        QFETCH(QString, result);
        // A new folder for each row, so only the files listed in that row can be in the way.
        QTemporaryDir dir;
        for (const QString& e : existing)
            touch(dir.filePath(e));
        QCOMPARE(numberedFileName(dir.filePath(desired), noSpace), dir.filePath(result));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), existing.size()); // nothing created
    }

    void creation()
    {
        QTemporaryDir dir;
        touch(dir.filePath("keep.txt"), "content");
        // An existing file counts as success, and its content must survive, as the read below
        // shows.
        QVERIFY(!createFileIfMissing(dir.filePath("keep.txt")).isError());
        QFile keep(dir.filePath("keep.txt"));
        QVERIFY(keep.open(QIODevice::ReadOnly));
        QCOMPARE(keep.readAll(), QByteArray("content"));

        // Unlike numberedFileName, this also creates the file it names, so the path returned is
        // already taken.
        const auto [path, error] = createUniqueFile(dir.filePath("keep.txt"));
        QCOMPARE(path, dir.filePath("keep (1).txt"));
        QVERIFY(QFile::exists(path));
        // Missing parent folders are not made. The call gives an empty path together with a file
        // error.
        const auto [none, failure] = createUniqueFile(dir.filePath("no/such/folder.txt"));
        QVERIFY(none.isEmpty());
        QCOMPARE(failure.category, std::string("QtFileError"));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "a.bin" << true;
        QTest::newRow("nested") << "sub/dir/a.bin" << true;
        // A leading dot is fine in a name; only parts that are just . or .. are refused in these
        // rows.
        QTest::newRow("dot-file") << ".hidden" << true;
        QTest::newRow("up") << "../a.bin" << false;
        // Starts inside but climbs out: one step down, then two up. A check of the first part
        // alone would miss it.
        QTest::newRow("up inside") << "sub/../../a.bin" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("empty part") << "sub//a" << false;
        // Refused although it stays inside the folder, like the empty part above.
        QTest::newRow("dot part") << "./a" << false;
        QTest::newRow("empty") << "" << false;
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafeRelativePath(path), safe);
    }

    void localAbsolutePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        const QString existing = QDir::tempPath();
        // The path need not exist; it only has to be one that could be made.
        QTest::newRow("folder to make") << "/srv/a" << true;
        QTest::newRow("root") << "/" << true;
        // One slash at the end is accepted, whereas an empty part in the middle, as in /a//b, is
        // not.
        QTest::newRow("trailing slash") << existing + "/new/" << true;
        QTest::newRow("existing folder") << existing << true;
        QTest::newRow("relative") << "relative" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("drive letter") << "C:/x" << false;
        QTest::newRow("host form") << "//server/share" << false;
        QTest::newRow("up part") << "/a/../b" << false;
        QTest::newRow("dot part") << "/a/./b" << false;
        QTest::newRow("empty part") << "/a//b" << false;
        QTest::newRow("NUL") << QString("/tmp/a") + QChar(0) + "b" << false;
        // A single part may take up to 255 bytes. The letter n is one byte, so 256 of them are one
        // too many and the 255 in the next row just fit.
        QTest::newRow("256-byte part") << "/tmp/" + QString(256, 'n') << false;
        QTest::newRow("255-byte part") << "/tmp/" + QString(255, 'n') << true;
        QTest::newRow("colon in a new part") << existing + "/a:b" << false;
        // The backslash does not separate folders here. It is a character within one new part, and
        // that part is refused, like the one with a colon.
        QTest::newRow("backslash is a name character") << existing + "/a\\b" << false;
    }

    void localAbsolutePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(isLocalAbsoluteFilePathValid(path), valid);
    }

    // A part that exists is taken as it is, however the clean-up would change it.
    void localAbsolutePathsAcceptExistingParts()
    {
        QTemporaryDir dir;
        // The colon would be refused in a new part, so the folder has to exist before the check.
        QVERIFY(QDir(dir.path()).mkdir("odd:name"));
        QVERIFY(isLocalAbsoluteFilePathValid(dir.filePath("odd:name/sub")));
        // The same form of path with a part that does not exist, which shows that it is the
        // existing folder that makes the difference.
        QVERIFY(!isLocalAbsoluteFilePathValid(dir.filePath("other:name/sub")));
    }

    void pathRelations()
    {
        QVERIFY(isPathInside("/data/x", "/data"));
        // A folder counts as inside itself.
        QVERIFY(isPathInside("/data", "/data"));
        QVERIFY(isPathInside("/data/x", "/"));
        // /data2 begins with the text /data but is another folder, so whole parts must be compared
        // and not just the leading characters.
        QVERIFY(!isPathInside("/data2/x", "/data"));
        // Letter case matters in the comparison.
        QVERIFY(!isPathInside("/Data/x", "/data"));
        QCOMPARE(parentFolderPath("/a/b.txt"), QString("/a"));
        // The parent of a top-level file is the root and not an empty text, which is kept for a
        // name without any folder.
        QCOMPARE(parentFolderPath("/b.txt"), QString("/"));
        QCOMPARE(parentFolderPath("b.txt"), QString());
        QCOMPARE(fileNamePart("/a/b.txt"), QString("b.txt"));
        // A slash at the end makes no difference, but an empty path is not the same as a real one.
        QVERIFY(isSamePath("/tmp/x", "/tmp/x/"));
        QVERIFY(!isSamePath("/tmp/x", QString()));
    }
};

QTEST_GUILESS_MAIN(TestFileNameHelpers)
#include "tst_filenamehelpers.moc"
