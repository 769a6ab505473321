import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Scheduler" of downloads: the days of the week and the hours in which they
// may run, as the scheduler tools read and write them.
BaseDialog {
    id: root
    objectName: "SchedulerDialog"
    property alias downloadIds: tools.downloadIds
    property alias scheduleEnabled: tools.schedulerEnabled
    property alias days: tools.days
    property alias fromTime: tools.fromTime
    property alias toTime: tools.toTime
    readonly property alias tools: tools
    readonly property var dayNames: [qsTr("Mon") + App.loc.emptyString, qsTr("Tue") + App.loc.emptyString,
                                     qsTr("Wed") + App.loc.emptyString, qsTr("Thu") + App.loc.emptyString,
                                     qsTr("Fri") + App.loc.emptyString, qsTr("Sat") + App.loc.emptyString,
                                     qsTr("Sun") + App.loc.emptyString]

    title: qsTr("Scheduler") + App.loc.emptyString

    SchedulerTools { id: tools }

    function showLoaded() {
        fromField.text = tools.timeText(tools.fromTime);
        toField.text = tools.timeText(tools.toTime);
        open();
    }

    function openFor(ids) {
        if (!ids || ids.length === 0 || !tools.scheduler)
            return;
        tools.loadForDownloads(ids);
        showLoaded();
    }

    // The schedule new downloads get, and the given downloads with it.
    function openForNewDownloads(ids) {
        if (!tools.dmcore)
            return;
        tools.loadForNewDownloads(ids);
        showLoaded();
    }

    function accept() {
        if (tools.apply())
            close();
    }

    function cancel() {
        tools.reset();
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
            checked: tools.schedulerEnabled
            enabled: !tools.daysMissing || tools.schedulerEnabled
            onClicked: tools.schedulerEnabled = checked
        }

        RowLayout {
            enabled: tools.schedulerEnabled
            spacing: 10 * appWindow.zoom
            Repeater {
                model: 7
                BaseCheckBox {
                    objectName: "scheduleDay" + index
                    text: root.dayNames[index]
                    checked: tools.isDaySet(index)
                    onClicked: tools.setDay(index, checked)
                }
            }
        }

        RowLayout {
            enabled: tools.schedulerEnabled
            spacing: 8 * appWindow.zoom
            BaseLabel { text: qsTr("From") + App.loc.emptyString }
            BaseTextField {
                id: fromField
                objectName: "scheduleFrom"
                Layout.preferredWidth: 70 * appWindow.zoom
                validator: RegularExpressionValidator { regularExpression: /\d{0,2}:?\d{0,2}/ }
                onTextEdited: {
                    const minutes = tools.readTime(text);
                    if (minutes >= 0)
                        tools.fromTime = minutes;
                }
                onEditingFinished: text = tools.timeText(tools.fromTime)
            }
            BaseLabel { text: qsTr("to") + App.loc.emptyString }
            BaseTextField {
                id: toField
                objectName: "scheduleTo"
                Layout.preferredWidth: 70 * appWindow.zoom
                validator: RegularExpressionValidator { regularExpression: /\d{0,2}:?\d{0,2}/ }
                onTextEdited: {
                    const minutes = tools.readTime(text);
                    if (minutes >= 0)
                        tools.toTime = minutes;
                }
                onEditingFinished: text = tools.timeText(tools.toTime)
            }
        }

        BaseLabel {
            objectName: "daysWarning"
            visible: !tools.valid
            color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
            text: tools.daysMissingText
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: tools.valid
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
