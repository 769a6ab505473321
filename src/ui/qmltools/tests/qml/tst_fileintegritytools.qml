import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "FileIntegrityTools"

    // The engine's hash service as the tools see it: it calculates one digest
    // of a file at a time and reports an abort as a failure.
    QtObject {
        id: hasher
        property var calls: []
        signal finished(var id, int index, string value, var error)
        function calculate(id, index, alg) { calls = calls.concat(["calculate " + alg]); }
        function abortCalculate(id, index) { calls = calls.concat(["abort"]); }
        function answer(value) { finished(5, 0, value, null); }
        function answerAborted() { finished(5, 0, "", { hasError: true, displayTextLong: "Aborted" }); }
    }

    FileIntegrityTools { id: tools; hasher: hasher }

    function init() {
        tools.reset(5, 0);
        hasher.calls = [];
    }

    function test_flows_data() {
        return [
            { tag: "one digest", steps: [["choose", 4], ["answer", "aa"]],
              calls: ["calculate 4"], hash: "aa", error: "" },
            // Another algorithm while one runs: abort first, then the new one.
            { tag: "switch while running", steps: [["choose", 4], ["choose", 1], ["aborted"], ["answer", "m5"]],
              calls: ["calculate 4", "abort", "calculate 1"], hash: "m5", error: "" },
            // The running one finishing before the abort is kept too.
            { tag: "finished before the abort", steps: [["choose", 4], ["choose", 1], ["answer", "s256"],
                                                        ["answer", "m5"], ["choose", 4]],
              calls: ["calculate 4", "abort", "calculate 1"], hash: "s256", error: "" },
            { tag: "known digest without calculating", steps: [["choose", 2], ["answer", "s1"], ["choose", 6],
                                                              ["answer", "s512"], ["choose", 2]],
              calls: ["calculate 2", "calculate 6"], hash: "s1", error: "" },
            // Once the abort is asked, the running one starts again after it.
            { tag: "back to the running one", steps: [["choose", 4], ["choose", 1], ["choose", 4], ["aborted"],
                                                      ["answer", "s256"]],
              calls: ["calculate 4", "abort", "calculate 4"], hash: "s256", error: "" },
            { tag: "last of several choices", steps: [["choose", 4], ["choose", 1], ["choose", 2], ["aborted"],
                                                      ["answer", "s1"]],
              calls: ["calculate 4", "abort", "calculate 2"], hash: "s1", error: "" },
            { tag: "failure shows its text", steps: [["choose", 4], ["aborted"]],
              calls: ["calculate 4"], hash: "", error: "Aborted" }
        ];
    }
    function test_flows(data) {
        for (let k = 0; k < data.steps.length; ++k) {
            const step = data.steps[k];
            if (step[0] === "choose")
                tools.choose(step[1]);
            else if (step[0] === "answer")
                hasher.answer(step[1]);
            else
                hasher.answerAborted();
        }
        compare(hasher.calls, data.calls);
        compare(tools.hash, data.hash);
        compare(tools.errorText, data.error);
        verify(!tools.calculating);
    }

    // A digest of another file is not this one's.
    function test_answers_for_other_files_are_ignored() {
        tools.choose(4);
        hasher.finished(5, 1, "other", null);
        hasher.finished(6, 0, "other", null);
        verify(tools.calculating);
        hasher.answer("mine");
        compare(tools.hash, "mine");
    }

    function test_new_file_forgets_the_digests() {
        tools.choose(4);
        hasher.answer("aa");
        tools.reset(5, 0);
        compare(tools.hash, "");
        tools.choose(4);
        compare(hasher.calls, ["calculate 4", "calculate 4"]);
    }
}
