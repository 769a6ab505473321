import QtQuick
import QtTest
import org.veltrane.vlt 1.0

// Every tool comes up over the real App without a frontend: a service that
// is not there leaves its answers empty, with no warning (the C++ side fails
// the run on any warning from a shell file).
TestCase {
    name: "ToolsLoad"

    function test_create_data() {
        return ["DownloadsItemTools", "DownloadsItemTools2", "DownloadsItemsTools", "DownloadsItemContextMenuTools",
                "BuildDownloadTools", "AcceptableUrlTool", "DownloadsInterceptionTools", "TagsTools", "SortTools",
                "MergeDownloadsTools", "RemainingTimeHysteresis"].map(function(n) {
            return { tag: n, name: n };
        });
    }

    function test_create(data) {
        var c = Qt.createComponent("qrc:/qml_ui/desktop/Tools/" + data.name + ".qml");
        compare(c.status, Component.Ready, c.errorString());
        var o = c.createObject(this);
        verify(o !== null);
        if (data.name.indexOf("DownloadsItem") === 0 && o.itemId !== undefined) {
            o.itemId = 5;
            compare(o.item, null);
            compare(o.buttonType, "start");
            compare(o.progress, -1);
        }
        if (data.name === "BuildDownloadTools") {
            o.urlText = "https://example.org/file.zip";
            verify(!o.isBusy());
        }
        o.destroy();
    }

    function test_blank_url_is_answered_at_once() {
        var c = Qt.createComponent("qrc:/qml_ui/desktop/Tools/AcceptableUrlTool.qml");
        var tool = c.createObject(this);
        var answers = [];
        tool.checkIfAcceptableUrl("  ", function(ok) { answers.push(ok); });
        compare(answers, [false]);
        tool.destroy();
    }

    function test_waiting_checks_of_one_text_share_an_answer() {
        var c = Qt.createComponent("qrc:/qml_ui/desktop/Tools/AcceptableUrlTool.qml");
        var tool = c.createObject(this);
        var answers = [];
        tool.checkIfAcceptableUrl("https://a.example/x", function(ok) { answers.push("first " + ok); });
        tool.checkIfAcceptableUrl("https://a.example/x", function(ok) { answers.push("second " + ok); });
        tool.checkIfAcceptableUrl("https://b.example/y", function(ok) { answers.push("other " + ok); });
        tool.onAnswer("https://a.example/x", true, ["downloadsweb"], [""], [0], false);
        compare(answers, ["first true", "second true"]);
        // A repeated answer finds nobody waiting.
        tool.onAnswer("https://a.example/x", false, [], [], [], false);
        compare(answers.length, 2);
        tool.destroy();
    }
}
