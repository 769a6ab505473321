/*
 * Has ffmpeg generate a picture and a tone and cut them into a two-variant HLS stream on disk. The
 * arguments are built up in groups, inputs first, and only the segment type and file names differ
 * between the two kinds.
 */
#include "e2ehlsmaker.h"

#include "e2erequiredtools.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

QString E2eHlsMaker::missing()
{
    return e2eMissingTools({QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")});
}

bool E2eHlsMaker::make(const QString& folder, Segments segments, int seconds, QString* error)
{
    QDir().mkpath(folder);
    const bool fmp4 = segments == Fmp4;
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", QString::number(seconds)};
    // Each variant carries the video and the tone.
    arguments << QStringList{"-map", "0:v", "-map", "1:a", "-map", "0:v", "-map", "1:a"};
    // At 10 frames a second, "-g 20" gives a key frame at least every 2 seconds, so segments can
    // be cut at 6, 12 and 18 seconds.
    arguments << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-c:a", "aac", "-b:a", "48k",
                             "-s:v:0", "320x180", "-b:v:0", "200k", "-s:v:1", "160x90", "-b:v:1", "80k"};
    arguments << QStringList{"-f", "hls", "-hls_time", "6", "-hls_playlist_type", "vod", "-hls_segment_type",
                             fmp4 ? "fmp4" : "mpegts"};
    if (fmp4)
        arguments << QStringList{"-hls_fmp4_init_filename", "init.mp4"};
    // ffmpeg puts the variant's number for %v. The stream map pairs the first video with the first
    // tone as variant 0, and the second pair as variant 1.
    arguments << QStringList{"-hls_segment_filename", fmp4 ? "v%v/seg%03d.m4s" : "v%v/seg%03d.ts", "-master_pl_name",
                             "master.m3u8", "-var_stream_map", "v:0,a:0 v:1,a:1", "v%v/index.m3u8"};
    QProcess ffmpeg;
    // The output names are relative, so this decides where they land.
    ffmpeg.setWorkingDirectory(folder);
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), arguments);
    const bool made = ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0 && QFile::exists(folder + QStringLiteral("/master.m3u8"));
    if (!made && error)
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAll());
    return made;
}
