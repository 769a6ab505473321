import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Check file integrity": the digest of one file of a download with the chosen
// algorithm, compared with one the user pastes.
BaseDialog {
    id: root
    objectName: "FileIntegrityDialog"
    property double downloadId: -1
    property int fileIndex: 0
    property bool calculating: false
    property string hash
    property string errorText
    readonly property var hasher: App.downloads ? App.downloads.filesHash : null
    // The service's values for the combo box's MD5, SHA-1, SHA-256 and SHA-512.
    readonly property var algorithms: [1, 2, 4, 6]
    readonly property string expected: expectedField.text.trim().toLowerCase()

    title: qsTr("Check file integrity") + App.loc.emptyString

    function openFor(id, index) {
        downloadId = id
        fileIndex = index === undefined ? 0 : index
        hash = ""
        errorText = ""
        calculating = false
        expectedField.text = ""
        open()
    }

    function fileName() {
        const info = App.downloads && App.downloads.infos ? App.downloads.infos.info(downloadId) : null
        const file = info ? info.fileInfo(fileIndex) : null
        return file && file.path ? file.path : info ? info.title : ""
    }

    function calculate() {
        if (!hasher || calculating)
            return
        hash = ""
        errorText = ""
        calculating = true
        hasher.calculate(downloadId, fileIndex, algorithms[algorithmCombo.currentIndex])
    }

    function abort() {
        if (calculating && hasher)
            hasher.abortCalculate(downloadId, fileIndex)
        calculating = false
        close()
    }

    Connections {
        target: root.hasher
        function onFinished(id, index, value, error) {
            if (!root.calculating || id !== root.downloadId || index !== root.fileIndex)
                return
            root.calculating = false
            if (error && error.hasError)
                root.errorText = error.displayTextLong || qsTr("Unknown error") + App.loc.emptyString
            else
                root.hash = value
        }
    }

    onCloseClick: abort()
    onReturnPressed: calculate()

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        ElidedLabelWithTooltip {
            objectName: "fileName"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            text: root.fileName()
            textFormat: Text.PlainText
        }

        RowLayout {
            spacing: 8 * appWindow.zoom
            BaseLabel { dialogLabel: true; text: qsTr("Algorithm:") + App.loc.emptyString }
            HashAlgorithmCombobox {
                id: algorithmCombo
                objectName: "algorithmCombo"
                Layout.preferredWidth: 140 * appWindow.zoom
                currentIndex: 2
                enabled: !root.calculating
                onActivated: root.hash = ""
            }
            BaseButton {
                objectName: "calculateButton"
                enabled: !!root.hasher && !root.calculating
                text: qsTr("Calculate") + App.loc.emptyString
                onClicked: root.calculate()
            }
        }

        BaseLabel { dialogLabel: true; text: qsTr("Hash:") + App.loc.emptyString }
        BaseTextField {
            objectName: "hashField"
            Layout.fillWidth: true
            readOnly: true
            text: root.calculating ? qsTr("Calculating...") + App.loc.emptyString : root.hash
        }
        BaseLabel {
            objectName: "hashError"
            visible: root.errorText.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: root.errorText
            color: appWindow.theme.errorMessage
        }

        BaseLabel { dialogLabel: true; text: qsTr("Compare with:") + App.loc.emptyString }
        BaseTextField {
            id: expectedField
            objectName: "expectedField"
            Layout.fillWidth: true
        }
        BaseLabel {
            objectName: "compareResult"
            visible: root.hash.length > 0 && root.expected.length > 0
            text: root.expected === root.hash ? qsTr("The hashes match.") + App.loc.emptyString
                                              : qsTr("The hashes do not match.") + App.loc.emptyString
            color: root.expected === root.hash ? (appWindow.uiver === 2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground)
                                               : appWindow.theme.errorMessage
        }

        BaseButton {
            objectName: "cancelButton"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            text: qsTr("Close") + App.loc.emptyString
            onClicked: root.abort()
        }
    }
}
