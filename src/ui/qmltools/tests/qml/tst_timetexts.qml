import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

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

    MyFontMetrics {
        id: mono
        font.family: "monospace"
        font.pixelSize: 14
    }

    function test_elision_by_width_data() {
        return [
            { tag: "seven of ten", chars: 7, form: "ab...ij" },
            { tag: "odd rest goes to the end", chars: 8, form: "ab...hij" },
            { tag: "only dots", chars: 3, form: "..." },
            { tag: "fits", chars: 10, form: "abcdefghij" }
        ];
    }
    function test_elision_by_width(data) {
        compare(mono.myElidedText("abcdefghij", Math.round(mono.advanceWidth("abcdefghij".substring(0, data.chars)))),
                data.form);
    }

    function test_elision_edges() {
        compare(mono.myElidedText("abcdefghij", 1000), "abcdefghij");
        compare(mono.myElidedText("", 100), "");
        compare(mono.myElidedText("abcdefghij", 0), "");
    }
}
