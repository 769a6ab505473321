import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools/ConvertedFiles.js" as ConvertedFiles

// The mp3 and mp4 files made from the download as a tree by folders, with a
// name filter.
Item {
    id: root
    objectName: "convertedTab"
    property var tools: null
    property var downloadItem: null
    readonly property var info3: tools ? tools.info3 : null
    readonly property string e: App.loc.emptyString
    readonly property var files: {
        // Read for the binding: a result's files change in place.
        const parts = info3 ? [info3.mp3 ? info3.mp3.files : null, info3.mp4 ? info3.mp4.files : null] : [];
        const needle = filter.text.toLowerCase();
        return ConvertedFiles.files(info3).filter(f => needle === "" || f.name.toLowerCase().indexOf(needle) >= 0);
    }
    readonly property var rows: ConvertedFiles.rows(ConvertedFiles.tree(files), 0)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5 * appWindow.zoom
        BaseTextField {
            id: filter
            Layout.preferredWidth: 240 * appWindow.zoom
            placeholderText: qsTr("Filter by name") + e
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.rows
            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                BaseLabel {
                    Layout.fillWidth: true
                    leftPadding: modelData.depth * 16 * appWindow.zoom
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    font.bold: modelData.isFolder
                    text: modelData.isFolder ? modelData.name + " (" + modelData.filesCount + ")" : modelData.name
                }
                BaseLabel { text: modelData.format; Layout.preferredWidth: 60 * appWindow.zoom }
                BaseLabel {
                    Layout.preferredWidth: 90 * appWindow.zoom
                    text: modelData.size >= 0 ? App.bytesAsText(modelData.size) : ""
                }
                BaseHandCursorLabel {
                    text: qsTr("Open") + e
                    visible: !appWindow.rcClientActive && !modelData.isFolder
                    onClicked: App.tools.launchFile(modelData.path)
                }
                BaseHandCursorLabel {
                    text: qsTr("Show in folder") + e
                    visible: !appWindow.rcClientActive
                    onClicked: App.tools.showFileInFolder(modelData.path)
                }
            }
        }
    }
}
