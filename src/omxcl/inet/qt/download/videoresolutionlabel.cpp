/*
 * Names a video size by its height, after raising the height of wide, low pictures to that of
 * their width class.
 */
#include "inet/qt/download/videoresolutionlabel.h"

#include <array>

namespace {

// Largest first.
constexpr std::array<std::pair<int, int>, 10> StandardSizes = {{
    {15360, 8640},
    {7680, 4320},
    {5120, 2880},
    {3840, 2160},
    {3200, 1800},
    {2560, 1440},
    {1920, 1080},
    {1600, 900},
    {1280, 720},
    {960, 540},
}};

} // namespace

QString videoResolutionLabel(int width, int height)
{
    if (height <= 0)
        return {};
    for (const auto& [w, h] : StandardSizes) {
        // The largest size that fits by height or width wins: 3840 x 1600 becomes 2160, "4K",
        // while 1080 x 1920 stops at 1800 and stays "1920p".
        if (height >= h)
            break;
        if (width >= w) {
            height = h;
            break;
        }
    }
    switch (height) {
    case 2160:
        return QStringLiteral("4K");
    case 2880:
        return QStringLiteral("5K");
    case 4320:
        return QStringLiteral("8K");
    case 8640:
        return QStringLiteral("16K");
    default:
        return QString::number(height) + QLatin1Char('p');
    }
}
