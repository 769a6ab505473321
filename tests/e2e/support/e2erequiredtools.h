#pragma once

#include "testrequiredtools.h"

// The end-to-end names of the test-support library's checks.
inline QString e2eMissingTools(const QStringList& programs)
{
    return testMissingTools(programs);
}
inline QString e2ePython()
{
    return testPython();
}
inline QString e2eMissingPythonModule(const QString& module)
{
    return testMissingPythonModule(module);
}

#define E2E_REQUIRE(missing) TEST_REQUIRE(missing)
