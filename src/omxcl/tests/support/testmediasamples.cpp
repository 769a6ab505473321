/*
 * Generates small media files with ffmpeg's built-in test sources and inspects files with ffprobe.
 * The makers differ in their argument lists and share runFfmpeg() for the time limit and the check
 * for success. The inspecting methods start ffprobe themselves and parse its bare csv output.
 * Calls block until the tool ends or its time is up.
 */
#include "testmediasamples.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// True needs a normal exit with code 0 within 20 seconds; a program that cannot start also gives
// false. The -y makes ffmpeg overwrite an existing file instead of asking.
bool runFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start(TestMediaSamples::ffmpegPath(), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool TestMediaSamples::toolsFound()
{
    return !ffmpegPath().isEmpty() && !ffprobePath().isEmpty();
}

QString TestMediaSamples::ffmpegPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString TestMediaSamples::ffprobePath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

bool TestMediaSamples::makeVideoAndAudio(const QString& videoPath, const QString& audioPath)
{
    // tiny and codec-light, so the samples take a fraction of a second to make
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", videoPath})
        && runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", audioPath});
}

// `size` is width x height as ffmpeg writes it. "64x48" and 3 seconds give
// "testsrc=size=64x48:rate=10:duration=3", which is 30 frames.
bool TestMediaSamples::makeTestVideo(const QString& path, const QString& size, int seconds)
{
    return runFfmpeg({"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=10:duration=%2").arg(size).arg(seconds),
                      "-c:v", "mpeg4", path});
}

bool TestMediaSamples::makeTestImage(const QString& path, const QString& size)
{
    // The source has no duration and would run on without end; -frames:v 1 is what stops ffmpeg.
    return runFfmpeg({"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=1").arg(size), "-frames:v", "1", path});
}

bool TestMediaSamples::makeTestAudio(const QString& path, int seconds)
{
    return runFfmpeg({"-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(seconds), path});
}

bool TestMediaSamples::makeTestVideoWithAudio(const QString& path, int seconds)
{
    // Both sources get the same duration, and -shortest ends the file with whichever stream
    // finishes first.
    return runFfmpeg({"-f", "lavfi", "-i", QString("testsrc=size=64x48:rate=5:duration=%1").arg(seconds), "-f",
                      "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "mpeg4", "-c:a",
                      "aac", "-shortest", path});
}

QString TestMediaSamples::formatName(const QString& path)
{
    QProcess probe;
    // p=0 drops the section name from the csv, leaving the bare value.
    probe.start(ffprobePath(), {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return {};
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QStringList TestMediaSamples::streamTypes(const QString& path)
{
    QProcess probe;
    probe.start(ffprobePath(), {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path});
    // The exit code is not looked at here, so the result is whatever ffprobe printed in time.
    if (!probe.waitForFinished(10000))
        return {};
    QStringList types = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorting makes the result independent of stream order: video then audio gives "audio",
    // "video". Repeated kinds stay in the list.
    types.sort();
    return types;
}
