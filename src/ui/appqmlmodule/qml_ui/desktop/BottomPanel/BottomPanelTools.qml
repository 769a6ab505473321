import QtQuick
import org.veltrane.vlt 1.0

// What the bottom panel shows and how high it is; the open state, the tab and
// the height live in the interface settings so that they survive a restart.
QtObject {
    id: root
    property double downloadId: -1
    property real windowHeight: appWindow.height
    readonly property var settings: appWindow.uiSettingsTools.settings
    readonly property real minimumPanelHeight: (appWindow.uiver === 2 ? 210 : 150) * appWindow.zoom
    readonly property real minimumRestHeight: 350 * appWindow.zoom
    readonly property bool sufficientWindowHeight: windowHeight >= minimumPanelHeight + minimumRestHeight
    readonly property bool panelCanBeShown: downloadId >= 0
    readonly property bool panelVisible: panelCanBeShown && settings.bottomPanelOpenedUserValue === true
    readonly property var item: panelCanBeShown && App.downloads && App.downloads.infos ? App.downloads.infos.info(downloadId) : null
    readonly property var info3: panelCanBeShown && App.downloads && App.downloads.infos3 ? App.downloads.infos3.info(downloadId) : null
    // The web module's details (connections, server, resume support) already
    // show in the general and connections tabs; other modules get a tab for theirs.
    readonly property bool hasDetails: !!item && item.details !== undefined && item.details !== null
                                       && item.moduleUid !== "downloadsweb"
    readonly property bool hasConverted: !!info3 && ((!!info3.mp3 && !info3.mp3.empty) || (!!info3.mp4 && !info3.mp4.empty))
    signal scrollToCurrentRequested()

    readonly property var tabs: {
        const e = App.loc.emptyString;
        if (!item)
            return [];
        let t = [{ id: "general", title: qsTr("General") + e }];
        if (hasDetails)
            t.push({ id: "details", title: qsTr("Details") + e });
        if (!item.hasChildDownloads)
            t.push({ id: "progress", title: qsTr("Progress") + e });
        if (item.filesCount > 1)
            t.push({ id: "files", title: qsTr("Files") + e });
        if (!item.finished || item.hasPostFinishedTasks)
            t.push({ id: "connections", title: qsTr("Connections") + e });
        if (hasConverted)
            t.push({ id: "converted", title: qsTr("Converted") + e });
        return t;
    }
    readonly property var tabIds: tabs.map(t => t.id)
    readonly property string currentTab: !panelCanBeShown ? ""
        : tabIds.indexOf(settings.bottomPanelCurrentTabUserValue) >= 0 ? settings.bottomPanelCurrentTabUserValue : "general"

    readonly property real storedHeight: settings.bottomPanelHeigthUserValue * appWindow.zoom
    readonly property real panelHeight: Math.max(minimumPanelHeight, Math.min(storedHeight, windowHeight - minimumRestHeight))

    function togglePanel(forceOpen) {
        if (!panelCanBeShown)
            return;
        const open = forceOpen === true ? true : !panelVisible;
        settings.bottomPanelOpenedUserValue = open;
        if (open)
            scrollToCurrentRequested();
    }
    function closePanel() { settings.bottomPanelOpenedUserValue = false; }
    function selectTab(id) { settings.bottomPanelCurrentTabUserValue = id; }
    function openFilesTab() {
        togglePanel(true);
        selectTab("files");
    }
    // The file of a tab; the general and files tabs have forms of their own in version 2.
    function tabSource(id) {
        const v2 = appWindow.uiver === 2;
        switch (id) {
        case "general": return v2 ? "V2/GeneralTab_V2.qml" : "GeneralTab.qml";
        case "details": return "DetailsTab.qml";
        case "progress": return "ProgressTab.qml";
        case "files": return v2 ? "V2/FilesTab_V2.qml" : "FilesTab.qml";
        case "connections": return "ConnectionsTab.qml";
        case "converted": return "ConvertedTab.qml";
        }
        return "";
    }
    // Height in pixels from the splitter; kept in units.
    function storeHeight(pixels) {
        settings.bottomPanelHeigthUserValue = Math.round(Math.max(minimumPanelHeight, pixels) / appWindow.zoom);
    }
}
