import QtQuick
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Whether the new download runs only within a weekly time window.
BaseCheckBox {
    objectName: "schedulerCheckBox"
    text: qsTr("Schedule this download") + App.loc.emptyString
}
