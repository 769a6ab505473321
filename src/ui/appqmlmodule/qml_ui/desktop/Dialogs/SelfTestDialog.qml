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
    readonly property var test: selfTest ? selfTest.test : null
    readonly property bool testRunning: test ? test.running : false

    title: "App Self Test"
    // The run ends by its buttons only: it is the whole purpose of this process.
    showCloseButton: false
    // The caller sizes it to the window; its content fills what it is given.
    width: implicitWidth
    height: implicitHeight

    function open() {
        if (selfTest)
            visible = true
    }

    onCloseClick: {}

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
                color: model.category === 0 ? "red" : (model.category === 1 ? "darkorange" : "black")
            }
        }

        BaseLabel {
            objectName: "selfTestStatus"
            font.bold: true
            text: root.testRunning ? "IN PROGRESS" : (root.test && root.test.hasErrors ? "FAILED" : "SUCCEEDED")
            color: root.testRunning ? "black" : (root.test && root.test.hasErrors ? "red" : "green")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "copyLogButton"
                text: "Copy log to clipboard"
                onClicked: if (root.selfTest) root.selfTest.copyLogToClipboard()
            }
            BaseButton {
                objectName: "exitButton"
                blueBtn: true
                text: root.testRunning ? "Abort and Exit" : "Exit"
                onClicked: App.quit()
            }
        }
    }
}
