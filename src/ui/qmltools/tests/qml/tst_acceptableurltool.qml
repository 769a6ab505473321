import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "AcceptableUrlTool"

    AcceptableUrlTool { id: tool }

    // Each keystroke checks the text typed so far and the answers come in
    // behind: the same keys are added and dropped again and again.
    function test_every_check_gets_its_answer_while_keys_come_back() {
        var answered = 0;
        var asked = 0;
        var callback = function(acceptable) { ++answered; };
        for (var round = 0; round < 20; ++round) {
            var url = "http://127.0.0.1:39441/stress/" + (round % 3) + ".bin";
            for (var i = 1; i <= url.length; ++i) {
                tool.checkIfAcceptableUrl(url.substring(0, i), callback);
                ++asked;
                if (i > 2)
                    tool.onAnswer(url.substring(0, i - 2), true, [], [], [], false);
            }
            tool.onAnswer(url.substring(0, url.length - 1), true, [], [], [], false);
            tool.onAnswer(url, true, [], [], [], false);
            // The dialog checks the whole text once more when it builds.
            tool.checkIfAcceptableUrl(url, callback);
            ++asked;
            tool.onAnswer(url, true, [], [], [], false);
        }
        compare(answered, asked);
        compare(tool.pending.size, 0);
    }

    function test_empty_text_is_answered_at_once() {
        var result = null;
        tool.checkIfAcceptableUrl("  ", function(acceptable) { result = acceptable; });
        compare(result, false);
    }
}
