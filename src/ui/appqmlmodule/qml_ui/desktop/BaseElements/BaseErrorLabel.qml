import QtQuick
import org.veltrane.vlt

// One error line: an exclamation mark and the error's text, elided with a tooltip.
// A web page answered in place of the file gets its own text and, in the long form, a link to that page.
Row {
    id: root
    property var error: null
    property bool shortVersion: true
    property string resourceUrl
    property bool compact: appWindow.compactView
    property color errorColor: appWindow.theme.errorMessage
    readonly property bool unwanted: !!error && !!error.isUnwantedBehaviorError
    readonly property string errorText: {
        if (!error)
            return "";
        if (unwanted) {
            const t = qsTr("Server has returned a web page.") + App.loc.emptyString;
            return shortVersion && t.endsWith(".") ? t.slice(0, -1) : t;
        }
        return (shortVersion ? error.displayTextShort : error.displayTextLong) || "";
    }

    spacing: 4 * appWindow.zoom
    clip: true

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 12 * appWindow.zoom
        height: width
        radius: width / 2
        color: root.errorColor
        Text {
            anchors.centerIn: parent
            text: "!"
            color: "#fff"
            font.pixelSize: 10 * appWindow.fontZoom
            font.bold: true
        }
    }

    ElidedLabelWithTooltip {
        width: Math.min(implicitWidth, root.width - x)
        text: root.errorText
        color: root.errorColor
        fontSize: root.compact ? 12 : 13
    }

    BaseHyperLabel {
        visible: root.unwanted && !root.shortVersion && root.resourceUrl.length > 0
        text: qsTr("Click to open it in the web browser.") + App.loc.emptyString
        url: root.resourceUrl
        fontSize: root.compact ? 12 : 13
    }
}
