import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/DownloadsList"
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "DownloadsListTools"

    Item {
        id: appWindow
        property real zoom: 1
        property real fontZoom: 1
    }

    FakeDownloadsModel { id: model }

    SelectedDownloadsTools {
        id: selection
        model: model
    }

    DownloadsViewTools {
        id: viewTools
        model: model
        selectedDownloadsTools: selection
    }

    function init() {
        model.ids = [10, 11, 12, 13, 14, 15, 16];
        model.checkAll(false);
        model.downloadsTitleFilter = "";
        model.downloadsStatesFilter = 0;
        selection.currentDownloadId = -1;
        selection.shiftSelectStartIndex = -1;
    }

    function press(id, modifiers, button) {
        selection.downloadMousePressed(id, { modifiers: modifiers || 0, button: button || Qt.LeftButton });
    }

    function test_shift_down_checks_a_range_from_the_anchor() {
        selection.setCurrentIndex(2);
        for (var k = 0; k < 3; ++k)
            selection.navigateDown(true);
        compare(model.checkedRows(), [2, 3, 4, 5]);
        compare(selection.currentDownloadId, 15);
        // Down without Shift drops the anchor and keeps the marks.
        selection.navigateDown(false);
        compare(selection.shiftSelectStartIndex, -1);
        compare(model.checkedRows(), [2, 3, 4, 5]);
        // A later press clears them.
        press(10);
        compare(model.checkedRows(), []);
    }

    function test_keyboard_moves_stay_in_the_list() {
        selection.setCurrentIndex(0);
        selection.navigateUp(false);
        compare(selection.currentDownloadId, 10);
        selection.navigateToEnd(false);
        selection.navigateDown(false);
        compare(selection.currentDownloadId, 16);
    }

    function test_presses_and_check_marks_data() {
        return [
            { tag: "right press on a checked row keeps all marks", checked: [1, 3], id: 13,
              mods: 0, button: Qt.RightButton, rows: [1, 3] },
            { tag: "right press on an unchecked row clears them", checked: [1, 3], id: 12,
              mods: 0, button: Qt.RightButton, rows: [] },
            { tag: "ctrl press toggles the row", checked: [1], id: 13,
              mods: Qt.ControlModifier, button: Qt.LeftButton, rows: [1, 3] },
            { tag: "ctrl press on a checked row unchecks it", checked: [1, 3], id: 13,
              mods: Qt.ControlModifier, button: Qt.LeftButton, rows: [1] },
            { tag: "shift press checks from the current row", checked: [], id: 15,
              mods: Qt.ShiftModifier, button: Qt.LeftButton, rows: [2, 3, 4, 5] },
            { tag: "shift press upwards", checked: [], id: 10,
              mods: Qt.ShiftModifier, button: Qt.LeftButton, rows: [0, 1, 2] }
        ];
    }
    function test_presses_and_check_marks(data) {
        selection.setCurrentIndex(2);
        for (var k = 0; k < data.checked.length; ++k)
            model.setChecked(model.ids[data.checked[k]], true);
        press(data.id, data.mods, data.button);
        compare(model.checkedRows(), data.rows);
        compare(selection.currentDownloadId, data.id);
    }

    function test_current_downloads_of_a_command() {
        selection.setCurrentIndex(4);
        compare(selection.getCurrentDownloadIds(), [14]);
        model.setChecked(11, true);
        model.setChecked(12, true);
        compare(selection.getCurrentDownloadIds(), [11, 12]);
    }

    function test_current_moves_away_from_removed_rows_data() {
        return [
            { tag: "to the next row that stays", current: 2, removed: [12, 13], next: 14 },
            { tag: "removing the last rows goes back", current: 5, removed: [15, 16], next: 14 },
            { tag: "down to the first row", current: 3, removed: [11, 12, 13, 14, 15, 16], next: 10 },
            { tag: "nothing stays", current: 0, removed: [10, 11, 12, 13, 14, 15, 16], next: -1 },
            { tag: "a current row that stays is kept", current: 1, removed: [15], next: 11 }
        ];
    }
    function test_current_moves_away_from_removed_rows(data) {
        selection.setCurrentIndex(data.current);
        selection.moveCurrentAwayFrom(data.removed);
        compare(selection.currentDownloadId, data.next);
    }

    function test_removed_current_is_dropped() {
        selection.setCurrentIndex(3);
        model.removedFromList([13]);
        compare(selection.currentDownloadId, -1);
    }

    function test_filter_change_makes_the_first_row_current() {
        selection.setCurrentIndex(4);
        selection.shiftSelectStartIndex = 4;
        viewTools.setDownloadsStatesFilter(viewTools.filterFinished);
        compare(model.downloadsStatesFilter, viewTools.filterFinished);
        compare(selection.currentDownloadId, 10);
        compare(selection.shiftSelectStartIndex, -1);
    }

    function test_show_all_clears_the_search_and_keeps_the_state() {
        viewTools.setDownloadsStatesFilter(viewTools.filterFinished);
        viewTools.setDownloadsTitleFilter("zzz", true);
        model.ids = [];
        verify(viewTools.emptySearchResults);
        viewTools.showAll();
        compare(model.downloadsTitleFilter, "");
        compare(model.downloadsStatesFilter, viewTools.filterFinished);
        // With no search behind the empty list the state filter goes.
        verify(viewTools.emptyCompleteDownloadsList);
        viewTools.showAll();
        compare(model.downloadsStatesFilter, 0);
    }

    function test_search_waits_for_typing_to_pause() {
        viewTools.setDownloadsTitleFilter("a", false);
        viewTools.setDownloadsTitleFilter("ab", false);
        compare(model.downloadsTitleFilter, "");
        tryCompare(model, "downloadsTitleFilter", "ab", 1000);
    }

    DownloadsColumns { id: columns }

    function test_columns_setting_data() {
        return [
            { tag: "nothing stored", text: "", shown: [true, true, true, true] },
            { tag: "status hidden", text: '{"status":{"visible":false}}', shown: [false, true, true, true] },
            { tag: "all stored", text: '{"status":{"visible":true},"speed":{"visible":false},"size":{"visible":false},"added":{"visible":true}}',
              shown: [true, false, false, true] },
            { tag: "malformed JSON", text: '{"status":', shown: [true, true, true, true] },
            { tag: "not an object", text: '[1,2]', shown: [true, true, true, true] },
            { tag: "visible not a bool", text: '{"size":{"visible":"no"}}', shown: [true, true, true, true] }
        ];
    }
    function test_columns_setting(data) {
        columns.apply(data.text);
        compare([columns.statusVisible, columns.speedVisible, columns.sizeVisible, columns.addedVisible], data.shown);
    }

    function test_hiding_a_column_is_written_back() {
        columns.apply("");
        columns.setVisible("status", false);
        var saved = JSON.parse(columns.settingsText);
        compare(saved.status.visible, false);
        compare(saved.added.visible, true);
        columns.apply(columns.settingsText);
        compare(columns.statusVisible, false);
    }

    SortTools { id: sort; appSettings: appSettingsStore }
    Component { id: sortAfterRestart; SortTools { appSettings: appSettingsStore } }

    function test_sort_clicks() {
        sort.sortBy = sort.sortByCreationTime;
        sort.sortAscendingOrder = false;
        sort.sortByClick(sort.sortBySize);
        compare([sort.sortBy, sort.sortAscendingOrder], [sort.sortBySize, false]);
        sort.sortByClick(sort.sortBySize);
        compare([sort.sortBy, sort.sortAscendingOrder], [sort.sortBySize, true]);
        sort.sortByClick(sort.sortByOrder);
        compare(sort.sortBy, sort.sortBySize);
    }

    function test_sort_is_remembered() {
        sort.sortByClick(sort.sortByCreationTime);
        sort.sortByClick(sort.sortByCreationTime);
        compare([sort.sortBy, sort.sortAscendingOrder], [sort.sortByCreationTime, true]);
        var later = createTemporaryObject(sortAfterRestart, this);
        later.readSettings();
        compare([later.sortBy, later.sortAscendingOrder], [sort.sortByCreationTime, true]);
        compare(appSettingsStore.value(sort.settingSortBy), String(sort.sortByCreationTime));
    }
}
