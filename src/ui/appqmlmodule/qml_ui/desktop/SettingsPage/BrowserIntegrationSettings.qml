import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import org.veltrane.vlt.appfeatures
import org.veltrane.vlt.knownwebbrowsers 1.0
import "../BaseElements"

// The browsers that may hand downloads over, and the extension's store pages.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var integration: App.integration ? App.integration : null
    readonly property var app: App.settings ? App.settings.app : null
    // Bumped when the files changed, so that every switch reads them afresh.
    property int revision: 0
    readonly property var storeBrowsers: [KnownWebBrowsers.Chrome, KnownWebBrowsers.Firefox, KnownWebBrowsers.Edge,
                                          KnownWebBrowsers.Opera, KnownWebBrowsers.Vivaldi, KnownWebBrowsers.Brave]

    function browserName(browser) {
        switch (browser) {
        case KnownWebBrowsers.Firefox: return "Firefox";
        case KnownWebBrowsers.Chrome: return "Chrome";
        case KnownWebBrowsers.Edge: return "Edge";
        case KnownWebBrowsers.Vivaldi: return "Vivaldi";
        case KnownWebBrowsers.Opera: return "Opera";
        case KnownWebBrowsers.Brave: return "Brave";
        }
        return "";
    }

    // Chrome's file serves the rest of the Chromium family.
    function hostName(browser) {
        return browser === KnownWebBrowsers.Chrome ? qsTr("Chrome, Chromium, Edge, Opera and Vivaldi") + App.loc.emptyString
                                                   : browserName(browser);
    }

    function installed(browser) {
        if (!integration)
            return false;
        if (browser !== KnownWebBrowsers.Chrome)
            return integration.isBrowserInstalled(browser);
        return [KnownWebBrowsers.Chrome, KnownWebBrowsers.Edge, KnownWebBrowsers.Opera, KnownWebBrowsers.Vivaldi]
            .some(b => integration.isBrowserInstalled(b));
    }

    function appBool(key) {
        return !!app && App.settings.toBool(app.value(key));
    }

    function isKilobytes(text) {
        return /^[0-9]{1,9}$/.test(text.trim());
    }

    title: qsTr("Browser integration") + App.loc.emptyString
    visible: !!integration
    invalid: !tooSmall.valid

    Connections {
        target: root.integration
        function onBrowserHostsChanged() { root.revision++; }
    }

    BaseCheckBox {
        id: intercept
        objectName: "wbInterceptDownloads"
        text: qsTr("Catch downloads in the browsers") + App.loc.emptyString
        checked: root.appBool(root.keys.wbInterceptDownloads)
        onClicked: root.app.setValue(root.keys.wbInterceptDownloads, App.settings.fromBool(checked))
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        enabled: intercept.checked
        BaseCheckBox {
            id: tooSmallBox
            objectName: "wbTooSmallSizeCheck"
            text: qsTr("Leave files smaller than this to the browser (KB)") + App.loc.emptyString
            checked: root.appBool(root.keys.wbDontInterceptTooSmallDownloads)
            onClicked: root.app.setValue(root.keys.wbDontInterceptTooSmallDownloads, App.settings.fromBool(checked))
        }
        SettingsTextField {
            id: tooSmall
            objectName: "wbTooSmallSize"
            enabled: tooSmallBox.checked
            fieldWidth: 90
            text: root.app ? String(Math.round(parseInt(root.app.value(root.keys.wbDownloadsTooSmallSizeValue)) / 1024) || 0) : ""
            validator: (t) => root.isKilobytes(t)
            onValidTextEdited: (text) => root.app.setValue(root.keys.wbDownloadsTooSmallSizeValue,
                                                           String(parseInt(text.trim()) * 1024))
        }
    }

    RowLayout {
        spacing: 8 * appWindow.zoom
        enabled: intercept.checked
        BaseCheckBox {
            id: extensionsBox
            text: qsTr("Leave files of these types to the browser") + App.loc.emptyString
            checked: root.appBool(root.keys.wbDontInterceptDownloadsWithUnwantedExtensions)
            onClicked: root.app.setValue(root.keys.wbDontInterceptDownloadsWithUnwantedExtensions,
                                         App.settings.fromBool(checked))
        }
        SettingsTextField {
            objectName: "wbUnwantedExtensions"
            enabled: extensionsBox.checked
            fieldWidth: 220
            text: root.app ? root.app.value(root.keys.wbDownloadsUnwantedExtensionsList) : ""
            onValidTextEdited: (text) => root.app.setValue(root.keys.wbDownloadsUnwantedExtensionsList, text)
        }
    }

    // Only where the host can read the keyboard (an X11 desktop).
    BaseCheckBox {
        objectName: "wbKeyPressed"
        visible: appWindow.hasFeature(AppFeatures.DontInterceptDownloadsIfKeyIsPressed)
        enabled: intercept.checked
        text: qsTr("Leave the download to the browser while Insert is held") + App.loc.emptyString
        checked: root.appBool(root.keys.wbDontInterceptDownloadsIfKeyIsPressed)
        onClicked: root.app.setValue(root.keys.wbDontInterceptDownloadsIfKeyIsPressed, App.settings.fromBool(checked))
    }

    BaseLabel {
        Layout.fillWidth: true
        Layout.topMargin: 6 * appWindow.zoom
        wrapMode: Text.Wrap
        text: qsTr("The browser extension hands the downloads it catches to %1 through a small helper program. A browser may start that program only while it is switched on here.").arg(App.displayName) + App.loc.emptyString
    }

    Repeater {
        model: root.integration ? root.integration.browserHostBrowsers() : []
        BrowserListElement {
            browser: modelData
            browserName: root.hostName(modelData)
            installed: root.installed(modelData)
            enabledHost: root.revision >= 0 && root.integration.isBrowserHostEnabled(modelData)
            onSwitched: (on) => root.integration.enableBrowserHost(modelData, on)
        }
    }

    BaseLabel {
        Layout.topMargin: 6 * appWindow.zoom
        text: qsTr("Get the extension for:") + App.loc.emptyString
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8 * appWindow.zoom
        Repeater {
            model: root.integration ? root.storeBrowsers.filter(b => root.integration.isBrowserSupported(b)) : []
            BrowserButton {
                browser: modelData
                browserName: root.browserName(modelData)
                installed: root.integration.isBrowserInstalled(modelData)
            }
        }
    }
}
