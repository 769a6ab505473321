import QtQuick
import QtQuick.Controls
import QtQuick.Window
import org.veltrane.vlt
import org.veltrane.vlt.qtsystemtheme
import org.veltrane.vlt.appfeatures
import "../common"
import "BaseElements"
import "Themes"
import "Pages"
import "Banners"
import "Tools"

// The one main window: pages, keyboard, dialogs and the queue of requests that open them.
ApplicationWindow {
    id: appWindow

    width: 910
    height: 610
    minimumWidth: uiver === 2 ? 500 * zoom + 450 * fontZoom : 200 * zoom + 350 * fontZoom
    minimumHeight: 100 * zoom + 240 * fontZoom
    visible: false
    title: displayName + (App.isSelfTestMode ? " [Self Test Mode]"
                                             : rcClientActive && remoteName ? " [" + qsTr("Remote connection to %1").arg(remoteName) + App.loc.emptyString + "]" : "")
    color: uiver === 2 ? theme_v2.bgColor : theme.background

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    palette.highlight: theme.textHighlight
    palette.windowText: uiver === 2 ? theme_v2.textColor : theme.foreground
    palette.window: uiver === 2 ? theme_v2.bgColor : theme.background
    palette.base: uiver === 2 ? theme_v2.bgColor : theme.background
    palette.text: uiver === 2 ? theme_v2.textColor : theme.foreground

    readonly property real zoom: uiSettingsTools.zoom
    readonly property real zoom2: uiSettingsTools.zoom2
    readonly property real fontZoom: zoom * zoom2
    readonly property int uiver: uiSettingsTools.uiVersion
    readonly property bool macVersion: false
    readonly property bool mobileVersion: false
    property int lastOkVisibility: Window.Windowed
    property real mainToolbarHeight: 0
    property int appMessageDialogsOpened: 0
    readonly property bool createDownloadDialogOpened: buildDownloadDialog.opened || tuneDownloadDialog.opened
    readonly property bool nonCreateDownloadDialogOpened: appMessageDialogsOpened > 0 || questionDialogOpened || otherDialogsOpened
    readonly property bool questionDialogOpened: mergeDownloadsDlg.opened || authenticationDlg.opened || sslDlg.opened
    // The other modal dialogs; most come with the rest of the shell.
    readonly property int otherDialogsOpenedCount: windowEvents.openedCount + (aboutDlg.opened ? 1 : 0)
                                                   + (quitConfirmationDlg.opened ? 1 : 0) + (renameDlg.opened ? 1 : 0)
                                                   + filesDialogsOpenedCount + bannersOpenedCount
    readonly property int bannersOpenedCount: (pluginsBannersScheduler.dialogOpened ? 1 : 0)
                                              + (remoteBannerLoader.bannerOpened ? 1 : 0)
    readonly property int filesDialogsOpenedCount: [movingFolderDlg, importDlg, exportDownloadsDlg, exportSettingsDlg,
        importExportFailedDlg, editTagDlg, changeUrlDlg, addMirrorDlg, fileIntegrityDlg, mp3ConverterDlg, mp4ConverterDlg,
        antivirusSettingsDlg, customizeSoundsDlg, submitBugReportDlg, createPortableDlg].filter(d => d.opened).length
    readonly property bool otherDialogsOpened: otherDialogsOpenedCount > 0 || movingFailedDlg.opened
    readonly property bool modalDialogOpened: createDownloadDialogOpened || nonCreateDownloadDialogOpened
    readonly property bool rcClientActive: !!App.rc && !!App.rc.client && App.rc.client.active === true
    readonly property var loadManager: App.asyncLoadMgr ? App.asyncLoadMgr : null
    readonly property string remoteName: loadManager && loadManager.remoteName ? loadManager.remoteName : ""
    readonly property bool supportComputerShutdown: hasFeature(AppFeatures.ComputerShutdown) && !rcClientActive
    readonly property bool updateSupported: hasFeature(AppFeatures.Updates)
    readonly property bool btSupported: hasFeature(AppFeatures.BT)
    readonly property bool portableSupported: hasFeature(AppFeatures.CreatePortableVersion)
    readonly property bool showIntegrationBanner: false
    readonly property string integrationId: "APPBTSETDEFTRCLIENT"
    readonly property bool smallWindow: width < 910 * zoom || height < 610 * zoom
    readonly property bool compactView: uiSettingsTools.settings.compactView || smallWindow
    property bool disableDrop: false
    readonly property bool emptySearchResults: !!stackView.currentItem && stackView.currentItem.emptySearchResults === true
    readonly property bool useDarkTheme: uiSettingsTools.settings.theme === "dark"
                                         || (uiSettingsTools.settings.theme === "system" && App.systemTheme === QtSystemTheme.Dark)
    readonly property var theme: useDarkTheme ? darkTheme : lightTheme
    readonly property Theme_V2 theme_v2: Theme_V2 { isLightTheme: !appWindow.useDarkTheme }
    readonly property QtObject fonts: QtObject {
        readonly property real defaultSize: (appWindow.compactView ? 13 : 14) * appWindow.fontZoom
    }
    property double currentTime: Date.now()
    // A shown part that reads currentTime counts itself in while shown: the
    // clock ticks only then, not once a second for as long as vlt runs.
    property int currentTimeReaders: 0
    readonly property string displayName: typeof App.displayName === "string" ? App.displayName : "Veltrane"
    readonly property string shortDisplayName: typeof App.shortDisplayName === "string" ? App.shortDisplayName : "VLT"
    readonly property alias uiSettingsTools: uiSettingsTools
    readonly property alias uicore: uicore
    readonly property alias stackView: stackView

    signal uiReadyStateChanged()
    signal newDownloadAdded()
    signal appWindowStateChanged()
    signal checkUpdates()
    signal tumSettingsChanged()
    signal openScheduler(int downloadId)
    signal stopDownload(var downloadIds)
    signal updateDlgOpened()
    signal updateDlgClosed()
    signal showAbout()
    signal nativeMenuItemTriggered()
    signal startDownload()
    signal reportError(int failedId)
    signal doDownloadUpdate()

    // A file of the shell, when the program has it: places for parts yet to come stay empty.
    function shellFile(relativePath) {
        return typeof qmlShellFiles !== "undefined" && qmlShellFiles.indexOf("desktop/" + relativePath) >= 0
                ? Qt.resolvedUrl(relativePath) : "";
    }

    function hasFeature(feature) {
        return !!App.features && typeof App.features.hasFeature === "function" && App.features.hasFeature(feature);
    }

    Theme { id: lightTheme }
    DarkTheme { id: darkTheme }
    UiSettingsTools { id: uiSettingsTools }
    UiCoreBase { id: uicore }

    WindowStateSaver {
        id: windowStateSaver
        window: appWindow
        windowName: "appWindow"
        forceHidden: App.startHidden()
    }

    Timer {
        interval: 1000
        repeat: true
        running: appWindow.currentTimeReaders > 0
        triggeredOnStart: true
        onTriggered: appWindow.currentTime = Date.now()
    }

    // Pages and navigation.

    WaStackView {
        id: stackView
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: statusBarLoader.top
    }

    Loader {
        id: statusBarLoader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // The bar's own height: a Loader with a height of its own sizes its item to it.
        height: item ? item.implicitHeight : 0
        active: uiReadyTools.ready
        source: active ? shellFile(uiver === 2 ? "StatusBar/V2/MainStatusBar_V2.qml" : "StatusBar/MainStatusBar.qml") : ""
    }

    ModalDimmingEffect {
        anchors.fill: parent
        visible: appWindow.modalDialogOpened
        z: 10
    }

    Loader {
        active: uiReadyTools.ready
        source: active ? shellFile("MainUiManager.qml") : ""
    }

    Loader {
        active: appWindow.hasFeature(AppFeatures.Plugins)
        source: active ? shellFile("Plugins/PluginsUpdateManager.qml") : ""
    }

    Component { id: waitingPageComponent; WaitingPage {} }
    Component { id: downloadsPageComponent; DownloadsPage {} }

    UiReadyTools {
        id: uiReadyTools
        stack: stackView
        readyPage: downloadsPageComponent
        waitingPage: waitingPageComponent
        onReadyStateChanged: appWindow.uiReadyStateChanged()
    }

    KeyboardItemsFocusTools {
        stack: stackView
    }

    function pageCanBeShown(name) {
        return stackView.depth > 0 && !!stackView.currentItem && stackView.currentItem.pageName !== name;
    }

    function openSettings(forceAntivirusBlock) {
        if (stackView.currentItem && stackView.currentItem.pageName === "SettingsPage")
            return;
        if (stackView.currentItem && stackView.currentItem.pageName === "PluginsPage")
            stackView.pop();
        const page = shellFile("SettingsPage/SettingsPage.qml");
        if (page && pageCanBeShown("SettingsPage"))
            stackView.waPush(page, {"forceAntivirusBlock": forceAntivirusBlock === true});
    }

    function openPlugins() {
        if (stackView.currentItem && stackView.currentItem.pageName === "PluginsPage")
            return;
        if (stackView.currentItem && stackView.currentItem.pageName === "SettingsPage")
            stackView.pop();
        const page = shellFile("PluginsPage/PluginsPage.qml");
        if (page && pageCanBeShown("PluginsPage"))
            stackView.waPush(page, {});
    }

    function checkForUpdatesRequested() {
        if (stackView.currentItem && stackView.currentItem.pageName && stackView.depth > 1)
            stackView.pop();
        uiReadyTools.onReady(() => appWindow.checkUpdates());
    }

    function showPreferencesRequested() {
        showWindow(true);
        if (!rcClientActive)
            uiReadyTools.onReady(() => appWindow.openSettings());
    }

    function resetFilters() {
        const page = stackView.currentItem;
        if (page && page.viewTools)
            page.viewTools.resetAllFilters();
    }

    function renameDownloadFile(downloadId) {
        renameDlg.openWith(d => d.openFor(downloadId));
    }

    function moveDownloads(downloadIds) {
        movingFolderDlg.openWith(d => d.openFor(downloadIds));
    }

    // "importListOfUrlsFromFile", "importDownloads" or "importSettings".
    function openImportDialog(mode) {
        importDlg.openWith(d => d.openFor(mode));
    }

    // "settings", "all", or a list of download ids.
    function openExportDialog(what) {
        if (what === "settings")
            exportSettingsDlg.openWith(d => d.openFor());
        else
            exportDownloadsDlg.openWith(d => d.openFor(what));
    }

    function importExportFailed(failedTitle, text) {
        importExportFailedDlg.openWith(d => d.openFor(failedTitle, text));
    }

    function editTag(tagId) {
        editTagDlg.openWith(d => d.openFor(tagId));
    }

    function addTag() {
        editTagDlg.openWith(d => d.openForNew());
    }

    function changeDownloadUrl(downloadId) {
        changeUrlDlg.openWith(d => d.openFor(downloadId));
    }

    function addTrackers(downloadIds) { addTrackersDlg.openWith(d => d.openFor(downloadIds)); }

    function addMirror(downloadId) {
        addMirrorDlg.openWith(d => d.openFor(downloadId));
    }

    function checkFileIntegrity(downloadId, fileIndex) {
        fileIntegrityDlg.openWith(d => d.openFor(downloadId, fileIndex));
    }

    // Every file of the downloads; the converter takes the ones it can.
    function convertToMp3(downloadIds) {
        mp3ConverterDlg.openWith(d => d.openFor(downloadIds, []));
    }

    function convertToMp4(downloadIds) {
        mp4ConverterDlg.openWith(d => d.openFor(downloadIds, []));
    }

    function openAntivirusSettingsDialog() {
        antivirusSettingsDlg.openWith(null);
    }

    function openCustomizeSoundsDialog() {
        if (App.soundNotifMgr)
            customizeSoundsDlg.openWith(null);
    }

    // Without their services in the program these do nothing at all.
    function openSubmitBugReportDialog() {
        if (App.bugReporter)
            submitBugReportDlg.openWith(d => d.openFor());
    }

    function openCreatePortableVersionDialog() {
        if (portableSupported && App.portableVersionCreator)
            createPortableDlg.openWith(d => d.openFor());
    }

    // Window state.

    function showWindow(forceForeground) {
        if (lastOkVisibility === Window.Maximized)
            showMaximized();
        else if (lastOkVisibility === Window.FullScreen)
            showFullScreen();
        else
            showNormal();
        raise();
        requestActivate();
        if (forceForeground)
            App.forceSetWindowForeground(appWindow);
    }

    onVisibilityChanged: shown => {
        if (shown === Window.Windowed || shown === Window.Maximized || shown === Window.FullScreen)
            lastOkVisibility = shown;
        appWindowStateChanged();
    }

    onActiveChanged: {
        if (active) {
            windowStateSaver.schedulePositionCheck();
            if (buildDownloadDialog.opened && !nonCreateDownloadDialogOpened)
                buildDownloadDialog.raiseStandalone();
            else if (tuneDownloadDialog.opened && !nonCreateDownloadDialogOpened)
                tuneDownloadDialog.raiseStandalone();
        }
        appWindowStateChanged();
    }

    onActiveFocusItemChanged: {
        let item = contentItem;
        while (item) {
            if (item === activeFocusItem) {
                if (stackView.currentItem)
                    (stackView.currentItem.keyboardFocusItem || stackView.currentItem).forceActiveFocus();
                return;
            }
            item = item.parent;
        }
    }

    onClosing: close => {
        close.accepted = false;
        hide();
        if (!uiSettingsTools.settings.closeButtonHidesApp)
            App.quit();
    }

    // The platform may leave parts of a resized window unpainted; a tiny opacity change repaints it all.
    Timer {
        id: repaintTimer
        interval: 50
        onTriggered: {
            appWindow.opacity = 0.99;
            appWindow.opacity = 1;
        }
    }
    onWidthChanged: repaintTimer.restart()
    onHeightChanged: repaintTimer.restart()

    // Dialogs and the request queue.

    CreateDownloadDialogPlace {
        id: buildDownloadDialog
        dialogSource: shellFile("Dialogs/BuildDownloadDialog.qml")
    }
    CreateDownloadDialogPlace {
        id: tuneDownloadDialog
        dialogSource: shellFile("Dialogs/TuneAndAddDownloadDialog.qml")
    }
    DialogPlace { id: mergeDownloadsDlg; dialogSource: shellFile("Dialogs/MergeDownloadsDialog.qml") }
    DialogPlace { id: authenticationDlg; dialogSource: shellFile("Dialogs/AuthenticationDialog.qml") }
    DialogPlace { id: sslDlg; dialogSource: shellFile("Dialogs/SslDialog.qml") }
    DialogPlace { id: movingFailedDlg; dialogSource: shellFile("Dialogs/MovingFailedDialog.qml") }
    DialogPlace { id: renameDlg; dialogSource: shellFile("Dialogs/RenameDownloadFileDialog.qml") }
    DialogPlace { id: aboutDlg; dialogSource: shellFile("Dialogs/AboutDialog.qml") }
    DialogPlace { id: quitConfirmationDlg; dialogSource: shellFile("Dialogs/QuitConfirmationDialog.qml") }
    DialogPlace { id: movingFolderDlg; dialogSource: shellFile("Dialogs/MovingFolderDialog.qml") }
    DialogPlace { id: importDlg; dialogSource: shellFile("Dialogs/ImportDialog.qml") }
    DialogPlace { id: exportDownloadsDlg; dialogSource: shellFile("Dialogs/ExportDownloadsDialog.qml") }
    DialogPlace { id: exportSettingsDlg; dialogSource: shellFile("Dialogs/ExportSettingsDialog.qml") }
    DialogPlace { id: importExportFailedDlg; dialogSource: shellFile("Dialogs/ImportExportFailedDialog.qml") }
    DialogPlace { id: editTagDlg; dialogSource: shellFile("Dialogs/EditTagDialog.qml") }
    DialogPlace { id: addTrackersDlg; dialogSource: btSupported && typeof qmlShellFiles !== "undefined" && qmlShellFiles.indexOf("bt/desktop/AddTDialog.qml") >= 0 ? "qrc:/qml_ui/bt/desktop/AddTDialog.qml" : "" }
    DialogPlace { id: changeUrlDlg; dialogSource: shellFile("Dialogs/ChangeUrlDialog.qml") }
    DialogPlace { id: addMirrorDlg; dialogSource: shellFile("Dialogs/AddMirrorDialog.qml") }
    DialogPlace { id: fileIntegrityDlg; dialogSource: shellFile("Dialogs/FileIntegrityDialog.qml") }
    DialogPlace { id: mp3ConverterDlg; dialogSource: shellFile("Dialogs/Mp3ConverterDialog.qml") }
    DialogPlace { id: mp4ConverterDlg; dialogSource: shellFile("Dialogs/Mp4ConverterDialog.qml") }
    DialogPlace { id: antivirusSettingsDlg; dialogSource: shellFile("Dialogs/AntivirusSettingsDialog.qml") }
    DialogPlace { id: customizeSoundsDlg; dialogSource: shellFile("Dialogs/CustomizeSoundsDialog.qml") }
    DialogPlace { id: submitBugReportDlg; dialogSource: shellFile("Dialogs/SubmitBugReportDialog.qml") }
    DialogPlace { id: createPortableDlg; dialogSource: shellFile("Dialogs/CreatePortableDialog.qml") }

    RequestQueue {
        id: requestQueue
        buildDialog: buildDownloadDialog
        tuneDialog: tuneDownloadDialog
        mergeDialog: mergeDownloadsDlg
        authenticationDialog: authenticationDlg
        sslDialog: sslDlg
        movingFailedDialog: movingFailedDlg
        uiReady: uiReadyTools.ready
    }

    WindowEvents {
        id: windowEvents
        mergeDialog: mergeDownloadsDlg
    }

    // An add-on's banner dialog and the installed remote banner, counted among the open dialogs.
    PluginsBannersManager { id: pluginsBannersScheduler }
    RemoteBannerManager { id: remoteBannerLoader }

    function openPrivacyDialog(failedId) {
        windowEvents.openPrivacyFor(failedId);
    }

    // The window's signal names one download; a menu may schedule several at once.
    function openSchedulerFor(downloadIds) {
        windowEvents.openSchedulerFor(downloadIds);
    }

    // The tag goes once the user confirmed it; the list's tag filter on it is reset first.
    function removeTag(tagId) {
        windowEvents.removeTag(tagId);
    }

    function openBuildDownloadDialog() {
        requestQueue.openEmptyBuildDownloadDialog();
    }

    Connections {
        target: App
        ignoreUnknownSignals: true
        function onSetMainWindowForegroundRequested() {
            appWindow.raise();
            appWindow.requestActivate();
        }
        function onActivateRequested() { appWindow.showWindow(false); }
        function onCreateDownloadRequested() { requestQueue.openEmptyBuildDownloadDialog(); }
        function onShowAboutRequested() {
            appWindow.showWindow(false);
            aboutDlg.openWith(null);
        }
        function onShowQuitConfirmation(message) {
            quitConfirmationDlg.openWith(d => { if (d.message !== undefined) d.message = message; d.open(); });
        }
        function onCheckForUpdatesRequested() {
            appWindow.checkForUpdatesRequested();
            appWindow.showWindow(false);
        }
        function onShowPreferencesRequested() { appWindow.showPreferencesRequested(); }
    }

    Connections {
        target: App.jsonRequests ? App.jsonRequests : null
        ignoreUnknownSignals: true
        function onReceived(id, json, isRequest) {
            if (!isRequest)
                return;
            try {
                if (JSON.parse(json).type === "optionsClick")
                    appWindow.showPreferencesRequested();
            } catch (e) {
                App.log("[main]: a JSON request that is not JSON was ignored");
            }
        }
    }

    onNewDownloadAdded: resetFilters()
    onShowAbout: aboutDlg.openWith(null)

    Component.onCompleted: {
        App.useDarkTheme = Qt.binding(() => appWindow.useDarkTheme);
        App.titleBarBackgroundColor = Qt.binding(() => appWindow.uiver === 2 ? appWindow.theme_v2.bgColor : "transparent");
        App.titleBarTextColor = Qt.binding(() => appWindow.uiver === 2 ? appWindow.theme_v2.textColor : "transparent");
        requestQueue.announceQueues();
        uiReadyTools.onReady(() => windowEvents.onReadyOnce());
    }
}
