import QtQuick
import org.veltrane.vlt 1.0

// The list's sort column and direction, kept in the application settings.
QtObject {
    id: root

    readonly property int sortByCreationTime: 1
    readonly property int sortByTitle: 2
    readonly property int sortBySize: 3
    readonly property int sortByOrder: 5
    readonly property int sortByStatus: 6
    // Application setting keys SortBy and SortAscendingOrder.
    readonly property int settingSortBy: 38
    readonly property int settingSortAscendingOrder: 39

    property int sortBy: sortByCreationTime
    property bool sortAscendingOrder: false
    // Version 1 with the interface setting enableUserDefinedOrderOfDownloads.
    property bool userDefinedOrderAllowed: false

    // App.settings.app unless a test gives another store.
    property var appSettings: App.settings ? App.settings.app : null
    function settings() {
        return appSettings;
    }

    function readSettings() {
        var s = settings();
        if (!s)
            return;
        var by = parseInt(s.value(settingSortBy), 10);
        if (!isNaN(by) && by > 0)
            sortBy = by;
        sortAscendingOrder = s.value(settingSortAscendingOrder) === "1";
        applyUserDefinedOrderRule();
    }

    function write() {
        var s = settings();
        if (!s)
            return;
        s.setValue(settingSortBy, String(sortBy));
        s.setValue(settingSortAscendingOrder, sortAscendingOrder ? "1" : "0");
    }

    function setSort(by, ascending) {
        sortBy = by;
        sortAscendingOrder = ascending;
        write();
    }

    // The same column toggles its direction; a new one starts descending.
    function sortByClick(column) {
        if (column === sortByOrder)
            return;
        if (column === sortBy)
            setSort(sortBy, !sortAscendingOrder);
        else
            setSort(column, false);
    }

    function applyUserDefinedOrderRule() {
        if (userDefinedOrderAllowed) {
            if (sortBy !== sortByOrder || sortAscendingOrder)
                setSort(sortByOrder, false);
        } else if (sortBy === sortByOrder) {
            setSort(sortByCreationTime, false);
        }
    }

    onUserDefinedOrderAllowedChanged: if (App.ready) applyUserDefinedOrderRule()

    property Connections appConnections: Connections {
        target: App
        function onReadyChanged() { if (App.ready) root.readSettings(); }
    }
    Component.onCompleted: if (App.ready) readSettings()
}
