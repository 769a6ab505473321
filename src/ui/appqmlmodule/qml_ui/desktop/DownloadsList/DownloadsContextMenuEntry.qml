import QtQuick
import QtQuick.Controls
import "../BaseElements"

// A context-menu entry that leaves the menu when it does not apply, and,
// in the three-dots form, when it is disabled.
BaseContextMenuItem {
    property bool shown: true
    property bool hideDisabled: false
    readonly property bool present: shown && (enabled || !hideDisabled)
    visible: present
    height: present ? implicitHeight : 0
}
