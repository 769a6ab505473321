pragma Singleton
import QtQuick

// Controls swap left and right paddings themselves only for some items; these
// give the side that is meant while the layout is mirrored.
QtObject {
    function leftPadding(l, r) {
        return LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft ? r : l;
    }
    function rightPadding(l, r) {
        return LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft ? l : r;
    }
    function leftMargin(l, r) { return l; }
    function rightMargin(l, r) { return r; }
}
