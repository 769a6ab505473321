import QtQuick
import org.veltrane.vlt

// Shows the remote banner the program installed, once: its root object emits
// `finished` when the user is done with it, and its id is then remembered.
// Banner code reaches the program through Appr only.
Item {
    id: root
    objectName: "RemoteBannerManager"
    visible: false
    // The program's remote banner object; a test may give another.
    property var banner: App.remoteBanner ? App.remoteBanner : null
    readonly property var appSettings: App.settings ? App.settings.app : null
    // AppSettings.ShowSpecialOffers: that namespace is not registered yet while the window waits.
    readonly property int showSpecialOffersKey: 45
    property string shownId: ""
    property var component: null
    property var bannerObject: null
    readonly property bool bannerOpened: !!bannerObject && bannerObject.opened === true

    function specialOffersOn() {
        return !!appSettings && App.settings.toBool(appSettings.value(showSpecialOffersKey));
    }

    function showingAllowed() {
        return !!banner && specialOffersOn() && component === null && bannerObject === null
                && String(banner.id) !== "" && String(banner.id) !== uiSettingsTools.settings.lastRemoteBannerId
                && appWindow.active && !appWindow.modalDialogOpened;
    }

    function check() {
        if (showingAllowed())
            timer.start();
        else
            timer.stop();
    }

    function createBanner() {
        App.log("[RemoteBanner]: creating banner");
        const object = component.createObject(appWindow.contentItem);
        if (!object) {
            App.log("[RemoteBanner]: failed to create banner: " + component.errorString());
            return;
        }
        object.anchors.centerIn = appWindow.contentItem;
        // It counts as an open dialog: above the window's dimming, as dialogs are.
        object.z = 20;
        if (object.finished)
            object.finished.connect(root.onBannerFinished);
        bannerObject = object;
    }

    function onBannerFinished() {
        App.log("[RemoteBanner]: finished");
        uiSettingsTools.settings.lastRemoteBannerId = shownId;
        const object = bannerObject;
        bannerObject = null;
        component = null;
        if (object)
            object.destroy();
    }

    // A component that failed stays, so no other attempt is made in this run.
    function onComponentStatus() {
        if (component.status === Component.Ready)
            createBanner();
        else if (component.status === Component.Error)
            App.log("[RemoteBanner]: failed to load banner component: " + component.errorString());
    }

    Timer {
        id: timer
        interval: 1000
        onTriggered: {
            if (!root.showingAllowed())
                return;
            App.log("[RemoteBanner]: creating component");
            root.shownId = String(root.banner.id);
            root.component = Qt.createComponent(root.banner.url, Component.Asynchronous);
            if (root.component.status === Component.Loading)
                root.component.statusChanged.connect(root.onComponentStatus);
            else
                root.onComponentStatus();
        }
    }

    Connections {
        target: root.banner
        ignoreUnknownSignals: true
        function onIdChanged() { root.check(); }
    }
    Connections {
        target: root.banner ? appWindow : null
        function onActiveChanged() { root.check(); }
    }

    onBannerChanged: check()
    Component.onCompleted: check()
}
