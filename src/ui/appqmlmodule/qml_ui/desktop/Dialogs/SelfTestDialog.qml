import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The self-test's log, with copying it and quitting the test run. Without a
// self-test in the program it never opens.
BaseDialog {
    id: root
    objectName: "SelfTestDialog"
    readonly property var selfTest: App.selfTest ? App.selfTest : null
    readonly property var logModel: selfTest ? selfTest.log : null

    title: qsTr("Self test") + App.loc.emptyString
    // The caller sizes it to the window; its content fills what it is given.
    width: implicitWidth
    height: implicitHeight

    function open() {
        if (selfTest)
            visible = true
    }

    function accept() { close() }

    onCloseClick: close()

    ColumnLayout {
        Layout.preferredWidth: Math.max(root.width - 40 * appWindow.zoom, 400 * appWindow.zoom)
        Layout.preferredHeight: Math.max(root.height - 100 * appWindow.zoom, 200 * appWindow.zoom)
        spacing: 6 * appWindow.zoom

        ListView {
            id: logList
            objectName: "selfTestLog"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.logModel
            ScrollBar.vertical: BaseScrollBar {}
            delegate: BaseLabel {
                required property var model
                width: logList.width - 12 * appWindow.zoom
                wrapMode: Text.Wrap
                text: model.text !== undefined ? String(model.text) : String(model.display)
                textFormat: Text.PlainText
                color: model.category === 0 ? appWindow.theme.errorMessage : (model.category === 1 ? appWindow.theme.warningMessage : appWindow.theme.foreground)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "copyLogButton"
                text: qsTr("Copy log") + App.loc.emptyString
                onClicked: if (root.selfTest) root.selfTest.copyLogToClipboard()
            }
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("Quit") + App.loc.emptyString
                onClicked: App.quit()
            }
        }
    }
}
