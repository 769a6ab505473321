#pragma once

#include <QString>

// The short label of a video version's resolution for the version choice:
// "720p", "1080p", "4K". A letterboxed video takes the label of its width
// class (1920 x 800 is "1080p"); empty for a height of 0 or less.
QString videoResolutionLabel(int width, int height);
