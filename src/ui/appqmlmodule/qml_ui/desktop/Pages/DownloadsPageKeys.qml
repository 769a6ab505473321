import QtQuick
import org.veltrane.vlt
import org.veltrane.vlt.appfeatures

// The keyboard of the downloads page: moving the current row, checking ranges, and the row actions.
FocusScope {
    id: root
    property var page: null
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property int rowCount: model ? model.rowCount : 0
    readonly property var listView: page ? page.listView : null
    // The row a Shift range started from; -1 when no range is being made.
    property int anchorRow: -1

    focus: true

    function currentRow() {
        return model && model.currentDownloadId >= 0 ? model.indexById(model.currentDownloadId) : -1;
    }

    function pageRows() {
        const h = listView ? listView.height : (page ? page.height : 0);
        return Math.max(1, Math.floor(h / (40 * appWindow.zoom)));
    }

    function moveTo(row, extend) {
        if (!model || rowCount === 0)
            return;
        const from = currentRow();
        row = Math.max(0, Math.min(rowCount - 1, row));
        if (extend) {
            if (anchorRow < 0)
                anchorRow = from >= 0 ? from : row;
            model.checkAll(false);
            model.setCheckedRange(Math.min(anchorRow, row), Math.max(anchorRow, row), true);
        } else {
            anchorRow = -1;
        }
        model.currentDownloadId = model.idByIndex(row);
        if (listView && listView.positionViewAtIndex)
            listView.positionViewAtIndex(row, ListView.Contain);
    }

    function moveBy(delta, extend) {
        const row = currentRow();
        moveTo(row < 0 ? (delta > 0 ? 0 : rowCount - 1) : row + delta, extend);
    }

    function callList(name) {
        if (listView && typeof listView[name] === "function") {
            listView[name]();
            return true;
        }
        return false;
    }

    function toggleCurrent() {
        if (!model || model.currentDownloadId < 0)
            return;
        model.setChecked(model.currentDownloadId, !model.isChecked(model.currentDownloadId));
    }

    function quickLookOrToggle() {
        if (appWindow.hasFeature(AppFeatures.FilesQuickLook) && callList("quickLookCurrent"))
            return;
        toggleCurrent();
    }

    Keys.onPressed: event => {
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0;
        if (event.matches(StandardKey.New) || event.matches(StandardKey.Paste)) {
            appWindow.openBuildDownloadDialog();
        } else if (event.matches(StandardKey.SelectAll)) {
            if (model)
                model.checkAll(true);
        } else {
            switch (event.key) {
            case Qt.Key_Down: moveBy(1, shift); break;
            case Qt.Key_Up: moveBy(-1, shift); break;
            case Qt.Key_PageDown: moveBy(pageRows(), shift); break;
            case Qt.Key_PageUp: moveBy(-pageRows(), shift); break;
            case Qt.Key_Home: moveTo(0, shift); break;
            case Qt.Key_End: moveTo(rowCount - 1, shift); break;
            case Qt.Key_Space: quickLookOrToggle(); break;
            case Qt.Key_Escape:
                anchorRow = -1;
                if (model)
                    model.checkAll(false);
                break;
            case Qt.Key_Delete: case Qt.Key_Backspace: case Qt.Key_Back:
                callList("removeCurrentDownloads");
                break;
            case Qt.Key_F2:
                if (model && model.currentDownloadId >= 0)
                    appWindow.renameDownloadFile(model.currentDownloadId);
                break;
            case Qt.Key_Return: case Qt.Key_Enter:
                callList("performCurrentAction");
                break;
            default:
                return;
            }
        }
        event.accepted = true;
    }
}
