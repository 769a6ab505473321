import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Confirm": the downloads are done and the computer is about to sleep,
// hibernate or shut down. Nobody answering lets it go on once the countdown
// ends, as asked for when the user chose it; either answer clears the choice.
BaseDialog {
    id: root
    objectName: "ShutdownDialog"
    readonly property ShutdownTools tools: ShutdownTools {}
    readonly property var power: tools.pm
    readonly property int shutdownType: tools.chosenType
    property int countdownSeconds: 60
    property int secondsLeft: countdownSeconds
    property bool answered: false

    title: qsTr("Confirm") + App.loc.emptyString

    function secondsText() {
        return secondsLeft === 1 ? qsTr("1 second") + App.loc.emptyString
                                 : (qsTr("%1 seconds") + App.loc.emptyString).arg(secondsLeft)
    }

    function questionText() {
        switch (shutdownType) {
        case 1: return (qsTr("All downloads are completed. The computer will go to sleep in %1.") + App.loc.emptyString).arg(secondsText())
        case 2: return (qsTr("All downloads are completed. The computer will hibernate in %1.") + App.loc.emptyString).arg(secondsText())
        default: return (qsTr("All downloads are completed. The computer will shut down in %1.") + App.loc.emptyString).arg(secondsText())
        }
    }

    function actionText() {
        switch (shutdownType) {
        case 1: return qsTr("Sleep now") + App.loc.emptyString
        case 2: return qsTr("Hibernate now") + App.loc.emptyString
        default: return qsTr("Shut down now") + App.loc.emptyString
        }
    }

    function answer(accepted) {
        if (answered)
            return
        answered = true
        countdown.stop()
        close()
        tools.answerConfirmation(accepted)
    }

    function accept() { answer(true) }
    function reject() { answer(false) }

    onAboutToShow: {
        answered = false
        secondsLeft = countdownSeconds
        if (power)
            countdown.start()
    }
    onClosed: answer(false)
    onCloseClick: reject()

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        onTriggered: {
            root.secondsLeft = Math.max(0, root.secondsLeft - 1)
            if (root.secondsLeft === 0)
                root.accept()
        }
    }

    DialogWrappedLabel {
        objectName: "shutdownText"
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        text: root.power ? root.questionText() : ""
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseButton {
            objectName: "okButton"
            enabled: !!root.power
            text: root.actionText()
            onClicked: root.accept()
        }
        BaseButton {
            objectName: "cancelButton"
            blueBtn: true
            text: qsTr("Cancel") + App.loc.emptyString
            onClicked: root.reject()
        }
    }
}
