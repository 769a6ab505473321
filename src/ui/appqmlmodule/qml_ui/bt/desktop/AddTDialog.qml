import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../desktop/BaseElements"
import "../../desktop/Dialogs"
import ".."

// "Add trackers": tracker URLs, one per line, for the chosen torrents.
BaseDialog {
    id: root
    objectName: "AddTDialog"
    property var ids: []
    readonly property var settings: appWindow.uiSettingsTools ? appWindow.uiSettingsTools.settings : null
    readonly property var valid: bt.validTrackers(area.text)

    title: s.addTrackers

    Tools { id: bt }
    BtStrings { id: s }

    function openFor(downloadIds) {
        ids = downloadIds || [];
        area.text = settings && settings.btAddTString ? settings.btAddTString : "";
        open();
    }

    function apply() {
        if (!valid.length)
            return;
        bt.addTrackers(ids, area.text);
        if (settings)
            settings.btAddTString = valid.join("\n");
        close();
    }

    onCloseClick: close()

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: s.addTrackersHint }
        BaseTextArea {
            id: area
            objectName: "trackersArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 140 * appWindow.zoom
            wrapMode: TextEdit.NoWrap
            focus: true
        }
        BaseLabel {
            objectName: "trackersError"
            visible: area.text.trim().length > 0 && root.valid.length === 0
            text: qsTr("No valid tracker URL") + App.loc.emptyString
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: root.valid.length > 0 && root.ids.length > 0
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
