import QtQuick
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Fetches a media file in playing order so that it can be opened while it downloads.
BaseCheckBox {
    objectName: "playAsapCheckBox"
    text: qsTr("Play as soon as possible") + App.loc.emptyString
}
