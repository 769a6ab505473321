import QtQuick
import "../"

// The dashed frame of the new interface's drop area.
DottedBorder {
    color: appWindow.theme_v2.outlineBorderColor
    lineWidth: 1 * appWindow.zoom
    radius: 8 * appWindow.zoom
}
