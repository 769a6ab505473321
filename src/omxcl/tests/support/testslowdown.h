#pragma once

#include <QtGlobal>

// A wait's bound, longer where the build runs slower (sanitizers): ctest passes
// the factor in VLT_TEST_SLOWDOWN.
inline int testScaledMs(int ms)
{
    return ms * qMax(1, qEnvironmentVariableIntValue("VLT_TEST_SLOWDOWN"));
}
