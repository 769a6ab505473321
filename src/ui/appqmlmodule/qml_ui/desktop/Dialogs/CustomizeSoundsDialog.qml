import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import org.veltrane.vlt.appnotificationevent 1.0
import "../BaseElements"

// "Customize sounds": the sound file of each notification event; an empty
// field is no sound. Nothing changes until OK.
BaseDialog {
    id: root
    objectName: "CustomizeSoundsDialog"
    readonly property var mgr: App.soundNotifMgr ? App.soundNotifMgr : null
    readonly property var events: [
        {"event": AppNotificationEvent.DownloadsAdded, "name": "added", "text": qsTr("Download added") + App.loc.emptyString},
        {"event": AppNotificationEvent.DownloadsCompleted, "name": "completed", "text": qsTr("Download completed") + App.loc.emptyString},
        {"event": AppNotificationEvent.DownloadsFailed, "name": "failed", "text": qsTr("Download failed") + App.loc.emptyString},
        {"event": AppNotificationEvent.NoActiveDownloads, "name": "idle", "text": qsTr("All downloads completed") + App.loc.emptyString}]
    property var paths: ["", "", "", ""]
    readonly property bool allValid: paths.every(p => valid(p))

    title: qsTr("Customize sounds") + App.loc.emptyString

    function pathOf(url) {
        const text = url ? url.toString() : ""
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text
    }

    // A local path names an existing file; other sources (the program's own) are kept as they are.
    function valid(path) {
        return path === "" || !path.startsWith("/") || App.tools.localFileExists(path)
    }

    function sourceOf(path) {
        return path.startsWith("/") ? App.tools.qmlUrlFromLocalFile(path) : path
    }

    onAboutToShow: paths = mgr ? events.map(e => pathOf(mgr.soundSource(e.event))) : ["", "", "", ""]

    function setPath(index, path) {
        const next = paths.slice()
        next[index] = path.trim()
        paths = next
    }

    function apply() {
        if (!mgr || !allValid)
            return
        for (let i = 0; i < events.length; ++i)
            if (pathOf(mgr.soundSource(events[i].event)) !== paths[i])
                mgr.setSoundSource(events[i].event, sourceOf(paths[i]))
        close()
    }

    onCloseClick: close()
    onReturnPressed: apply()

    ColumnLayout {
        Layout.preferredWidth: 560 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        GridLayout {
            columns: 4
            columnSpacing: 6 * appWindow.zoom
            rowSpacing: 6 * appWindow.zoom
            Layout.fillWidth: true

            Repeater {
                model: root.events.length
                delegate: BaseLabel {
                    required property int index
                    Layout.row: index
                    Layout.column: 0
                    text: root.events[index].text
                }
            }
            Repeater {
                model: root.events.length
                delegate: BaseTextField {
                    required property int index
                    objectName: root.events[index].name + "Sound"
                    Layout.row: index
                    Layout.column: 1
                    Layout.fillWidth: true
                    text: root.paths[index]
                    onTextEdited: root.setPath(index, text)
                    onAccepted: root.apply()
                }
            }
            Repeater {
                model: root.events.length
                delegate: PickFileButton {
                    required property int index
                    Layout.row: index
                    Layout.column: 2
                    dialogTitle: root.title
                    nameFilters: [qsTr("Sound files") + " (*.wav *.mp3 *.ogg *.oga *.flac)" + App.loc.emptyString]
                    onPicked: path => root.setPath(index, path)
                }
            }
            Repeater {
                model: root.events.length
                delegate: BaseButton {
                    required property int index
                    objectName: root.events[index].name + "Play"
                    Layout.row: index
                    Layout.column: 3
                    smallBtn: true
                    // Plays what is stored: a typed path is heard after OK.
                    enabled: !!root.mgr && root.paths[index] !== ""
                    text: qsTr("Play") + App.loc.emptyString
                    onClicked: root.mgr.playSound(root.events[index].event)
                }
            }
        }

        BaseLabel {
            objectName: "soundError"
            visible: !root.allValid
            text: qsTr("The sound file does not exist.") + App.loc.emptyString
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.mgr && root.allValid
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.apply()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
