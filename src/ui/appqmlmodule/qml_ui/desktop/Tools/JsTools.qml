pragma Singleton
import QtQuick

// Text helpers without state: remaining times, times of day, sizes.
QtObject {
    readonly property QtObject timeUtils: QtObject {
        // Two units at most, the larger first: "1m 1s", "1d 1h".
        function remainingTime(ms) {
            if (!ms || ms <= 0)
                return "";
            var s = Math.floor(ms / 1000);
            if (s >= 3153600000)
                return "\u221E";
            var m = Math.floor(s / 60), sec = s % 60;
            if (m < 1)
                return qsTr("%1s").arg(Math.max(1, s));
            var h = Math.floor(m / 60), min = m % 60;
            if (h < 1)
                return withRest(qsTr("%1m").arg(m), sec, qsTr("%1s"));
            var d = Math.floor(h / 24), hr = h % 24;
            if (d < 1)
                return withRest(qsTr("%1h").arg(h), min, qsTr("%1m"));
            var w = Math.floor(d / 7), day = d % 7;
            if (w < 1)
                return withRest(qsTr("%1d").arg(d), hr, qsTr("%1h"));
            var y = Math.floor(w / 52), wk = w % 52;
            if (y < 1)
                return withRest(qsTr("%1w").arg(w), day, qsTr("%1d"));
            return withRest(qsTr("%1y").arg(y), wk, qsTr("%1w"));
        }

        function withRest(text, rest, restFormat) {
            return rest > 0 ? text + " " + restFormat.arg(rest) : text;
        }

        function two(n) {
            return n < 10 ? "0" + n : "" + n;
        }

        function minutesToTime(minutes) {
            return two(Math.floor(minutes / 60)) + ":" + two(minutes % 60);
        }

        function timeToMinutes(text) {
            var m = /(\d{1,2}):(\d{1,2})/.exec(text || "");
            if (!m)
                return 0;
            return Math.min(23, parseInt(m[1], 10)) * 60 + Math.min(59, parseInt(m[2], 10));
        }

        function isWithin24Hours(date) {
            if (!date)
                return false;
            var t = new Date(date).getTime();
            return !isNaN(t) && Math.abs(Date.now() - t) <= 24 * 3600 * 1000;
        }
    }

    readonly property QtObject sizeUtils: QtObject {
        function formatByLocale(text) {
            return String(text).replace(".", Qt.locale().decimalPoint);
        }
    }

    // The middle-elided form of a text for n characters: "ab...ij" for a..j and 7.
    function elidedForm(text, n) {
        if (text.length <= n)
            return text;
        if (n < 3)
            return "";
        var keep = n - 3, head = Math.floor(keep / 2);
        return text.substring(0, head) + "..." + text.substring(text.length - (keep - head));
    }
}
