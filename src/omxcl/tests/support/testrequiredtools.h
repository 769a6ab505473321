#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>

// Why a test cannot run here: the first of these programs that PATH lacks,
// as a sentence; empty when all are there.
QString testMissingTools(const QStringList& programs);
// The interpreter that holds Debian's python3 packages (a python3 of the
// user's own earlier on PATH lacks them).
QString testPython();
// Empty when testPython() imports the module.
QString testMissingPythonModule(const QString& module);

// A test that needs what scripts/setup.sh installs (a program, a Python
// module, the display or bus ctest gives it): where it is missing the test
// fails under CI, whose machine must have it, and skips elsewhere.
#define TEST_REQUIRE(missing)                                                                                     \
    do {                                                                                                          \
        const QString testMissing_ = (missing);                                                                   \
        if (!testMissing_.isEmpty()) {                                                                            \
            const QString testWhy_ = testMissing_ + QStringLiteral(" (scripts/setup.sh installs it)");            \
            if (qEnvironmentVariableIsSet("CI"))                                                                  \
                QFAIL(qPrintable(testWhy_));                                                                      \
            QSKIP(qPrintable(testWhy_));                                                                          \
        }                                                                                                         \
    } while (false)

// The reason when `missing` holds, else empty: for TEST_REQUIRE over a check
// of the test's own.
inline QString testMissing(bool missing, const char* reason)
{
    return missing ? QString::fromUtf8(reason) : QString();
}
// Empty when the test runs under a session bus (ctest's DBUS tests do).
QString testMissingSessionBus();
