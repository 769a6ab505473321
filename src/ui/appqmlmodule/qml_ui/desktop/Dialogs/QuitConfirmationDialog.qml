import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// Asked before a quit that would lose running work; the answer goes back to
// the quit manager, and anything but "Yes" keeps the program running.
BaseDialog {
    id: root
    objectName: "QuitConfirmationDialog"
    // What would be lost, as the quit manager describes it.
    property string message
    property bool answered: false

    title: qsTr("Are you sure you want to quit?") + App.loc.emptyString

    function answer(confirmed) {
        if (answered)
            return
        answered = true
        close()
        App.reportQuitConfirmationResult(confirmed)
    }

    onAboutToShow: answered = false
    // Closed in any other way (the window going away): the quit does not go on.
    onClosed: answer(false)
    onCloseClick: answer(false)

    DialogWrappedLabel {
        objectName: "quitMessage"
        visible: text.length > 0
        Layout.preferredWidth: 460 * appWindow.zoom
        Layout.maximumWidth: 460 * appWindow.zoom
        text: root.message
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseButton {
            objectName: "okButton"
            text: qsTr("Yes") + App.loc.emptyString
            onClicked: root.answer(true)
        }
        BaseButton {
            objectName: "cancelButton"
            blueBtn: true
            text: qsTr("No") + App.loc.emptyString
            onClicked: root.answer(false)
        }
    }
}
