#pragma once

#include <QString>

// The streams chosen for a previous version's video download. A copy keeps
// only the ids that its type makes meaningful (0 both, 1 video, 2 audio);
// an assignment keeps all.
struct VideoInfoRequest
{
    VideoInfoRequest() = default;
    VideoInfoRequest(const VideoInfoRequest& other);
    VideoInfoRequest& operator=(const VideoInfoRequest& other) = default;

    qint32 type = -1;
    QString videoFormat;
    QString audioFormat;
    qint64 videoId = 0;
    qint64 audioId = 0;
    qint32 index = -1;
};
