import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Add download": a link typed, pasted or picked as a file, the module that
// takes it when several can, and the building of the download.
BaseStandaloneCapableDialog {
    id: root
    objectName: "BuildDownloadDialog"
    title: qsTr("Add download") + App.loc.emptyString

    // The creation tools, handed on to the new-download dialog once built.
    property var downloadTools: ownTools
    property var modulesUids: []
    property var modulesDescriptions: []
    readonly property string urlText: urlField.text
    readonly property bool checking: downloadTools ? downloadTools.checkingIfAcceptableUrl === true : false
    readonly property bool building: downloadTools ? downloadTools.buildingDownload === true : false
    readonly property var lastError: downloadTools ? downloadTools.lastError : null
    readonly property bool hasError: lastError ? lastError.hasError === true : false
    readonly property string statusText: downloadTools && downloadTools.statusText ? downloadTools.statusText : ""
    readonly property bool busy: checking || building

    function oneLine(text) {
        return (text || "").replace(/[\r\n\t]+/g, " ")
    }

    function doOK() {
        if (!downloadTools || urlField.text.trim().length === 0)
            return
        if (urlField.text !== downloadTools.urlText)
            downloadTools.urlText = urlField.text
        downloadTools.doOK()
    }

    function doReject() {
        close()
        downloadTools.rejectRequest()
    }

    // Empty, or for a request from outside.
    function openFor(request) {
        downloadTools.resetState()
        downloadTools.setUrlText("")
        clearUrl()
        if (request)
            downloadTools.newDownloadByRequest(request)
    }

    // The main window's place of the new-download dialog takes the tools over.
    function showTuneDialog() {
        close()
        if (typeof tuneDownloadDialog !== "undefined" && tuneDownloadDialog)
            tuneDownloadDialog.openWith(function(d) { d.openFor(root.downloadTools) })
    }

    function clearUrl() {
        urlField.text = ""
        modulesUids = []
        modulesDescriptions = []
    }

    function pasteFromClipboard() {
        if (downloadTools)
            downloadTools.fromClipboard()
    }

    onOpenedChanged: if (opened) { urlField.forceActiveFocus(); urlField.selectAll() }
    onCloseClick: doReject()

    BuildDownloadTools {
        id: ownTools
    }

    Connections {
        target: root.downloadTools
        function onCreateRequestSuccess(id) { root.showTuneDialog() }
        function onFinished(id, added) { root.close() }
        function onReject() { root.close() }
        ignoreUnknownSignals: true
        function onModulesChanged(uids, descriptions) {
            root.modulesUids = uids || []
            root.modulesDescriptions = descriptions || []
        }
        function onUrlTextChanged() {
            if (root.downloadTools.urlText !== urlField.text)
                urlField.text = root.downloadTools.urlText
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        Layout.fillWidth: true
        spacing: 8 * appWindow.zoom

        BaseLabel {
            dialogLabel: true
            text: qsTr("Paste a download link or pick a file") + App.loc.emptyString
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6 * appWindow.zoom

            BaseTextField {
                id: urlField
                objectName: "urlField"
                Layout.fillWidth: true
                enabled: !root.building
                placeholderText: "https://"
                onTextEdited: if (root.downloadTools) root.downloadTools.urlText = text
                onAccepted: root.doOK()
            }

            BaseButton {
                objectName: "pasteButton"
                enabled: !root.building
                text: qsTr("Paste") + App.loc.emptyString
                onClicked: root.pasteFromClipboard()
            }

            BaseButton {
                objectName: "pickFileButton"
                enabled: !root.building
                text: "..."
                onClicked: fileDialog.open()
            }
        }

        BaseComboBox {
            id: modules
            objectName: "modulesCombo"
            Layout.fillWidth: true
            visible: root.modulesUids.length > 1
            model: root.modulesDescriptions
            onActivated: function(index) {
                if (root.downloadTools && index >= 0 && index < root.modulesUids.length)
                    root.downloadTools.modulesSelectedUid = root.modulesUids[index]
            }
        }

        ElidedLabelWithTooltip {
            objectName: "statusText"
            Layout.fillWidth: true
            visible: !root.hasError && root.statusText.length > 0
            dialogLabel: true
            text: root.oneLine(root.statusText)
            textFormat: Text.PlainText
        }

        ElidedLabelWithTooltip {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: root.hasError
            color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            text: root.hasError ? root.oneLine(root.lastError.displayTextShort) : ""
            toolTipText: root.hasError ? root.lastError.displayTextLong : ""
            textFormat: Text.PlainText
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            Item { Layout.fillWidth: true }

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: urlField.text.trim().length > 0 && !root.building
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.doOK()
            }

            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.doReject()
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Choose a file") + App.loc.emptyString
        onAccepted: {
            urlField.text = selectedFile.toString()
            if (root.downloadTools)
                root.downloadTools.urlText = urlField.text
        }
    }
}
