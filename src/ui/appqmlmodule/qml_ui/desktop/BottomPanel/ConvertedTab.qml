import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The mp3 and mp4 files made from the download, with a name filter.
Item {
    id: root
    objectName: "convertedTab"
    property var tools: null
    property var downloadItem: null
    readonly property var info3: tools ? tools.info3 : null
    readonly property string e: App.loc.emptyString
    readonly property var files: {
        let result = [];
        for (const format of ["mp3", "mp4"]) {
            const r = info3 ? info3[format] : null;
            if (!r || r.empty)
                continue;
            for (const f of r.files) {
                const name = String(f);
                if (filter.text === "" || name.toLowerCase().indexOf(filter.text.toLowerCase()) >= 0)
                    result.push({ name: name, format: format, path: r.dir + "/" + name });
            }
        }
        return result;
    }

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
            model: root.files
            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                BaseLabel { text: modelData.name; Layout.fillWidth: true; elide: Text.ElideMiddle }
                BaseLabel { text: modelData.format; Layout.preferredWidth: 60 * appWindow.zoom }
                BaseHandCursorLabel {
                    text: qsTr("Open") + e
                    visible: !appWindow.rcClientActive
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
