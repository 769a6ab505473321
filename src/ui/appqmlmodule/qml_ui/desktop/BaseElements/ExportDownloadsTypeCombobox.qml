import QtQuick
import org.veltrane.vlt

// The export format: the program's own, a list of URLs, or CSV.
BaseComboBox {
    readonly property int exportDefault: 0
    readonly property int exportListOfUrls: 1
    readonly property int exportCsv: 2
    textRole: "text"
    valueRole: "value"
    model: [
        {"text": qsTr("Default format") + App.loc.emptyString, "value": exportDefault},
        {"text": qsTr("List of URLs") + App.loc.emptyString, "value": exportListOfUrls},
        {"text": qsTr("CSV file") + App.loc.emptyString, "value": exportCsv}
    ]
}
