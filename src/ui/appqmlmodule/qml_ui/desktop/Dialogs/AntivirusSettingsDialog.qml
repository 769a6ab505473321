import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Virus check" asked for with no antivirus set up: offers the settings page,
// opened at its antivirus block.
BaseDialog {
    id: root
    objectName: "AntivirusSettingsDialog"

    title: qsTr("Virus check") + App.loc.emptyString

    function openSettings() {
        close()
        appWindow.openSettings(true)
    }

    onCloseClick: close()
    onReturnPressed: openSettings()

    ColumnLayout {
        Layout.preferredWidth: 420 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel {
            objectName: "antivirusText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            dialogLabel: true
            text: qsTr("No antivirus program is configured. Choose one in the settings to check downloaded files for viruses.") + App.loc.emptyString
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Open settings") + App.loc.emptyString
                onClicked: root.openSettings()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
