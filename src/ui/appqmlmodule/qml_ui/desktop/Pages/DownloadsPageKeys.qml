import QtQuick
import org.veltrane.vlt
import org.veltrane.vlt.appfeatures
import "../Tools"

// The keyboard of the downloads page: the list's selection tools move and
// check rows; the keys for dialogs go to the window.
FocusScope {
    id: root
    property var page: null
    readonly property var selection: page ? page.selectedDownloadsTools : null
    readonly property var model: App.downloads ? App.downloads.model : null

    focus: true

    // The current row's action button, pressed from the keyboard.
    DownloadsItemTools {
        id: currentItemTools
        itemId: root.selection ? root.selection.currentDownloadId : -1
    }

    function toggleCurrent() {
        const id = selection ? selection.currentDownloadId : -1;
        if (model && id >= 0)
            model.setChecked(id, !model.isChecked(id));
    }

    Keys.onPressed: event => {
        if (!selection)
            return;
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0;
        if (event.matches(StandardKey.New) || event.matches(StandardKey.Paste)) {
            appWindow.openBuildDownloadDialog();
        } else if (event.matches(StandardKey.SelectAll)) {
            if (model)
                model.checkAll(true);
        } else {
            switch (event.key) {
            case Qt.Key_Down: selection.navigateDown(shift); break;
            case Qt.Key_Up: selection.navigateUp(shift); break;
            case Qt.Key_PageDown: selection.navigatePageDown(shift); break;
            case Qt.Key_PageUp: selection.navigatePageUp(shift); break;
            case Qt.Key_Home: selection.navigateToHome(shift); break;
            case Qt.Key_End: selection.navigateToEnd(shift); break;
            case Qt.Key_Space:
                if (appWindow.hasFeature(AppFeatures.FilesQuickLook))
                    selection.quickLookCurrent();
                else
                    toggleCurrent();
                break;
            case Qt.Key_Escape: selection.clearSelection(); break;
            case Qt.Key_Delete: case Qt.Key_Backspace: case Qt.Key_Back:
                selection.removeCurrentDownloads(false);
                break;
            case Qt.Key_F2:
                if (selection.currentDownloadId >= 0)
                    appWindow.renameDownloadFile(selection.currentDownloadId);
                break;
            case Qt.Key_Return: case Qt.Key_Enter:
                currentItemTools.doAction();
                break;
            default:
                return;
            }
        }
        event.accepted = true;
    }
}
