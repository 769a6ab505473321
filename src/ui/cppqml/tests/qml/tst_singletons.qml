import QtQuick
import QtTest
import org.veltrane.vlt
import org.veltrane.vlt.appfeatures

TestCase {
    name: "Singletons"

    function test_sameObjectsEveryTime() {
        var first = App
        compare(App, first)
        verify(Appr !== null)
        compare(Appr.remoteBanner, App.remoteBanner)
    }

    function test_enumerations() {
        compare(AppFeatures.Donate, 26)
    }

    function test_textsBindToTheLocalizations() {
        compare(App.loc.emptyString, "")
        compare(App.bytesAsText(-5), "0 B")
        compare(App.bytesAsText(1536) + App.loc.emptyString, "1.50 KB")
        compare(App.speedAsText(1024), "1 KB/s")
        compare(App.bytesProgressAsText(1572864, 3355443, true), "1.50 / 3.20 M")
    }

    function test_apprWithholdsTheRest() {
        compare(Appr.settings, undefined)
        var name = ""
        try { Appr.quit() } catch (e) { name = e.name }
        compare(name, "TypeError")
    }
}
