import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl

// A tool button of a list row. Its panel shows only under the pointer, a
// press or the focus, and most rows never show it: it is made only then.
ToolButton {
    id: button
    background: Item {
        implicitWidth: 20
        implicitHeight: 20
        Loader {
            anchors.fill: parent
            active: button.down || button.checked || button.highlighted || button.visualFocus
                    || (button.enabled && button.hovered)
            sourceComponent: Component {
                ButtonPanel {
                    control: button
                }
            }
        }
    }
}
