import QtQuick
import QtQuick.Controls
import org.veltrane.vlt 1.0

// What an empty filtered list says, with the way back.
Column {
    id: root

    property var viewTools: null
    property color color: "gray"
    readonly property string emptyString: App.loc.emptyString
    readonly property bool shown: viewTools !== null && (viewTools.emptySearchResults || viewTools.emptyTagResults
            || viewTools.emptyActiveDownloadsList || viewTools.emptyCompleteDownloadsList)

    visible: shown
    spacing: 8 * appWindow.zoom

    Text {
        objectName: "downloadsNoResultsText"
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        font.pixelSize: 16 * appWindow.fontZoom
        color: root.color
        text: !root.shown ? ""
              : root.viewTools.emptySearchResults
              ? qsTr("No results found for") + root.emptyString + " \u201C" + root.viewTools.downloadsTitleFilter + "\u201D"
              : root.viewTools.emptyTagResults ? qsTr("No downloads with this tag") + root.emptyString
              : root.viewTools.emptyActiveDownloadsList ? qsTr("No active downloads") + root.emptyString
              : qsTr("No completed downloads") + root.emptyString
    }
    Button {
        objectName: "downloadsShowAllButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Show all") + root.emptyString
        onClicked: if (root.viewTools) root.viewTools.showAll()
    }
}
