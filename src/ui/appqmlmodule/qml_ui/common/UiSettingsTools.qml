import QtQuick
import Qt.labs.settings
import org.veltrane.vlt

// The user interface's own settings in settings.ini. The file may be edited by
// hand, so the values the window depends on are read through checks here.
Item {
    id: root
    visible: false

    property string iniFile: App.appqSettingsIniFilePath()
    property int defaultUiVersion: App.uiDefaultVersion()
    property string defaultDownloadPath: App.systemDefaultDownloadPath()
    // Made anew to read the file again (Qt.labs.settings reads its file once).
    property QtObject settings: settingsComponent.createObject(root)
    readonly property QtObject s: settings

    readonly property real zoom: validZoom(s.zoom)
    readonly property real zoom2: validZoom(s.zoom2)
    readonly property int uiVersion: s.uiVersion === 1 || s.uiVersion === 2 ? s.uiVersion : validUiVersion(defaultUiVersion)
    readonly property var hiddenTags: isPlainObject(s.hideTags) ? s.hideTags : ({})
    readonly property bool hasNonDefaultValues: {
        for (const key in resettableDefaults) {
            if (s[key] !== resettableDefaults[key])
                return true;
        }
        return s.downloadsListColumns !== "" || validZoom(s.zoom) !== 1 || validZoom(s.zoom2) !== 1
                || s.uiVersion !== defaultUiVersion || Object.keys(hiddenTags).length > 0;
    }

    signal wasReset()

    // Values `resetToDefaults()` restores as they are; the zoom, the columns,
    // the hidden tags and the version have rules of their own.
    readonly property var resettableDefaults: ({
        deleteButtonAction: 0,
        theme: "system",
        compactView: false,
        filePickerSortField: 0,
        filePickerSortReversed: false,
        toggleBottomPanelByClickingOnDownload: true,
        hideIntegrationBanner: false,
        batchDownloadMaxUrlsCount: 100,
        enableStandaloneDownloadsWindows: false,
        enableUserDefinedOrderOfDownloads: false,
        showSaveAsButton: false,
        showSupportTheProjectButton: true,
        enableStandaloneCreateDownloadsWindows: false,
        closeStandaloneDownloadWindowWhenStopped: true,
        dontShowOsPermissionsDialog: false,
        closeButtonHidesApp: true
    })

    // Missing, not a number, 0 or negative: no zoom.
    function validZoom(value) {
        const n = (typeof value === "number") ? value : (typeof value === "string" && value.trim() !== "" ? Number(value) : NaN);
        return isFinite(n) && n > 0 ? n : 1.0;
    }

    function validUiVersion(value) {
        return value === 2 ? 2 : 1;
    }

    function isPlainObject(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value)
                && !(value instanceof Date);
    }

    function isTagHidden(tagId) {
        return !!hiddenTags[String(tagId)];
    }

    function setTagHidden(tagId, hidden) {
        let tags = Object.assign({}, hiddenTags);
        if (hidden)
            tags[String(tagId)] = true;
        else
            delete tags[String(tagId)];
        s.hideTags = tags;
    }

    // The saved column state; malformed text shows every column.
    function downloadsListColumnsState() {
        if (!s.downloadsListColumns)
            return {};
        try {
            const state = JSON.parse(s.downloadsListColumns);
            return isPlainObject(state) ? state : {};
        } catch (e) {
            return {};
        }
    }

    function isDownloadsListColumnVisible(column) {
        const entry = downloadsListColumnsState()[column];
        return !(isPlainObject(entry) && entry.visible === false);
    }

    function setDownloadsListColumnVisible(column, visible) {
        let state = downloadsListColumnsState();
        state[column] = {"visible": !!visible};
        s.downloadsListColumns = JSON.stringify(state);
    }

    function resetToDefaults() {
        for (const key in resettableDefaults)
            s[key] = resettableDefaults[key];
        s.downloadsListColumns = "";
        s.hideTags = {};
        s.uiVersion = defaultUiVersion;
        // The zoom changes at the next start, not under the user's pointer.
        s.scheduledZoom = 1.0;
        s.scheduledZoom2 = 1.0;
        wasReset();
    }

    function reload() {
        const old = settings;
        settings = settingsComponent.createObject(root);
        old.destroy();
    }

    Connections {
        target: App.exportImport ? App.exportImport : null
        ignoreUnknownSignals: true
        function onImportFinished(file, error) {
            if (!error || !error.hasError)
                root.reload();
        }
    }

    Component {
        id: settingsComponent
        Settings {
            fileName: root.iniFile

            property int deleteButtonAction: 0
            property string theme: "system"
            property bool compactView: false
            property int filePickerSortField: 0
            property bool filePickerSortReversed: false
            property bool toggleBottomPanelByClickingOnDownload: true
            property bool hideIntegrationBanner: false
            property string lastMovePath: root.defaultDownloadPath
            property string exportImportPath: root.defaultDownloadPath
            property string pluginsDistribsPath: root.defaultDownloadPath
            property bool mp3ConverterConstantBitrateEnabled: true
            property int mp3ConverterConstantBitrate: 256
            property int mp3ConverterVariableMinBitrate: 220
            property int mp3ConverterVariableMaxBitrate: 260
            property string mp3ConverterDestinationDir
            property string mp4ConverterDestinationDir
            property string btAddTString
            property bool bottomPanelOpenedUserValue: true
            property int bottomPanelHeigthUserValue: 210
            property string bottomPanelCurrentTabUserValue: "general"
            property bool browserIntroShown: false
            property bool menuMarkerShown: false
            property bool dontAskMobileDataUsage: false
            property int batchDownloadMaxUrlsCount: 100
            property bool enableStandaloneDownloadsWindows: false
            property bool reportProblemAccept: false
            property bool enableUserDefinedOrderOfDownloads: false
            property bool showSaveAsButton: false
            property bool showSupportTheProjectButton: true
            property string lastRemoteBannerId
            property string lastRemoteAppId
            property string downloadsListColumns
            // Kept untyped: a hand-written text must reach the checks above, not a silent 0.
            property var zoom: 1.0
            property var zoom2: 1.0
            property real scheduledZoom: 0.0
            property real scheduledZoom2: 0.0
            property bool enableStandaloneCreateDownloadsWindows: false
            property bool closeStandaloneDownloadWindowWhenStopped: true
            property var hideTags: ({})
            property bool showTroubleshootingUi: false
            property bool dontShowOsPermissionsDialog: false
            property bool closeButtonHidesApp: true
            property int uiVersion: root.defaultUiVersion
            property bool showUiUpdatedBanner: false
            property bool showPluginsDeveloperUi: false
            property bool pluginsDevAllowedPathsIgnoreSign: false
        }
    }
}
