import QtQuick

// Middle elision that keeps both ends of a text, for names whose end matters.
FontMetrics {
    function myElidedText(text, width) {
        if (!text || !(width > 0))
            return "";
        if (Math.round(advanceWidth(text)) <= width)
            return text;
        // Largest n whose form fits; the form for n grows with n.
        var lo = 0, hi = text.length - 1, best = "", previous = "";
        while (lo <= hi) {
            var n = Math.floor((lo + hi) / 2);
            var form = JsTools.elidedForm(text, n);
            if (form !== "")
                previous = form;
            if (Math.round(advanceWidth(form)) <= width) {
                best = form;
                lo = n + 1;
            } else {
                hi = n - 1;
            }
        }
        return best !== "" ? best : previous;
    }
}
