import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "The download already exists": the existing download of a duplicate, with
// skipping it (or every pending duplicate) or adding it anyway. Closing or
// Escape rejects the new download.
BaseDialog {
    id: root
    objectName: "MergeDownloadsDialog"
    // The tools of the question on display; made here unless given.
    property var mergeTools: ownTools
    readonly property real newDownloadId: mergeTools ? mergeTools.newDownloadId : -1
    readonly property real existingDownloadId: mergeTools ? mergeTools.existingDownloadId : -1
    readonly property var existing: existingDownloadId >= 0 && App.downloads.infos
                                    ? App.downloads.infos.info(existingDownloadId) : null
    readonly property int pendingCount: App.downloads.mergeOptionsChooser
                                        ? App.downloads.mergeOptionsChooser.pendingNewDownloadIdsCount : 0
    readonly property bool addAnywayAllowed: mergeTools ? mergeTools.canAddAnyway === true : false

    // Skipping makes the existing download the current one.
    signal makeCurrentRequested(double downloadId)

    title: qsTr("The download already exists") + App.loc.emptyString

    function bytes(n) {
        if (n < 0)
            return qsTr("Unknown") + App.loc.emptyString
        return typeof App.bytesAsText === "function" ? App.bytesAsText(n) : n + " B"
    }

    function path() {
        if (!existing)
            return ""
        const folder = existing.destinationPath
        const name = existing.title
        return folder.length && name.length ? folder + "/" + name : folder + name
    }

    // False when another question is on display.
    function openFor(newId, existingId) {
        if (!mergeTools.take(newId, existingId))
            return false
        open()
        return true
    }

    function skip() { mergeTools.accept() }
    function skipAll() { mergeTools.acceptAll() }
    function downloadAnyway() { mergeTools.addAnyway() }
    function reject() { mergeTools.reject() }

    MergeDownloadsTools {
        id: ownTools
    }

    Connections {
        target: root.mergeTools
        function onCloseRequested() { root.close() }
        function onMakeCurrentRequested(id) { root.makeCurrentRequested(id) }
    }

    onCloseClick: reject()

    Connections {
        target: App.downloads.mergeOptionsChooser
        function onGotAbortMergeRequest(newId, existingId) {
            // Withdrawn by the engine while on display.
            if (root.opened && newId === root.newDownloadId) {
                root.mergeTools.reset()
                root.close()
                App.downloads.mergeOptionsChooser.requestAborted(newId)
            }
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        Layout.maximumWidth: 520 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 10 * appWindow.zoom
            rowSpacing: 6 * appWindow.zoom

            BaseLabel { dialogLabel: true; text: qsTr("URL:") + App.loc.emptyString }
            ElidedLabelWithTooltip {
                objectName: "existingUrl"
                Layout.fillWidth: true
                text: root.existing ? root.existing.resourceUrl.toString() : ""
                textFormat: Text.PlainText
            }

            BaseLabel { dialogLabel: true; text: qsTr("Path:") + App.loc.emptyString }
            ElidedLabelWithTooltip {
                objectName: "existingPath"
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                text: root.path().replace(/[\r\n\t]+/g, " ")
                textFormat: Text.PlainText
            }

            BaseLabel { dialogLabel: true; text: qsTr("Size:") + App.loc.emptyString }
            BaseLabel {
                objectName: "existingSize"
                text: root.existing ? root.bytes(root.existing.size) : ""
            }

            BaseLabel { dialogLabel: true; text: qsTr("Added at:") + App.loc.emptyString }
            BaseLabel {
                objectName: "existingAdded"
                text: root.existing ? root.existing.added.toLocaleString(Qt.locale(), Locale.ShortFormat) : ""
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "downloadButton"
                visible: root.addAnywayAllowed
                text: qsTr("Download") + App.loc.emptyString
                onClicked: root.downloadAnyway()
            }
            BaseButton {
                objectName: "skipAllButton"
                visible: root.pendingCount > 1
                text: (qsTr("Skip all (%1)") + App.loc.emptyString).arg(root.pendingCount)
                onClicked: root.skipAll()
            }
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Skip") + App.loc.emptyString
                onClicked: root.skip()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.reject()
            }
        }
    }
}
