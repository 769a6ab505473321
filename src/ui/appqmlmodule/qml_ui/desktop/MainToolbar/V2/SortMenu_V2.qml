import QtQuick
import QtQml.Models
import org.veltrane.vlt
import "../../BaseElements"
import "../../BaseElements/V2"

// The list's sort modes, in the order the button offers them.
BaseMenu_V2 {
    id: root
    property var sortTools: null
    readonly property var modes: !sortTools ? [] : [
        { text: qsTr("Newest") + App.loc.emptyString, by: sortTools.sortByCreationTime, asc: false },
        { text: qsTr("Old") + App.loc.emptyString, by: sortTools.sortByCreationTime, asc: true },
        { text: qsTr("A-Z") + App.loc.emptyString, by: sortTools.sortByTitle, asc: true },
        { text: qsTr("Z-A") + App.loc.emptyString, by: sortTools.sortByTitle, asc: false },
        { text: qsTr("By size: large") + App.loc.emptyString, by: sortTools.sortBySize, asc: false },
        { text: qsTr("By size: small") + App.loc.emptyString, by: sortTools.sortBySize, asc: true },
        { text: qsTr("By status: ascending") + App.loc.emptyString, by: sortTools.sortByStatus, asc: true },
        { text: qsTr("By status: descending") + App.loc.emptyString, by: sortTools.sortByStatus, asc: false }
    ]
    readonly property string currentName: {
        for (let i = 0; i < modes.length; ++i) {
            if (modes[i].by === sortTools.sortBy && modes[i].asc === sortTools.sortAscendingOrder)
                return modes[i].text;
        }
        return qsTr("Sort") + App.loc.emptyString;
    }

    Instantiator {
        model: root.modes
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
        BaseMenuItem_V2 {
            required property var modelData
            text: (modelData.by === root.sortTools.sortBy && modelData.asc === root.sortTools.sortAscendingOrder ? "\u2713 " : "")
                  + modelData.text
            onTriggered: root.sortTools.setSort(modelData.by, modelData.asc)
        }
    }
}
