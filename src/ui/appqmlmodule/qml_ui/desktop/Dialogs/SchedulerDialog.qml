import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Scheduler" of existing downloads: the days of the week and the hours in
// which they may run. It starts from the first download's schedule; OK sets
// the schedule on every download, or removes their schedules when it is off.
// A schedule without a day can never run, so it cannot be switched on.
BaseDialog {
    id: root
    objectName: "SchedulerDialog"
    property var downloadIds: []
    property bool scheduleEnabled: false
    // Bit 0 Monday to bit 6 Sunday.
    property int days: 0x7f
    property int fromTime: 0
    property int toTime: 23 * 60 + 59
    readonly property var scheduler: App.downloads ? App.downloads.scheduler : null
    readonly property bool daysMissing: days === 0
    readonly property var dayNames: [qsTr("Mon") + App.loc.emptyString, qsTr("Tue") + App.loc.emptyString,
                                     qsTr("Wed") + App.loc.emptyString, qsTr("Thu") + App.loc.emptyString,
                                     qsTr("Fri") + App.loc.emptyString, qsTr("Sat") + App.loc.emptyString,
                                     qsTr("Sun") + App.loc.emptyString]

    title: qsTr("Scheduler") + App.loc.emptyString

    function openFor(ids) {
        if (!ids || ids.length === 0 || !scheduler)
            return;
        downloadIds = ids.slice();
        const first = downloadIds[0];
        scheduleEnabled = scheduler.isScheduled(first);
        days = scheduleEnabled ? scheduler.days(first) : 0x7f;
        fromTime = scheduleEnabled ? scheduler.fromTime(first) : 0;
        toTime = scheduleEnabled ? scheduler.toTime(first) : 23 * 60 + 59;
        fromField.text = JsTools.timeUtils.minutesToTime(fromTime);
        toField.text = JsTools.timeUtils.minutesToTime(toTime);
        open();
    }

    function accept() {
        if (scheduleEnabled && daysMissing)
            return;
        const ids = downloadIds;
        downloadIds = [];
        close();
        if (!scheduler)
            return;
        ids.forEach(id => {
            if (scheduleEnabled)
                scheduler.setSchedule(id, root.days, root.fromTime, root.toTime);
            else if (scheduler.isScheduled(id))
                scheduler.removeSchedule(id);
        });
    }

    function cancel() {
        downloadIds = [];
        close();
    }

    onCloseClick: cancel()
    onReturnPressed: accept()

    ColumnLayout {
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        spacing: 10 * appWindow.zoom

        BaseCheckBox {
            objectName: "scheduleEnabled"
            text: qsTr("Run only at the scheduled time") + App.loc.emptyString
            checked: root.scheduleEnabled
            enabled: !root.daysMissing || root.scheduleEnabled
            onClicked: root.scheduleEnabled = checked
        }

        RowLayout {
            enabled: root.scheduleEnabled
            spacing: 10 * appWindow.zoom
            Repeater {
                model: 7
                BaseCheckBox {
                    objectName: "scheduleDay" + index
                    text: root.dayNames[index]
                    checked: (root.days & (1 << index)) !== 0
                    onClicked: root.days = checked ? (root.days | (1 << index)) : (root.days & ~(1 << index))
                }
            }
        }

        RowLayout {
            enabled: root.scheduleEnabled
            spacing: 8 * appWindow.zoom
            BaseLabel { text: qsTr("From") + App.loc.emptyString }
            BaseTextField {
                id: fromField
                objectName: "scheduleFrom"
                Layout.preferredWidth: 70 * appWindow.zoom
                validator: RegularExpressionValidator { regularExpression: /\d{0,2}:?\d{0,2}/ }
                onTextEdited: if (/^\d{1,2}:\d{1,2}$/.test(text)) root.fromTime = JsTools.timeUtils.timeToMinutes(text)
                onEditingFinished: text = JsTools.timeUtils.minutesToTime(root.fromTime)
            }
            BaseLabel { text: qsTr("to") + App.loc.emptyString }
            BaseTextField {
                id: toField
                objectName: "scheduleTo"
                Layout.preferredWidth: 70 * appWindow.zoom
                validator: RegularExpressionValidator { regularExpression: /\d{0,2}:?\d{0,2}/ }
                onTextEdited: if (/^\d{1,2}:\d{1,2}$/.test(text)) root.toTime = JsTools.timeUtils.timeToMinutes(text)
                onEditingFinished: text = JsTools.timeUtils.minutesToTime(root.toTime)
            }
        }

        BaseLabel {
            objectName: "daysWarning"
            visible: root.scheduleEnabled && root.daysMissing
            color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            text: qsTr("Set days of the week to enable Scheduler") + App.loc.emptyString
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !(root.scheduleEnabled && root.daysMissing)
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.accept()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.cancel()
            }
        }
    }
}
