import QtQuick
import QtTest
import org.veltrane.vlt
import org.veltrane.vlt.appfeatures
import org.veltrane.vlt.appconstants
import org.veltrane.omxqt
import org.veltrane.vlt.appnotificationevent
import org.veltrane.vlt.qtsystemtheme
import org.veltrane.vlt.abstractdownloadsui

TestCase {
    name: "Singletons"

    // Any warning, from QML or from the facade, fails the case it comes in.
    function init() {
        failOnWarning(/.*/)
    }

    function test_a_sameObjectsEveryTime() {
        var first = App
        compare(App, first)
        verify(Appr !== null)
        compare(Appr.remoteBanner, App.remoteBanner)
        verify(App.downloads !== null)
    }

    function test_a_enumerations() {
        compare(AppFeatures.Donate, 26)
        compare(AbstractDownloadsUi.DownloadPriorityHigh, 20)
        compare(AppConstants.BytesInMB, 1048576)
        compare(AppConstants.FileExistsActionTimeout, 60)
        compare(OmxQt.HibernateComputer, 2)
        compare(AppNotificationEvent.NoActiveDownloads, 4)
        compare(QtSystemTheme.Dark, 2)
    }

    function test_a_enumerationNamespacesCannotBeCreated() {
        var message = ""
        try {
            Qt.createQmlObject("import org.veltrane.vlt.appfeatures; AppFeatures {}", this, "created")
        } catch (e) {
            message = e.qmlErrors.length ? e.qmlErrors[0].message : String(e)
        }
        compare(message, "Error: only enums")
    }

    function test_a_textsBindToTheLocalizations() {
        compare(App.loc.emptyString, "")
        compare(App.bytesAsText(-5), "0 B")
        compare(App.bytesAsText(1536) + App.loc.emptyString, "1.50 KB")
        compare(App.speedAsText(1024), "1 KB/s")
        compare(App.bytesProgressAsText(1572864, 3355443, true), "1.50 / 3.20 M")
    }

    function test_a_apprWithholdsTheRest() {
        compare(Appr.settings, undefined)
        var name = ""
        try { Appr.quit() } catch (e) { name = e.name }
        compare(name, "TypeError")
    }

    function test_z_releasedSingletonsAreNull() {
        compare(App.displayName, "Veltrane")
        verify(Appr.remoteBanner === App.remoteBanner)
        cppQmlModule.releaseModule()
        // The engine keeps its wrappers; the objects behind them are gone.
        compare(App.displayName, undefined)
        compare(Appr.serverCommonGetParameters, undefined)
    }
}
