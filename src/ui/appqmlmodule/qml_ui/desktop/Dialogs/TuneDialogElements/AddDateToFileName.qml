import QtQuick
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Puts the publication date before the file name, for downloads that know one.
BaseCheckBox {
    objectName: "addDateCheckBox"
    text: qsTr("Add date to file name") + App.loc.emptyString
}
