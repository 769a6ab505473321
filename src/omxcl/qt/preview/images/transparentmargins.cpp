/*
 * Moves inwards from the four edges to the smallest rectangle that holds all nonzero pixels and
 * copies it out. Rows come first, and the column search then looks only between the top and bottom
 * found.
 */
#include "qt/preview/images/transparentmargins.h"

#include <QImage>

namespace {

// Reads whole 32-bit pixels, so the image must already be converted to ARGB32.
bool rowHasContent(const QImage& image, int y)
{
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        if (line[x] != 0)
            return true;
    }
    return false;
}

bool columnHasContent(const QImage& image, int x, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y) {
        if (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] != 0)
            return true;
    }
    return false;
}

} // namespace

QImage withoutTransparentMargins(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int height = argb.height();
    const int width = argb.width();
    int top = 0;
    while (top < height && !rowHasContent(argb, top))
        ++top;
    // Also true for a null image, whose height is 0.
    if (top == height)
        return image;
    // The search stops at the first row with content, so a single row of
    // content is cut on both sides too.
    int bottom = height - 1;
    while (bottom > top && !rowHasContent(argb, bottom))
        --bottom;
    int left = 0;
    // Needs no bound: row top is known to have content.
    while (!columnHasContent(argb, left, top, bottom))
        ++left;
    int right = width - 1;
    while (right > left && !columnHasContent(argb, right, top, bottom))
        --right;
    if (top == 0 && left == 0 && bottom == height - 1 && right == width - 1)
        return image;
    // Both ends are inclusive: columns 5 to 16 make a width of 12.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}
