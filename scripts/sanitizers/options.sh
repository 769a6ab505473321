# The sanitizers' run-time options, shared by scripts/sanitize.sh and scripts/flaky.sh.
# Sets them only where the caller's environment has none of its own.
vlt_sanitizer_options() {
  local supp=$1
  # The tests preload asanshim.c before the sanitizer's run-time; it only wraps dlclose.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:check_initialization_order=1:detect_odr_violation=0:verify_asan_link_order=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp}
  # A longer history so that both stacks of a report (and so its suppression) are found.
  # Qt, GLib, libdbus and libtorrent are not built with the sanitizer: what they
  # do to their own memory through the C library (allocations, copies, frees of
  # their events, lists and objects, ordered by their own atomics) is not
  # checked, while their locks still order our code and our own accesses are.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp}
  # Qt's test library would catch the abort and start gdb: the report is enough.
  export QTEST_DISABLE_STACK_DUMP=1
  # Without a session bus libdbus forks the test to run dbus-launch and frees
  # memory in the child before its exec; under the sanitizer's allocator that
  # child can spin forever on a lock another thread held at the fork, and the
  # test waits on it. A bus address that no one answers fails as fast as a
  # missing dbus-launch does, without the fork. Tests with a bus of their own
  # (dbus-run-session) set theirs.
  export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/vlt-no-session-bus}
}
