import QtQuick
import QtQuick.Window
import CppControls 1.0 as Cpp
import org.veltrane.vlt 1.0

// A top-level dialog window for one stand-alone dialog: fixed to the dialog's
// size, centred on the screen, its close button closing the dialog.
Window {
    id: root
    objectName: "StandaloneCapableDialogHostWindow"
    property Component dialogComponent
    property string dialogTitle: dialog ? dialog.title : ""
    readonly property var dialog: loader.item
    readonly property bool opened: visible

    // After showing, the window is pushed to the foreground every raiseInterval
    // ms until it is active, but no longer than raiseLoopLimitMs: under Wayland
    // or focus-stealing prevention it may never become active.
    property int raiseInterval: 5
    property int raiseLoopLimitMs: 1000
    property var isActive: function() { return root.active }
    property int raiseAttempts: 0
    property real raiseStartedAt: 0
    readonly property bool raising: raiseTimer.running

    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: dialogTitle
    color: appWindow.uiver === 2 ? appWindow.theme_v2.dialogBgColor : appWindow.theme.dialogBackground
    width: Math.max(1, loader.implicitWidth)
    height: Math.max(1, loader.implicitHeight)
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    visible: false

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: root.dialogComponent
        onLoaded: {
            item.standalone = true
            item.host = root
        }
    }

    // The frame follows the application's theme, as the main window's does.
    Cpp.WindowAppearanceInOs {
        id: appearance
        objectName: "hostWindowAppearance"
        darkMode: App.useDarkTheme === true
        titleBarBackgroundColor: App.titleBarBackgroundColor
        titleBarTextColor: App.titleBarTextColor
    }

    Binding {
        target: root.dialog
        property: "opened"
        value: root.visible
        when: root.dialog !== null
    }

    function openDialog() {
        x = Screen.virtualX + Math.round((Screen.width - width) / 2)
        y = Screen.virtualY + Math.round((Screen.height - height) / 2)
        show()
        raiseAndActivate()
        startRaiseLoop()
    }

    function closeDialog() {
        raiseTimer.stop()
        hide()
    }

    function raiseAndActivate() {
        raise()
        requestActivate()
    }

    function startRaiseLoop() {
        raiseAttempts = 0
        raiseStartedAt = Date.now()
        raiseTimer.restart()
    }

    // One step of the loop; false once it has ended.
    function raiseTick(now) {
        if (!visible || isActive()) {
            raiseTimer.stop()
            return false
        }
        if (now - raiseStartedAt >= raiseLoopLimitMs) {
            raiseTimer.stop()
            App.log("[StandaloneCapableDialogHostWindow]: window not active after " + raiseLoopLimitMs
                    + " ms; no longer pushed to the foreground")
            return false
        }
        ++raiseAttempts
        App.forceSetWindowForeground(root)
        return true
    }

    Timer {
        id: raiseTimer
        interval: root.raiseInterval
        repeat: true
        onTriggered: root.raiseTick(Date.now())
    }

    onClosing: function(close) {
        close.accepted = false
        if (dialog)
            dialog.closeClick()
        else
            closeDialog()
    }
}
