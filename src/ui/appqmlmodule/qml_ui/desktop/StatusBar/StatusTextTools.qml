import QtQuick
import org.veltrane.vlt

// What the status bar's text cell says: why downloads are held back, else the selection or the current download.
QtObject {
    id: root
    readonly property var mgr: App.downloads ? App.downloads.mgr : null
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property bool prevented: !!mgr && mgr.autoStartPrevented === true
    // The downloads page is the one that holds the list.
    readonly property bool onDownloadsPage: !!appWindow.stackView.currentItem
                                            && appWindow.stackView.currentItem.listView !== undefined
    readonly property bool bottomPanelAvailable: onDownloadsPage && appWindow.height > 400 * appWindow.zoom
                                                 && appWindow.shellFile("BottomPanel/DownloadsBottomPanel.qml").toString() !== ""
                                                 && !!model && model.currentDownloadId >= 0
    readonly property bool bottomPanelOpened: appWindow.uiSettingsTools.settings.bottomPanelOpenedUserValue

    function toggleBottomPanel() {
        if (bottomPanelAvailable)
            appWindow.uiSettingsTools.settings.bottomPanelOpenedUserValue = !bottomPanelOpened;
    }
    readonly property var checkedIds: model ? model.checkedIds : []
    property int revision: 0

    readonly property string preventedText: {
        if (!prevented)
            return "";
        switch (mgr.autoStartPreventerCulprit) {
        case 3: return qsTr("Low battery") + App.loc.emptyString;
        case 2: return qsTr("Data roaming disabled") + App.loc.emptyString;
        case 0: return qsTr("No Internet connection") + App.loc.emptyString;
        case 1: return qsTr("Mobile data use disabled") + App.loc.emptyString;
        default: return "No downloads allowed";
        }
    }

    readonly property string infoText: {
        revision;
        if (!onDownloadsPage || !model)
            return "";
        const infos = App.downloads.infos;
        if (checkedIds.length > 0) {
            let bytes = 0;
            for (let i = 0; i < checkedIds.length; ++i) {
                const info = infos ? infos.info(checkedIds[i]) : null;
                if (info && info.bytesDownloaded > 0)
                    bytes += info.bytesDownloaded;
            }
            return qsTr("%n downloads selected.", "", checkedIds.length) + " " + qsTr("Total size:") + " "
                    + App.bytesAsText(bytes) + App.loc.emptyString;
        }
        const current = model.currentDownloadId >= 0 && infos ? infos.info(model.currentDownloadId) : null;
        return current ? String(current.title).replace(/[\r\n]+/g, " ") : "";
    }

    readonly property string text: prevented ? preventedText : infoText

    property Connections infosConnections: Connections {
        target: App.downloads ? App.downloads.infos : null
        ignoreUnknownSignals: true
        function onChanged() { root.revision++; }
    }
}
