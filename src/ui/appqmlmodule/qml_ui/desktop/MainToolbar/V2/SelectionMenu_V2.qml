import QtQuick
import QtQml.Models
import org.veltrane.vlt
import "../../BaseElements"
import "../../BaseElements/V2"

// Checks all rows, or exactly the rows of one state.
BaseMenu_V2 {
    id: root
    readonly property var model: App.downloads ? App.downloads.model : null
    // Filters downloading, uploading, finished and stopped.
    readonly property var items: [
        { text: qsTr("All") + App.loc.emptyString, filter: 0 },
        { text: qsTr("Downloads only") + App.loc.emptyString, filter: 8 },
        { text: qsTr("Uploads only") + App.loc.emptyString, filter: 16 },
        { text: qsTr("Completed") + App.loc.emptyString, filter: 2 },
        { text: qsTr("Stopped") + App.loc.emptyString, filter: 32 }
    ]

    function choose(filter) {
        if (!model)
            return;
        if (filter === 0)
            model.checkAll(true);
        else
            model.checkSome(filter, true, true);
    }

    Instantiator {
        model: root.items
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
        BaseMenuItem_V2 {
            required property var modelData
            text: modelData.text
            onTriggered: root.choose(modelData.filter)
        }
    }
}
