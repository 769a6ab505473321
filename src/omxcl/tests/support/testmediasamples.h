#pragma once

#include <QString>
#include <QStringList>

// Real media files for the tests that check a merge by the real ffmpeg.
class TestMediaSamples
{
public:
    TestMediaSamples() = delete;

    // Both ffmpeg and ffprobe are on PATH; the tests skip otherwise.
    static bool toolsFound();
    static QString ffmpegPath();
    static QString ffprobePath();
    // A one-second video-only file and a one-second audio-only file.
    static bool makeVideoAndAudio(const QString& videoPath, const QString& audioPath);
    // A test-pattern video of that size and length in seconds (10 frames a second).
    static bool makeTestVideo(const QString& path, const QString& size, int seconds);
    // One test-pattern frame as an image file, its kind named by the path's extension.
    static bool makeTestImage(const QString& path, const QString& size);
    // The kinds of the streams in a file ("audio", "video"), sorted.
    static QStringList streamTypes(const QString& path);
};
