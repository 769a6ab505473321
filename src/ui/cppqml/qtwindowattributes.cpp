/*
 * Packs a colour into one integer without its alpha: red 255, green 128, blue 0 gives 0x000080FF.
 */
#include "qtwindowattributes.h"

namespace QtWindowAttributes {

quint32 colorValue(const QColor& color)
{
    if (!color.isValid())
        return 0xFFFFFFFFu;
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}

} // namespace QtWindowAttributes
