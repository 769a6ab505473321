import QtQuick
import QtQml.Models
import org.veltrane.vlt
import "../../BaseElements"
import "../../BaseElements/V2"

// The state filters of the list; the button is named after the one in use.
BaseMenu_V2 {
    id: root
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property var tracker: App.downloads ? App.downloads.tracker : null
    readonly property int statesFilter: model ? model.downloadsStatesFilter : 0
    readonly property bool missingFilter: !!model && model.missingFilesFilter === 2
    readonly property int missingCount: tracker ? tracker.missingFilesDownloadsCount : 0
    readonly property int unfinishedCount: tracker ? tracker.nonFinishedDownloadsCount : 0
    readonly property var items: {
        const list = [{ text: qsTr("All files") + App.loc.emptyString, filter: 0, missing: false }];
        if (missingCount > 0)
            list.push({ text: qsTr("Missing Files") + App.loc.emptyString, filter: 0, missing: true });
        list.push({ text: qsTr("Active") + App.loc.emptyString, filter: 1, missing: false });
        list.push({ text: qsTr("Completed") + App.loc.emptyString, filter: 2, missing: false });
        if (unfinishedCount > 0)
            list.push({ text: qsTr("Uncompleted") + App.loc.emptyString, filter: 4, missing: false });
        return list;
    }
    readonly property string buttonTitle: {
        if (missingFilter)
            return qsTr("Missing Files") + App.loc.emptyString;
        if (model && model.tagIdFilter !== 0) {
            const tags = App.downloads.tags;
            const tag = tags && tags.tag ? tags.tag(model.tagIdFilter) : null;
            if (tag && tag.name)
                return tag.readOnly ? qsTranslate("Tags", tag.name) : tag.name;
        }
        for (let i = 0; i < items.length; ++i) {
            if (!items[i].missing && items[i].filter === statesFilter)
                return items[i].text;
        }
        return qsTr("Filters") + App.loc.emptyString;
    }

    function isActive(item) {
        return item.missing ? missingFilter : !missingFilter && item.filter === statesFilter;
    }

    function choose(item) {
        if (!model)
            return;
        model.missingFilesFilter = item.missing ? 2 : 0;
        model.downloadsStatesFilter = item.filter;
    }

    // The last download with missing files went while that filter was on.
    onMissingCountChanged: if (missingCount === 0 && missingFilter) appWindow.resetFilters()

    Instantiator {
        model: root.items
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
        BaseMenuItem_V2 {
            required property var modelData
            text: (root.isActive(modelData) ? "\u2713 " : "") + modelData.text
            onTriggered: root.choose(modelData)
        }
    }
}
