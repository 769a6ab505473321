#pragma once

#include <QString>

// A test's temporary home, removed again when the process ends: what the process read from
// the first home it was pointed at (a settings file, the shader cache) is written there once
// more at its end, after the test's own folder went, and would stay in the temporary folder.
void removeHomeAtExit(const QString& home);
