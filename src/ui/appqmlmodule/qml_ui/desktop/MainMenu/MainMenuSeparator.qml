import QtQuick
import "../BaseElements"

// A separator that takes no room while hidden.
BaseContextMenuSeparator {
    height: visible ? implicitHeight : 0
}
