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

    function test_apprWithholdsTheRest() {
        compare(Appr.settings, undefined)
        var name = ""
        try { Appr.quit() } catch (e) { name = e.name }
        compare(name, "TypeError")
    }
}
