import QtQuick
import Qt.labs.settings
import org.veltrane.vlt

// The main menu's use counter: one GET per close, and only to an address the
// user put into settings.ini; none is set by default, so nothing leaves.
QtObject {
    id: root
    // Whether the menu's green mark was still showing when it opened.
    property bool markerWasShowing: false
    property bool quorvelClicked: false
    readonly property string endpoint: addresses.statisticsServerUrl.trim().replace(/\/+$/, "")
    readonly property bool enabled: endpoint.length > 0 && /^https?:\/\//i.test(endpoint)

    property Settings addresses: Settings {
        fileName: App.appqSettingsIniFilePath()
        category: "Addresses"
        property string statisticsServerUrl: ""
    }

    function menuOpened() {
        const s = appWindow.uiSettingsTools.settings;
        markerWasShowing = !s.menuMarkerShown;
        quorvelClicked = false;
        s.menuMarkerShown = true;
    }

    function menuClosed() {
        send("stat_type=quorvel_menu&uuid=" + encodeURIComponent(typeof App.uuid === "string" ? App.uuid : "")
             + "&green_menu_marker=" + (markerWasShowing ? 1 : 0)
             + "&quorvel_click=" + (quorvelClicked ? 1 : 0));
    }

    // The address the "Join" item opens; empty without a configured endpoint.
    function quorvelPageUrl() {
        return enabled ? endpoint + "/vlt6/js_stat.php?navigate_to_quorvel=1" : "";
    }

    function send(query) {
        if (!enabled)
            return;
        const request = new XMLHttpRequest();
        request.open("GET", endpoint + "/vlt6/js_stat.php?" + query);
        request.send();
    }
}
