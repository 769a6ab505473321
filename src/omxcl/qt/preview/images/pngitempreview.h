#pragma once

#include "qt/preview/abstractitempreview.h"

class QImage;

// The image as a PNG preview record; a null image or a failed encoding gives
// the empty record.
AbstractItemPreview pngItemPreview(const QImage& image);
