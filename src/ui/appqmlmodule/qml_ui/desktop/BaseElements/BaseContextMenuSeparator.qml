import QtQuick
import QtQuick.Controls

MenuSeparator {
    padding: 0
    topPadding: 4 * appWindow.zoom
    bottomPadding: topPadding
    contentItem: Rectangle {
        implicitWidth: 100 * appWindow.zoom
        implicitHeight: 1 * appWindow.zoom
        color: appWindow.uiver === 2 ? appWindow.theme_v2.outlineBorderColor : appWindow.theme.border
    }
}
