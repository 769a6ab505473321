import QtQuick
import org.veltrane.vlt 1.0
import "../SettingsPage"

// The schedule the scheduler dialog edits: for existing downloads it starts
// from the first one's schedule, for new downloads from the engine settings.
// A schedule without a day could never run, so it is refused.
QtObject {
    id: root

    property var downloadIds: []
    property bool forNewDownloads: false
    property bool schedulerEnabled: false
    // Bit i for day i, Monday first.
    property int days: allDays
    // Minutes of the day.
    property int fromTime: 0
    property int toTime: lastMinute

    readonly property int allDays: 0x7f
    // The scheduler takes minutes up to the day's last one; settings written
    // by earlier versions may end a day at 24:00.
    readonly property int lastMinute: 24 * 60 - 1
    readonly property var scheduler: App.downloads ? App.downloads.scheduler : null
    readonly property var dmcore: App.settings ? App.settings.dmcore : null
    readonly property bool daysMissing: days === 0
    readonly property bool valid: !schedulerEnabled || !daysMissing
    readonly property string daysMissingText: qsTr("Set days of the week to enable Scheduler") + App.loc.emptyString
    readonly property SettingsKeys keys: SettingsKeys {}

    function minuteOfDay(minutes) {
        const m = Math.floor(Number(minutes));
        return isNaN(m) ? 0 : Math.max(0, Math.min(lastMinute, m));
    }

    function isDaySet(day) {
        return (days & (1 << day)) !== 0;
    }

    function setDay(day, on) {
        days = on ? (days | (1 << day)) : (days & ~(1 << day));
    }

    function timeText(minutes) {
        return JsTools.timeUtils.minutesToTime(minuteOfDay(minutes));
    }

    // One or two digits, ':' and one or two digits, limited to 23:59; -1 for
    // any other text.
    function readTime(text) {
        return /^\s*\d{1,2}:\d{1,2}\s*$/.test(text || "") ? JsTools.timeUtils.timeToMinutes(text) : -1;
    }

    function setSchedule(enabled, scheduleDays, from, to) {
        schedulerEnabled = enabled;
        days = scheduleDays & allDays;
        fromTime = minuteOfDay(from);
        toTime = minuteOfDay(to);
    }

    function loadForDownloads(ids) {
        downloadIds = ids ? ids.slice() : [];
        forNewDownloads = false;
        const first = downloadIds.length > 0 ? downloadIds[0] : -1;
        if (scheduler && first >= 0 && scheduler.isScheduled(first))
            setSchedule(true, scheduler.days(first), scheduler.fromTime(first), scheduler.toTime(first));
        else
            setSchedule(false, allDays, 0, lastMinute);
    }

    function loadForNewDownloads(ids) {
        downloadIds = ids ? ids.slice() : [];
        forNewDownloads = true;
        const enabled = dmcore ? App.settings.toBool(dmcore.value(keys.enableSchedulerForNewDownloads)) : false;
        const stored = dmcore ? App.settings.toSchedule(dmcore.value(keys.scheduleForNewDownloads)) : undefined;
        if (stored)
            setSchedule(enabled, stored.days, stored.fromTime, stored.toTime);
        else
            setSchedule(enabled, allDays, 0, lastMinute);
    }

    // False, with nothing written, while the schedule is refused.
    function apply() {
        if (!valid)
            return false;
        const ids = downloadIds;
        downloadIds = [];
        if (scheduler) {
            for (let k = 0; k < ids.length; ++k) {
                if (schedulerEnabled)
                    scheduler.setSchedule(ids[k], days, fromTime, toTime);
                else if (scheduler.isScheduled(ids[k]))
                    scheduler.removeSchedule(ids[k]);
            }
        }
        if (forNewDownloads && dmcore) {
            if (schedulerEnabled)
                dmcore.setValue(keys.scheduleForNewDownloads, App.settings.fromSchedule(days, fromTime, toTime));
            dmcore.setValue(keys.enableSchedulerForNewDownloads, App.settings.fromBool(schedulerEnabled));
        }
        return true;
    }

    function reset() {
        downloadIds = [];
        forNewDownloads = false;
    }
}
