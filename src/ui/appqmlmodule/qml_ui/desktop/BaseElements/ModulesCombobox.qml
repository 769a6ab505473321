import QtQuick

// The downloads module of a URL, when several can take it.
BaseComboBox {
    id: root
    property var uids: []
    property var descriptions: []
    readonly property string currentUid: currentIndex >= 0 && currentIndex < uids.length ? uids[currentIndex] : ""
    visible: uids.length > 1
    model: descriptions
}
