.pragma library

// "∞" from a hundred years on: a remaining time that long only means "unknown".
const infiniteSeconds = 3153600000;

function withRest(count, unit, rest, restUnit) {
    return count + unit + (rest > 0 ? " " + rest + restUnit : "");
}

function remainingTime(ms) {
    if (ms === undefined || ms === null || !(ms > 0))
        return "";
    const s = Math.floor(ms / 1000);
    if (s >= infiniteSeconds)
        return "\u221e";
    const totalMinutes = Math.floor(s / 60);
    const seconds = s % 60;
    if (totalMinutes < 1)
        return Math.max(1, s) + "s";
    const totalHours = Math.floor(totalMinutes / 60);
    const minutes = totalMinutes % 60;
    if (totalHours < 1)
        return withRest(totalMinutes, "m", seconds, "s");
    const totalDays = Math.floor(totalHours / 24);
    const hours = totalHours % 24;
    if (totalDays < 1)
        return withRest(Math.min(23, Math.max(1, totalHours)), "h", minutes, "m");
    const totalWeeks = Math.floor(totalDays / 7);
    const days = totalDays % 7;
    if (totalWeeks < 1)
        return withRest(totalDays, "d", hours, "h");
    const years = Math.floor(totalWeeks / 52);
    const weeks = totalWeeks % 52;
    if (years < 1)
        return withRest(totalWeeks, "w", days, "d");
    return withRest(years, "y", weeks, "w");
}

function twoDigits(n) {
    return (n < 10 ? "0" : "") + n;
}

function minutesToTime(minutes) {
    return twoDigits(Math.floor(minutes / 60)) + ":" + twoDigits(minutes % 60);
}

function timeToMinutes(text) {
    const m = /(\d{1,2}):(\d{1,2})/.exec(String(text));
    if (!m)
        return 0;
    return Math.min(23, parseInt(m[1], 10)) * 60 + Math.min(59, parseInt(m[2], 10));
}

function isWithin24Hours(date) {
    return Math.abs(Date.now() - new Date(date).getTime()) <= 24 * 3600 * 1000;
}
