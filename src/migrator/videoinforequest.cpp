/*
 * Copies a request by its type: type 1 keeps videoId but zeroes audioId, and -1 zeroes both.
 */
#include "videoinforequest.h"

VideoInfoRequest::VideoInfoRequest(const VideoInfoRequest& other)
    : type(other.type), videoFormat(other.videoFormat), audioFormat(other.audioFormat),
      videoId(other.type == 0 || other.type == 1 ? other.videoId : 0),
      audioId(other.type == 0 || other.type == 2 ? other.audioId : 0), index(other.index)
{
}
