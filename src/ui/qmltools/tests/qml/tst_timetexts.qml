import QtQuick
import QtTest
import "../../../appqmlmodule/qml_ui/desktop/Tools"

TestCase {
    name: "TimeTexts"

    function test_remainingTime_data() {
        return [
            { tag: "nothing", ms: 0, text: "" },
            { tag: "negative", ms: -5, text: "" },
            { tag: "below a second", ms: 400, text: "1s" },
            { tag: "seconds", ms: 59500, text: "59s" },
            { tag: "minute and second", ms: 61000, text: "1m 1s" },
            { tag: "whole minutes", ms: 120000, text: "2m" },
            { tag: "hours", ms: 3600000 + 5 * 60000 + 7000, text: "1h 5m" },
            { tag: "day and hour", ms: 90000000, text: "1d 1h" },
            { tag: "weeks", ms: 8 * 86400000, text: "1w 1d" },
            { tag: "years", ms: 53 * 7 * 86400000, text: "1y 1w" },
            { tag: "endless", ms: 3153600000 * 1000, text: "\u221E" }
        ];
    }
    function test_remainingTime(data) {
        compare(JsTools.timeUtils.remainingTime(data.ms), data.text);
    }

    function test_times_of_day() {
        compare(JsTools.timeUtils.minutesToTime(0), "00:00");
        compare(JsTools.timeUtils.minutesToTime(23 * 60 + 5), "23:05");
        compare(JsTools.timeUtils.timeToMinutes("7:3"), 7 * 60 + 3);
        compare(JsTools.timeUtils.timeToMinutes("from 99:99"), 23 * 60 + 59);
        compare(JsTools.timeUtils.timeToMinutes("noon"), 0);
    }

    function test_elidedForm_data() {
        return [
            { tag: "fits", text: "abc", n: 5, form: "abc" },
            { tag: "seven of ten", text: "abcdefghij", n: 7, form: "ab...ij" },
            { tag: "odd rest goes to the end", text: "abcdefghij", n: 8, form: "ab...hij" },
            { tag: "only dots", text: "abcdefghij", n: 3, form: "..." },
            { tag: "too narrow", text: "abcdefghij", n: 2, form: "" }
        ];
    }
    function test_elidedForm(data) {
        compare(JsTools.elidedForm(data.text, data.n), data.form);
    }

    MyFontMetrics {
        id: mono
        font.family: "monospace"
        font.pixelSize: 14
    }

    function test_elision_by_width() {
        compare(mono.myElidedText("abcdefghij", Math.round(mono.advanceWidth("abcdefg"))), "ab...ij");
        compare(mono.myElidedText("abcdefghij", 1000), "abcdefghij");
        compare(mono.myElidedText("", 100), "");
        compare(mono.myElidedText("abcdefghij", 0), "");
    }
}
