import QtQuick

// A download's progress bar: a filled share, or a moving stripe when the size is unknown.
Rectangle {
    id: root
    property int percent: -1
    property bool running: false
    property bool infinity: percent < 0
    property bool small: false

    implicitHeight: (small ? 3 : 6) * appWindow.zoom
    clip: true
    color: running ? appWindow.theme.progressRunningBackground : appWindow.theme.progressPausedBackground

    Rectangle {
        visible: !root.infinity
        height: parent.height
        width: parent.width * Math.max(0, Math.min(100, root.percent)) / 100
        x: LayoutMirroring.enabled ? parent.width - width : 0
        color: root.running ? appWindow.theme.progressRunning : appWindow.theme.progressPaused
    }

    Rectangle {
        id: stripe
        visible: root.infinity
        height: parent.height
        width: parent.width / 4
        color: root.running ? appWindow.theme.progressRunning : appWindow.theme.progressPaused
        NumberAnimation on x {
            running: root.infinity && root.running && root.visible
            from: -stripe.width
            to: root.width
            duration: 1500
            loops: Animation.Infinite
        }
    }
}
