import QtQuick

// The new interface's progress bar: rounded, primary while running.
Rectangle {
    id: root
    property int percent: -1
    property bool running: false
    property bool infinity: percent < 0
    property color runningColor: appWindow.theme_v2.primary
    property color pausedColor: appWindow.theme_v2.bg600

    implicitHeight: 4 * appWindow.zoom
    radius: height / 2
    clip: true
    color: appWindow.theme_v2.bg400

    Rectangle {
        visible: !root.infinity
        height: parent.height
        radius: parent.radius
        width: parent.width * Math.max(0, Math.min(100, root.percent)) / 100
        x: LayoutMirroring.enabled ? parent.width - width : 0
        color: root.running ? root.runningColor : root.pausedColor
    }

    Rectangle {
        id: stripe
        visible: root.infinity
        height: parent.height
        radius: parent.radius
        width: parent.width / 4
        color: root.running ? root.runningColor : root.pausedColor
        NumberAnimation on x {
            running: root.infinity && root.running && root.visible
            from: -stripe.width
            to: root.width
            duration: 1500
            loops: Animation.Infinite
        }
    }
}
