import QtQuick

// The quality (version) of a media download, by the names the download gives.
BaseComboBox {
    id: root
    property var versions: []
    property int selectedVersion: 0
    model: versions
    currentIndex: selectedVersion
    onActivated: index => selectedVersion = index
}
