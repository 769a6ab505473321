import QtQuick
import org.veltrane.vlt

// Whether a media download prefers its audio or its video.
BaseComboBox {
    readonly property int fileTypeAudio: 1
    readonly property int fileTypeVideo: 2
    textRole: "text"
    valueRole: "value"
    model: [
        {"text": qsTr("Video") + App.loc.emptyString, "value": fileTypeVideo},
        {"text": qsTr("Audio") + App.loc.emptyString, "value": fileTypeAudio}
    ]
}
