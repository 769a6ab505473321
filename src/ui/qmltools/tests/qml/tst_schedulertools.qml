import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "SchedulerTools"

    SchedulerTools { id: tools }

    function init() {
        tools.reset();
        tools.setSchedule(false, tools.allDays, 0, tools.lastMinute);
    }

    function test_typed_time_data() {
        return [
            { tag: "two and two digits", text: "07:30", minutes: 7 * 60 + 30 },
            { tag: "one and one digit", text: "7:3", minutes: 7 * 60 + 3 },
            { tag: "spaces around", text: " 9:05 ", minutes: 9 * 60 + 5 },
            { tag: "hours limited to 23", text: "31:00", minutes: 23 * 60 },
            { tag: "minutes limited to 59", text: "7:99", minutes: 7 * 60 + 59 },
            { tag: "midnight", text: "0:0", minutes: 0 },
            { tag: "the day's end", text: "24:00", minutes: 23 * 60 },
            { tag: "no colon", text: "0730", minutes: -1 },
            { tag: "three digits", text: "100:00", minutes: -1 },
            { tag: "half typed", text: "7:", minutes: -1 },
            { tag: "empty", text: "", minutes: -1 },
            { tag: "words", text: "noon", minutes: -1 },
            { tag: "text after the time", text: "7:30pm", minutes: -1 }
        ];
    }
    function test_typed_time(data) {
        compare(tools.readTime(data.text), data.minutes);
    }

    function test_time_text_data() {
        return [
            { tag: "midnight", minutes: 0, text: "00:00" },
            { tag: "morning", minutes: 6 * 60 + 5, text: "06:05" },
            { tag: "last minute", minutes: 1439, text: "23:59" },
            // Settings of earlier versions end the day at 24:00.
            { tag: "24:00 is the last minute", minutes: 1440, text: "23:59" },
            { tag: "below the day", minutes: -30, text: "00:00" }
        ];
    }
    function test_time_text(data) {
        compare(tools.timeText(data.minutes), data.text);
    }

    function test_days_are_bits_monday_first() {
        tools.setSchedule(true, 0, 0, 60);
        verify(tools.daysMissing);
        verify(!tools.valid);
        tools.setDay(0, true);
        tools.setDay(6, true);
        compare(tools.days, 0x41);
        verify(tools.isDaySet(0) && tools.isDaySet(6) && !tools.isDaySet(3));
        tools.setDay(0, false);
        compare(tools.days, 0x40);
        verify(tools.valid);
    }

    function test_loaded_schedule_is_kept_within_the_day() {
        tools.setSchedule(true, 0x1ff, -5, 1440);
        compare(tools.days, 0x7f);
        compare(tools.fromTime, 0);
        compare(tools.toTime, 1439);
    }

    // Without a day the scheduler cannot be switched on; switched off, the
    // days do not matter.
    function test_schedule_without_a_day_is_refused() {
        tools.downloadIds = [7];
        tools.setSchedule(true, 0, 60, 120);
        compare(tools.daysMissingText, "Set days of the week to enable Scheduler");
        verify(!tools.apply());
        compare(tools.downloadIds, [7]);
        tools.schedulerEnabled = false;
        verify(tools.valid);
        verify(tools.apply());
        compare(tools.downloadIds, []);
    }
}
