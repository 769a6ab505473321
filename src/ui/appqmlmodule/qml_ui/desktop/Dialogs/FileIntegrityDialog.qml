import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Check file integrity": the digest of one file of a download with the chosen
// algorithm, as the integrity tools find it, compared with one the user pastes.
BaseDialog {
    id: root
    objectName: "FileIntegrityDialog"
    readonly property alias tools: tools
    readonly property alias downloadId: tools.downloadId
    readonly property alias fileIndex: tools.fileIndex
    readonly property alias calculating: tools.calculating
    readonly property alias hash: tools.hash
    readonly property string expected: expectedField.text.trim().toLowerCase()

    title: qsTr("Check file integrity") + App.loc.emptyString

    FileIntegrityTools { id: tools }

    function openFor(id, index) {
        tools.reset(id, index === undefined ? 0 : index)
        expectedField.text = ""
        open()
        calculate()
    }

    function calculate() {
        tools.chooseIndex(algorithmCombo.currentIndex)
    }

    function abort() {
        tools.abort()
        close()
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
            text: tools.fileName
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
                onActivated: index => tools.chooseIndex(index)
            }
            BaseButton {
                objectName: "calculateButton"
                enabled: !!tools.hasher && !tools.calculating
                text: qsTr("Calculate") + App.loc.emptyString
                onClicked: root.calculate()
            }
        }

        BaseLabel { dialogLabel: true; text: qsTr("Hash:") + App.loc.emptyString }
        BaseTextField {
            objectName: "hashField"
            Layout.fillWidth: true
            readOnly: true
            text: !tools.calculating ? tools.hash
                  : tools.progress >= 0 ? (qsTr("Calculating... %1%") + App.loc.emptyString).arg(tools.progress)
                  : qsTr("Calculating...") + App.loc.emptyString
        }
        BaseLabel {
            objectName: "hashError"
            visible: tools.errorText.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: tools.errorText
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
