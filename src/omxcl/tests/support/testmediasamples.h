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
    // A sine tone of that length in seconds, its codec chosen by the path's extension.
    static bool makeTestAudio(const QString& path, int seconds);
    // A test-pattern video with a sine tone (mpeg4 and aac), of that length in seconds.
    static bool makeTestVideoWithAudio(const QString& path, int seconds);
    // ffprobe's name of the file's container format ("mp3", "mov,mp4,m4a,3gp,3g2,mj2"); empty when unreadable.
    static QString formatName(const QString& path);
    // The kinds of the streams in a file ("audio", "video"), sorted.
    static QStringList streamTypes(const QString& path);
};
