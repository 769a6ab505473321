import QtQuick
import org.veltrane.vlt

// A link: our own text in the link colour; `url` opens only when it is a web address.
BaseHandCursorLabel {
    id: root
    property string url
    property bool underline: true

    color: v2 ? appWindow.theme_v2.primary : appWindow.theme.link
    font.underline: underline && containsMouse
    onClicked: {
        if (url && App.tools && App.tools.isBrowsableUrl && App.tools.isBrowsableUrl(url))
            Qt.openUrlExternally(url);
    }
}
