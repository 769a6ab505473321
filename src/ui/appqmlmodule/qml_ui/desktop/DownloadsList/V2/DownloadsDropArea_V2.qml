import QtQuick
import org.veltrane.vlt 1.0
import "../../BaseElements/V2"

// The new interface's drop area: the empty list, or the room below the last
// row. It only shows where to drop; the page's drop handler takes the drop.
Item {
    id: root
    objectName: "downloadsDropArea"

    // Short room (below a few rows) keeps the texts and leaves out the icon.
    readonly property bool roomForIcon: height >= 160 * appWindow.zoom

    DottedBorder_V2 {
        anchors.fill: parent
        anchors.leftMargin: appWindow.theme_v2.mainWindowLeftMargin * appWindow.zoom
        anchors.rightMargin: appWindow.theme_v2.mainWindowRightMargin * appWindow.zoom
        anchors.topMargin: appWindow.theme_v2.mainWindowTopMargin * appWindow.zoom
        anchors.bottomMargin: appWindow.theme_v2.mainWindowBottomMargin * appWindow.zoom
    }

    Column {
        anchors.centerIn: parent
        spacing: 8 * appWindow.zoom
        SvgImage_V2 {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.roomForIcon
            width: 32 * appWindow.zoom
            height: width
            source: appWindow.theme.mainTbImg.plus
            imageColor: appWindow.theme_v2.bg600
        }
        BaseText_V2 {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (App.cfg ? App.cfg.ddUrlText : "") + App.loc.emptyString
            fontSize: 16
            color: appWindow.theme_v2.bg700
        }
        BaseText_V2 {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("or add new download URL.") + App.loc.emptyString
            color: appWindow.theme_v2.bg600
        }
    }
}
