#pragma once

#include <QString>

// Test hook of builds with tests: when VLT_TEST_KILL_AT_LOG holds a text, the first log
// line that contains it ends the process with SIGKILL in the thread that logs it, so an
// end-to-end test can stop the program at a step it can name. Does nothing otherwise.
void killAtLogLineWhenAsked(const QString& line);
