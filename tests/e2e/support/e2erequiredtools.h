#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>

// Why a test cannot run here: the first of these programs that PATH lacks,
// as a sentence; empty when all are there.
QString e2eMissingTools(const QStringList& programs);
// The interpreter that holds Debian's python3 packages (a python3 of the
// user's own earlier on PATH lacks them).
QString e2ePython();
// Empty when e2ePython() imports the module.
QString e2eMissingPythonModule(const QString& module);

// A test that needs what scripts/setup.sh installs: where it is missing the
// test fails under CI (that machine must have it) and skips elsewhere.
#define E2E_REQUIRE(missing)                                                                                      \
    do {                                                                                                          \
        const QString e2eMissing_ = (missing);                                                                    \
        if (!e2eMissing_.isEmpty()) {                                                                             \
            if (qEnvironmentVariableIsSet("CI"))                                                                  \
                QFAIL(qPrintable(e2eMissing_ + QStringLiteral(" (scripts/setup.sh installs it)")));             \
            QSKIP(qPrintable(e2eMissing_ + QStringLiteral(" (scripts/setup.sh installs it)")));                 \
        }                                                                                                         \
    } while (false)
