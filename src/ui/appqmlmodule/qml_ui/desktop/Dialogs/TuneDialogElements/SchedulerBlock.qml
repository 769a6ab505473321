import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The days of the week and the hours within which a scheduled download runs.
ColumnLayout {
    id: root
    // Bit i for day i, Monday first.
    property int days: 0x7f
    // Minutes of the day.
    property int fromTime: 0
    property int toTime: lastMinute
    readonly property int lastMinute: 24 * 60 - 1
    readonly property bool valid: days !== 0
    readonly property var dayNames: [qsTr("Mon") + App.loc.emptyString, qsTr("Tue") + App.loc.emptyString,
                                     qsTr("Wed") + App.loc.emptyString, qsTr("Thu") + App.loc.emptyString,
                                     qsTr("Fri") + App.loc.emptyString, qsTr("Sat") + App.loc.emptyString,
                                     qsTr("Sun") + App.loc.emptyString]
    spacing: 6 * appWindow.zoom

    RowLayout {
        spacing: 10 * appWindow.zoom
        Repeater {
            model: 7
            BaseCheckBox {
                objectName: "schedulerDay" + index
                text: root.dayNames[index]
                checked: (root.days & (1 << index)) !== 0
                onClicked: root.days = checked ? (root.days | (1 << index)) : (root.days & ~(1 << index))
            }
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("From") + App.loc.emptyString }
        SchedulerTimeCombobox {
            objectName: "schedulerFrom"
            minutes: root.fromTime
            onMinutesChanged: root.fromTime = minutes
        }
        BaseLabel { text: qsTr("to") + App.loc.emptyString }
        // Whole hours, the day ending at its last minute ("23:59"), as the scheduler takes it.
        BaseComboBox {
            objectName: "schedulerTo"
            model: {
                let hours = [];
                for (let h = 1; h < 24; ++h)
                    hours.push((h < 10 ? "0" : "") + h + ":00");
                hours.push("23:59");
                return hours;
            }
            currentIndex: root.toTime >= root.lastMinute ? 23 : Math.max(0, Math.ceil(root.toTime / 60) - 1)
            onActivated: index => root.toTime = index === 23 ? root.lastMinute : (index + 1) * 60
        }
    }

    BaseLabel {
        objectName: "schedulerNoDaysText"
        visible: !root.valid
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
        text: qsTr("Set days of the week to enable Scheduler") + App.loc.emptyString
    }
}
