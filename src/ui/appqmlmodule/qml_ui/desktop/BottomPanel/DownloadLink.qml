import QtQuick
import QtQuick.Controls
import org.veltrane.vlt
import "../BaseElements"

// A download's web-page or resource address: plain text, cut at the end with
// the whole address as tooltip, opened only when it is a web address.
BaseLabel {
    id: root
    property string url
    text: url
    elide: Text.ElideRight
    color: v2 ? appWindow.theme_v2.primary : appWindow.theme.link
    font.underline: area.containsMouse

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                menuLoader.active = true;
                menuLoader.item.popup();
            } else if (App.tools && App.tools.isBrowsableUrl(root.url)) {
                App.openDownloadUrl(root.url);
            }
        }
    }
    BaseToolTip {
        visible: area.containsMouse && root.truncated
        text: root.url
    }
    Loader {
        id: menuLoader
        active: false
        sourceComponent: CopyLinkMenu { url: root.url }
    }
}
