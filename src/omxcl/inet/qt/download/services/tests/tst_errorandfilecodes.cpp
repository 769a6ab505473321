#include "app/qt/abstracterror.h"
#include "downloadfiletypes.h"
#include "errorcodenamesmap.h"
#include "errorlocationcode.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QTest>

namespace {
struct PackedLocation
{
    qint64 code;
    int category;
    int file;
    int line;
};

PackedLocation unpackLocation(qint64 packed)
{
    const quint64 v = quint64(packed);
    return {qint64(qint32(quint32(v & 0xffffffffu))), int(v >> 56), int((v >> 45) & 0x7ff), int((v >> 32) & 0x1fff)};
}

AbstractDownloadPersistentInfo typedFiles(const QList<std::pair<QString, qint64>>& files)
{
    AbstractDownloadPersistentInfo info;
    for (const auto& [path, size] : files) {
        AbstractDownloadFileInfo f;
        f.path = path;
        f.size = size;
        info.files.append(f);
    }
    return info;
}
} // namespace

class TestErrorAndFileCodes : public QObject
{
    Q_OBJECT
private slots:
    // The ids are the fixed ones of the table; tags carry the extension.
    void errorLocations_data()
    {
        const int urlChecker = 5;
        const int writer = 29;
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("packedCode");
        QTest::addColumn<int>("packedCategory");
        QTest::addColumn<int>("packedFile");
        QTest::addColumn<int>("packedLine");
        QTest::newRow("http 404 in the url checker")
            << 404 << "HttpError" << "src/omxcl/qt/misc/urlchecker.cpp,120" << 404 << 3 << urlChecker << 120;
        QTest::newRow("a tag without extension") << 404 << "HttpError" << "urlchecker,120" << 404 << 3 << urlChecker
                                                 << 120;
        QTest::newRow("thumbnail extractor 2 has its own id")
            << 9 << "QtFileError" << "src/qtffmpegvideofilethumbnailextractor2.cpp,3" << 9 << 4 << 85 << 3;
        QTest::newRow("thumbnail extractor") << 9 << "QtFileError" << "qtffmpegvideofilethumbnailextractor.cpp,3" << 9
                                             << 4 << 84 << 3;
        QTest::newRow("a header") << 2 << "GenericError" << "src/omxcl/app/qt/defs.h,44" << 2 << 2 << 30 << 44;
        QTest::newRow("last row") << 2 << "GenericError" << "qtapptelemetrymodule.cpp,1" << 2 << 2 << 92 << 1;
        QTest::newRow("a backslash path") << 7 << "QtNetworkError" << "C:\\src\\qtlocalsocket.cpp,7" << 7 << 7 << 89
                                          << 7;
        QTest::newRow("a file of this tree the table lacks")
            << 7 << "GenericError" << "src/qtdownloadfilesystemlinux.cpp,7" << 7 << 2 << 1 << 7;
        QTest::newRow("a hidden file keeps its whole name") << 7 << "GenericError" << "src/.urlchecker,7" << 7 << 2 << 1
                                                            << 7;
        QTest::newRow("line 8191 kept") << 5 << "QtFileError" << "src/omxcl/data/qt/filedataasyncwriter.cpp,8191" << 5
                                        << 4 << writer << 8191;
        QTest::newRow("line 8192 stored as 0") << 5 << "QtFileError" << "a/filedataasyncwriter.cpp,8192" << 5 << 4
                                               << writer << 0;
        QTest::newRow("line 9000 stored as 0") << 5 << "GenericError" << "filedataasyncwriter.cpp,9000" << 5 << 2
                                               << writer << 0;
        QTest::newRow("line past 64 bits, no overflow")
            << 5 << "GenericError" << "x/urlchecker.cpp,99999999999999999999999" << 5 << 2 << urlChecker << 0;
        QTest::newRow("unknown category") << 7 << "NoSuchError" << "urlchecker.cpp,1" << 7 << 1 << urlChecker << 1;
        QTest::newRow("empty category") << 7 << "" << "urlchecker.cpp,1" << 7 << 0 << urlChecker << 1;
        QTest::newRow("negative code keeps the upper word")
            << -3 << "lt::system" << "urlchecker.cpp,2" << -3 << 15 << urlChecker << 2;
        QTest::newRow("empty tag") << 1 << "HttpError" << "" << 1 << 3 << 0 << 0;
        QTest::newRow("no comma: whole tag is the file") << 1 << "HttpError" << "dir\\urlchecker.cpp" << 1 << 3
                                                         << urlChecker << 0;
        QTest::newRow("digits only") << 1 << "HttpError" << "120" << 1 << 3 << 1 << 0;
        QTest::newRow("comma alone") << 1 << "HttpError" << "," << 1 << 3 << 1 << 0;
        QTest::newRow("comma and digits only") << 1 << "HttpError" << ",12" << 1 << 3 << 1 << 0;
        QTest::newRow("a folder and a line") << 1 << "HttpError" << "src/,12" << 1 << 3 << 1 << 12;
        QTest::newRow("unknown file") << 1 << "HttpError" << "src/nosuchfile.cpp,33" << 1 << 3 << 1 << 33;
    }
    void errorLocations()
    {
        QFETCH(int, code);
        QFETCH(QString, category);
        QFETCH(QString, source);
        const AbstractError error(code, category.toStdString(), source.toStdString());
        const PackedLocation p = unpackLocation(errorLocationCode(error));
        QTEST(int(p.code), "packedCode");
        QTEST(p.category, "packedCategory");
        QTEST(p.file, "packedFile");
        QTEST(p.line, "packedLine");
    }

