#pragma once

class QImage;

// The image without the rows and columns at its edges whose pixels are all
// fully transparent black; a fully transparent image is returned whole.
QImage withoutTransparentMargins(const QImage& image);
