import QtQuick
import Qt.labs.settings
import org.veltrane.vlt

// Window-wide values that many items share: the minute tick, priority names and colours, support texts.
QtObject {
    id: root
    property bool minuteUpdate: false
    readonly property int priorityHigh: 20
    readonly property int priorityNormal: 10
    readonly property int priorityLow: 9
    readonly property string supportTheProjectText: qsTr("Support the project") + App.loc.emptyString
    readonly property string thankYouText: qsTr("Thank you for using %1!").arg(App.shortDisplayName ? App.shortDisplayName : "") + App.loc.emptyString
    // The support page is the user's to set in settings.ini ("Addresses/supportPageUrl"); none by
    // default, so nothing opens. Its query carries the program's common parameters.
    readonly property string supportPageUrl: addresses.supportPageUrl.trim()
    readonly property bool supportPageSet: /^https?:\/\/./i.test(supportPageUrl)
    property Settings addresses: Settings {
        fileName: App.appqSettingsIniFilePath()
        category: "Addresses"
        property string supportPageUrl: ""
    }

    readonly property Timer minuteTimer: Timer {
        interval: 60000
        repeat: true
        running: true
        onTriggered: root.minuteUpdate = !root.minuteUpdate
    }

    function priorityName(priority) {
        switch (priority) {
        case priorityHigh: return qsTr("High") + App.loc.emptyString;
        case priorityLow: return qsTr("Low") + App.loc.emptyString;
        default: return qsTr("Normal") + App.loc.emptyString;
        }
    }

    function priorityColor(priority, snailRunning) {
        if (snailRunning)
            return appWindow.theme_v2.amber;
        switch (priority) {
        case priorityHigh: return appWindow.theme_v2.secondary;
        case priorityLow: return appWindow.theme_v2.danger;
        default: return appWindow.theme_v2.textColor;
        }
    }

    function contactSupport() {
        if (!supportPageSet)
            return;
        const query = App.serverCommonGetParameters;
        Qt.openUrlExternally(supportPageUrl + (query ? "?" + query : ""));
    }
}
