import QtQuick
import QtQuick.Controls

// A menu as wide as its widest item: plus 40 units in version 1, plus twice the largest padding in version 2.
Menu {
    id: root
    readonly property bool v2: appWindow.uiver === 2
    property bool insideMainMenu: false
    // Disabled submenu rows leave the menu, as disabled entries do where they hide.
    property bool hideDisabledSubmenus: false

    margins: (v2 ? 10 : 20) * appWindow.zoom
    topPadding: (v2 ? 4 : 6) * appWindow.zoom
    bottomPadding: topPadding
    leftPadding: v2 ? 4 * appWindow.zoom : 0
    rightPadding: leftPadding
    // The row of a submenu, padded as the other entries are (Fusion's own row
    // stands further left).
    delegate: BaseContextMenuItem {
        insideMainMenu: root.insideMainMenu
        text: subMenu ? subMenu.title + "  \u25b8" : ""
        visible: enabled || !root.hideDisabledSubmenus
    }

    width: {
        let widest = 0;
        let padding = 0;
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i);
            if (!item)
                continue;
            widest = Math.max(widest, item.implicitWidth);
            padding = Math.max(padding, item.leftPadding || 0, item.rightPadding || 0);
        }
        return v2 ? widest + 2 * padding : widest + 40 * appWindow.zoom;
    }

    background: Rectangle {
        implicitWidth: 100 * appWindow.zoom
        color: root.v2 ? appWindow.theme_v2.popupBgColor
                       : (root.insideMainMenu ? appWindow.theme.insideMainMenuBackground : appWindow.theme.background)
        border.color: root.v2 ? appWindow.theme_v2.outlineBorderColor : appWindow.theme.border
        radius: root.v2 ? 4 * appWindow.zoom : 0
    }
}
