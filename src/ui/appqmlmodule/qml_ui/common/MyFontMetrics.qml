import QtQuick

// Text widths in a font, and the middle elision of long texts.
FontMetrics {
    // Keeps the head and the tail: "ab...ij". The longest form that fits wins.
    function myElidedText(text, width) {
        if (!text || !(width > 0))
            return "";
        const form = n => {
            if (text.length <= n)
                return text;
            if (n < 3)
                return "";
            const head = Math.floor((n - 3) / 2);
            return text.substring(0, head) + "..." + text.substring(text.length - ((n - 3) - head));
        };
        const fits = s => Math.round(advanceWidth(s)) <= width;
        if (fits(text))
            return text;
        let lo = 0, hi = text.length - 1;
        let best = "";
        let previous = text;
        while (lo <= hi) {
            const mid = Math.floor((lo + hi) / 2);
            const s = form(mid);
            if (s.length === 0) {
                lo = mid + 1;
                continue;
            }
            previous = s;
            if (fits(s)) {
                best = s;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return best.length > 0 ? best : previous;
    }
}
