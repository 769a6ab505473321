import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools"

TestCase {
    name: "RemainingTimeHysteresis"

    property real now: 1000

    RemainingTimeHysteresis {
        id: h
        clock: function() { return now; }
    }

    function init() {
        now = 1000;
        h.reset();
    }

    // 1 MB/s with 100 MB left: 100 s.
    function test_first_estimate_is_taken() {
        compare(h.update(100e6, 1e6), 100000);
    }

    function test_small_jump_counts_down_smoothly() {
        h.update(100e6, 1e6);
        now += 4;
        // The new estimate is 5% off the counted-down 96 s: keep counting.
        compare(h.update(100.8e6, 1e6), 96000);
        now += 4;
        compare(h.update(97e6, 1.05e6), 92000);
    }

    function test_big_jump_is_taken_at_once() {
        h.update(100e6, 1e6);
        now += 2;
        // Speed dropped to a third: 300 s, more than 100% off.
        compare(h.update(100e6, 1e6 / 3), 300000);
    }

    function test_moderate_error_waits_for_time() {
        h.update(100e6, 1e6);
        now += 3;
        // 40% off after 3 s: kept; after 6 s: taken.
        compare(h.update(97e6 * 1.4, 1e6), 97000);
        now += 3;
        compare(h.update(130e6, 1e6), 130000);
    }

    function test_old_value_and_short_times_are_replaced() {
        h.update(100e6, 1e6);
        now += 21;
        compare(h.update(79.5e6, 1e6), 79500);
        now += 1;
        // Under 10 s left the estimate is always shown as is.
        compare(h.update(9e6, 1e6), 9000);
    }

    function test_unknown_speed_gives_no_time() {
        compare(h.update(100e6, 0), -1);
        compare(h.update(0, 1e6), -1);
    }
}
