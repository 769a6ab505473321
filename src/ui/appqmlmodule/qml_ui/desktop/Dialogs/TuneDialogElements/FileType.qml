import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Whether a media download keeps its video or only its audio.
RowLayout {
    id: root
    // AbstractDownloadsUi::FileType: 1 audio, 2 video.
    property int fileType: 2
    signal chosen(int fileType)
    spacing: 8 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("File type") + App.loc.emptyString
    }
    PreferredFileTypeCombobox {
        id: combo
        objectName: "fileTypeCombo"
        Layout.preferredWidth: 140 * appWindow.zoom
        currentIndex: Math.max(0, indexOfValue(root.fileType))
        onActivated: root.chosen(currentValue)
    }
}
