import QtQuick
import CppControls 1.0 as Cpp

// The painted map of parts on disk, in the theme's colours.
Cpp.ProgressMap {
    readonly property bool v2: appWindow.uiver === 2
    squareSize: 8 * appWindow.zoom
    squareSpacing: 2 * appWindow.zoom
    squareRadius: v2 ? 1 * appWindow.zoom : 0
    filledSquareColor: v2 ? appWindow.theme_v2.primary : appWindow.theme.primary
    filledSquareBorderColor: filledSquareColor
    emptySquareColor: v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    emptySquareBorderColor: v2 ? appWindow.theme_v2.bg400 : appWindow.theme.border
}
