#pragma once

#include <QString>

// Recorded HLS streams made by ffmpeg: a test pattern with a tone (H.264 and
// AAC) in two variants of two sizes, "master.m3u8" naming "v0/index.m3u8"
// (320x180) and "v1/index.m3u8" (160x90), their segments beside them.
class E2eHlsMaker
{
public:
    enum Segments { MpegTs, Fmp4 };

    static QString missing();

    // Makes the stream in `folder` (made when missing); false with the
    // reason in `error` when ffmpeg failed.
    static bool make(const QString& folder, Segments segments, int seconds, QString* error = nullptr);
};
