#include <QTest>

#include "hlsfixtures.h"
#include "m3umasterplaylistdownloadresourceversionselector.h"

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;

const QUrl masterUrl(QStringLiteral("https://cdn.example/hls/master.m3u8"));

// "protocol type WxH bitrate lang url format path", parts after " + ".
QString describe(const Version& v)
{
    const auto& d = v.file.details.get();
    return QStringLiteral("%1 %2 %3x%4 %5 [%6] %7 %8 %9")
        .arg(v.protocol)
        .arg(d.type)
        .arg(d.width)
        .arg(d.height)
        .arg(d.bitrate)
        .arg(d.language, v.source.url.toString(), d.format, v.file.path);
}

QStringList describeAll(const AbstractDownloadResourceVersionSelector& s)
{
    QStringList out;
    for (const auto& v : s.resourceVersions()) {
        QString line = describe(v);
        for (const Version& part : v.parts)
            line += " + " + describe(part);
        out << line;
    }
    return out;
}

} // namespace

class tst_M3UMasterVariants : public QObject
{
    Q_OBJECT

private slots:
    void versions_data();
    void versions();
    void nothingToOffer();
};

void tst_M3UMasterVariants::versions_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("withFileNames");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain, file names") << "variants_plain.m3u8" << true << QStringList{
        "1 2 1920x1080 5000000 [] https://cdn.example/hls/1080/index.m3u8 mp4 untitled.mp4",
        "1 2 1280x720 2500000 [] https://other.example/720/index.m3u8 mp4 untitled.mp4",
        "1 2 640x360 800000 [] https://cdn.example/abs/360.m3u8 mp4 untitled.mp4",
        // Audio-only after step 4, its container still the video one.
        "1 1 0x0 64000 [] https://cdn.example/hls/audio/only.m3u8 mp4 untitled.mp4",
    };
    QTest::newRow("plain, no file names") << "variants_plain.m3u8" << false << QStringList{
        "1 2 1920x1080 5000000 [] https://cdn.example/hls/1080/index.m3u8  ",
        "1 2 1280x720 2500000 [] https://other.example/720/index.m3u8  ",
        "1 2 640x360 800000 [] https://cdn.example/abs/360.m3u8  ",
        "1 1 0x0 64000 [] https://cdn.example/hls/audio/only.m3u8  ",
    };
    QTest::newRow("renditions, file names") << "variants_renditions.m3u8" << true << QStringList{
        // The later AUDIO rendition of "aac" wins; the SUBTITLES one of the
        // same group id is never taken for audio.
        "1 2 1920x1080 2000000 [de]  mp4 untitled.mp4"
        " + 1 2 1920x1080 2000000 [de] https://cdn.example/hls/v1080.m3u8 mp4 untitled.mp4"
        " + 1 1 0x0 0 [de] https://cdn.example/hls/audio/de.m3u8 m4a untitled.m4a",
        // DEFAULT=YES is not replaced by a later rendition without it; vp09 is
        // no table identifier, opus is.
        "1 2 1280x720 1000000 [es]  mp4 untitled.mp4"
        " + 1 2 1280x720 1000000 [es] https://cdn.example/hls/v720.m3u8 mp4 untitled.mp4"
        " + 1 1 0x0 0 [es] https://cdn.example/hls/audio/es.m3u8 opus untitled.opus",
        // An AUDIO rendition without URI is in the variant's own playlist.
        "1 2 854x480 800000 [] https://cdn.example/hls/v480.m3u8 mp4 untitled.mp4",
        // A VIDEO rendition without URI: the variant's URI is the video part.
        "1 2 640x360 500000 [ja]  mkv untitled.mkv"
        " + 1 2 640x360 500000 [ja] https://cdn.example/hls/v360.m3u8 mkv untitled.mkv"
        " + 1 1 0x0 0 [de] https://cdn.example/hls/audio/de.m3u8 flac untitled.flac",
        "1 1 0x0 64000 [] https://cdn.example/hls/audio-only.m3u8 mp4 untitled.mp4",
    };
}

void tst_M3UMasterVariants::versions()
{
    QFETCH(QString, fixture);
    QFETCH(bool, withFileNames);
    QFETCH(QStringList, expected);
    AbstractError error;
    const ExtendedM3U master = hlsfixtures::parse(hlsfixtures::read(fixture), &error);
    QCOMPARE(error.code, 0);
    M3UMasterPlaylistDownloadResourceVersionSelector selector(&master, masterUrl, withFileNames);
    QCOMPARE(describeAll(selector), expected);
    QCOMPARE(selector.containsCompositeVersions(), fixture.contains("renditions"));
    QCOMPARE(selector.selectedVersion(), -1);
}

void tst_M3UMasterVariants::nothingToOffer()
{
    const ExtendedM3U master = hlsfixtures::parse(hlsfixtures::read("variants_plain.m3u8"));
    const ExtendedM3U media = hlsfixtures::parse(hlsfixtures::read("ok_media.m3u8"));
    QVERIFY(M3UMasterPlaylistDownloadResourceVersionSelector(nullptr, masterUrl, true).resourceVersions().isEmpty());
    QVERIFY(M3UMasterPlaylistDownloadResourceVersionSelector(&media, masterUrl, true).resourceVersions().isEmpty());
    QVERIFY(M3UMasterPlaylistDownloadResourceVersionSelector(&master, QUrl(), true).resourceVersions().isEmpty());
    QVERIFY(!M3UMasterPlaylistDownloadResourceVersionSelector(&master, masterUrl, true).date().isValid());
}

QTEST_GUILESS_MAIN(tst_M3UMasterVariants)
#include "tst_m3umastervariants.moc"