    void noErrorNoLocation()
    {
        QCOMPARE(errorLocationCode(AbstractError(0, "HttpError", "urlchecker.cpp,1")), 0);
        const qint64 packed = errorLocationCode(AbstractError(404, "HttpError", "src/urlchecker.cpp,120"));
        QCOMPARE(packed & 0xffffffff, 404);
        QCOMPARE(quint64(packed) >> 32, quint64(3u << 24 | 5u << 13 | 120u));
        QCOMPARE(sourceFileIdAndLine("urlchecker.cpp"), std::make_pair(5, -1));
    }

    void tablesHoldTheFixedIds()
    {
        const ErrorCodeNamesMap& files = ErrorCodeNamesMap::sourceFiles();
        QCOMPARE(ErrorCodeNamesMap::categories().size(), 15);
        QCOMPARE(ErrorCodeNamesMap::categories().id("lt::asio.misc"), 13);
        QCOMPARE(files.size(), 92);
        QCOMPARE(files.name(1), "unknown_source");
        QCOMPARE(files.name(2), "localuimovedownloadsfilesmanager");
        QCOMPARE(files.name(48), "downloadserrorsreportsashttppostjsonmanager");
        QCOMPARE(files.name(92), "qtapptelemetrymodule");
        QCOMPARE(files.name(93), QByteArray());
        QCOMPARE(files.id("format2_tools"), 55);
        QCOMPARE(files.id("urlchecker.cpp"), 0); // the table names no extensions
        const ErrorCodeNamesMap twice{{4, "a"}, {5, "a"}, {6, "b"}};
        QCOMPARE(twice.id("a"), 4);
        QCOMPARE(twice.id("A"), 0);
        QCOMPARE(twice.name(6), "b");
    }

    void fileSystems_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("NTFS") << QByteArray("NTFS") << 16;
        QTest::newRow("ntfs") << QByteArray("ntfs") << 16;
        QTest::newRow("joliet") << QByteArray("joliet") << 52;
        QTest::newRow("cdfs") << QByteArray("CDFS") << 52;
        QTest::newRow("ext4") << QByteArray("ext4") << 26;
        QTest::newRow("hfs plus") << QByteArray("HFS Plus") << 17;
        QTest::newRow("bluestore") << QByteArray("bluestore") << 54;
        QTest::newRow("beegfs") << QByteArray("BeeGFS") << 2;
        QTest::newRow("dectape") << QByteArray("dectape") << 1;
        QTest::newRow("vfat") << QByteArray("vfat") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void fileSystems()
    {
        QFETCH(QByteArray, name);
        QTEST(fileSystemTypeId(name), "id");
    }

    void fileTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("Movie.MKV") << "Movie.MKV" << 2;
        QTest::newRow("song.Mp3") << "song.Mp3" << 1;
        QTest::newRow("report.PDF") << "report.PDF" << 4;
        QTest::newRow("photo.jpeg") << "photo.jpeg" << 3;
        QTest::newRow("clip.webm: video first") << "clip.webm" << 2;
        QTest::newRow("track.ogg: video first") << "track.ogg" << 2;
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << 0;
        QTest::newRow("no dot: the whole name") << "mp4" << 2;
        QTest::newRow("trailing dot") << "movie.mkv." << 0;
        QTest::newRow("dots only") << "..." << 0;
        QTest::newRow("a folder path") << "sub/dir.x/song.FLAC" << 1;
        QTest::newRow("other scripts are not lower-cased") << QString::fromUtf8("clip.МКV") << 0;
        QTest::newRow("other scripts elsewhere") << QString::fromUtf8("фильм.MKV") << 2;
    }
    void fileTypes()
    {
        QFETCH(QString, name);
        QTEST(fileTypeByExtension(name), "type");
    }

    void assignedAndDominantTypes()
    {
        AbstractDownloadPersistentInfo info = typedFiles({{"v.mkv", 10000000}, {"a.mp3", 4000000}, {"b.mp3", 4000000}, {"x.bin", 1}});
        info.files[1].details.edit().type = 3; // a known type stays
        QVERIFY(assignFileTypes(info));
        QCOMPARE(info.files[0].details->type, 2);
        QCOMPARE(info.files[1].details->type, 3);
        QCOMPARE(info.files[2].details->type, 1);
        QCOMPARE(info.files[3].details->type, 0);
        QVERIFY(!assignFileTypes(info));
        QCOMPARE(dominantFileType(info), 2);

        const auto unknown = typedFiles({{"a.bin", 3000000}, {"b.dat", 2000000}});
        QCOMPARE(dominantFileType(unknown), 0);
        QCOMPARE(dominantFileType(AbstractDownloadPersistentInfo()), 0);
        auto sizesUnknown = typedFiles({{"a.mp3", -1}, {"b.pdf", 1}});
        assignFileTypes(sizesUnknown);
        QCOMPARE(dominantFileType(sizesUnknown), 4);
        auto tie = typedFiles({{"a.pdf", 5}, {"b.mp3", 5}});
        assignFileTypes(tie);
        QCOMPARE(dominantFileType(tie), 4);
    }
};

QTEST_APPLESS_MAIN(TestErrorAndFileCodes)
#include "tst_errorandfilecodes.moc"
